// zelbor's command line against the plainest tools that move the same bytes,
// whole process against whole process: each side is started as a program of
// its own, and its time runs from the spawn to the end of its wait, start-up
// and exit included. The runs of the two sides take turns (which one goes
// first alternates), every run starts from the same state (what a run
// changed in the image's metadata is put back, then sync), and each figure
// is the median of its runs: on a shared machine one run means little.
//
//   start-up        zelbor --version            dd --version
//   protect ...     zelbor --protect IMAGE      dd conv=notrunc,fdatasync of the
//                                               fill's bytes where the fill lands
//   ... on a loop   zelbor --protect /dev/loopN dd oflag=direct conv=fdatasync of
//   device                                      the same bytes to another loop
//                                               device (as root only)
//   status          zelbor --status IMAGES...   head -q -c METADATA IMAGES...
//   batch           zelbor --protect --jobs 1   one dd per image, as above
//                   (and --jobs 0) IMAGES...
//
// The data areas already hold $F6 from the run before (the first, a warm-up,
// is not counted): both sides write the same bytes over the same bytes. The
// status images are the metadata of an empty and of a protected 1.44 MB
// image, in turns, with a data area of holes: a status reads no data.
//
// Usage: whole_process_bench ZELBOR WORK_DIR [RUNS] [STATUS_IMAGES] [BATCH_IMAGES]
//        whole_process_bench --peak-memory PROGRAM ARGS...   (prints its largest
//        resident size in KB)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/fill_place.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "whole_process_bench: %s\n", what.c_str());
  std::exit(1);
}

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) Fail("failed: " + command);
}

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Bytes ReadFile(const std::string& path, std::size_t limit = SIZE_MAX) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  Bytes bytes;
  char buffer[65536];
  while (bytes.size() < limit && in.read(buffer, sizeof buffer).gcount() > 0)
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
  if (bytes.size() > limit) bytes.resize(limit);
  return bytes;
}

// Writes bytes at the start of the file, which keeps its length.
void WriteAtStart(const std::string& path, const Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    Fail("cannot write " + path);
  ::close(fd);
}

struct Finished {
  double milliseconds = 0;
};

// Runs the program with its output to /dev/null (or to outputPath) and
// waits for it: the time from the spawn to the end of the wait.
Finished RunProcess(const std::vector<std::string>& argv, const std::string& outputPath = "/dev/null",
                    bool mustSucceed = true) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Fail(std::string("cannot start ") + args[0] + ": " + std::strerror(spawned));
  int status = 0;
  if (::waitpid(child, &status, 0) != child) Fail("waitpid failed");
  Finished finished;
  finished.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (mustSucceed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
    Fail(argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + " ended with status " +
         std::to_string(status));
  return finished;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

FillPlace FillPlaceOf(const std::string& image) {
  std::string problem;
  const FillPlace place = ::FillPlaceOf(ReadFile(image), problem);
  if (!problem.empty()) Fail(image + ": " + problem);
  return place;
}

std::vector<std::string> DdArguments(const std::string& fill, const std::string& image,
                                     std::uint64_t offset) {
  return {"dd", "if=" + fill, "of=" + image, "bs=32768", "seek=" + std::to_string(offset),
          "oflag=seek_bytes", "conv=notrunc,fdatasync", "status=none"};
}

void MakeFillFile(const std::string& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string chunk(65536, '\xF6');
  for (std::uint64_t left = bytes; left > 0;) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
    out.write(chunk.data(), static_cast<std::streamsize>(piece));
    left -= piece;
  }
  if (!out) Fail("cannot write " + path);
}

// What a run asks of the kernel, from strace -c -f: the calls of each
// kind. Empty without strace.
std::map<std::string, long> CallsOf(std::vector<std::string> argv, const std::string& dir) {
  std::map<std::string, long> calls;
  if (std::system("command -v strace >/dev/null 2>&1") != 0) return calls;
  const std::string out = dir + "/calls-of-run.txt";
  argv.insert(argv.begin(), {"strace", "-f", "-c", "-o", out});
  RunProcess(argv);
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // "% time seconds usecs/call calls [errors] syscall"
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (fields.size() < 5 || !std::isdigit(static_cast<unsigned char>(fields[0][0]))) continue;
    calls[fields.back()] = std::atol(fields[3].c_str());
  }
  fs::remove(out);
  return calls;
}

long Total(const std::map<std::string, long>& calls) {
  long sum = 0;
  for (const auto& [name, count] : calls)
    if (name != "total") sum += count;
  return sum;
}

long CountOf(const std::map<std::string, long>& calls, const std::string& name) {
  const auto found = calls.find(name);
  return found == calls.end() ? 0 : found->second;
}

// Where a protection's time goes beyond dd's: its flushes (each one a
// barrier of the write order, or the last one, which makes the result
// durable as dd's fdatasync does) and its system calls, counted on one run
// of each side.
struct Account {
  std::string work;
  long ourFlushes = 0, theirFlushes = 0, ourCalls = 0, theirCalls = 0;
};
std::vector<Account> Accounts;

struct Row {
  std::string work;
  double zelbor = 0;     // ms, or us per image
  double reference = 0;
  std::string unit;
  std::string referenceName;
  double target = 0;     // the ratio asked for; 0: none
};

std::vector<Row> Rows;

// RUNS interleaved runs of the two sides after one warm-up each; reset
// puts the state back before every run of either side.
void Compare(const std::string& work, int runs, const std::function<void()>& reset,
             const std::function<Finished()>& zelbor, const std::function<Finished()>& reference,
             const std::string& referenceName, double target, double per = 1, const char* unit = "ms") {
  reset();
  zelbor();
  reset();
  reference();
  std::vector<double> ours, theirs;
  for (int run = 0; run < runs; ++run) {
    for (int side = 0; side < 2; ++side) {
      const bool oursNow = (side == 0) == (run % 2 == 0);
      reset();
      ::sync();
      (oursNow ? ours : theirs).push_back((oursNow ? zelbor : reference)().milliseconds / per);
    }
  }
  Rows.push_back({work, Median(ours), Median(theirs), unit, referenceName, target});
  std::fprintf(stderr, "  %s: zelbor %.3f, %s %.3f %s\n", work.c_str(), Rows.back().zelbor,
               referenceName.c_str(), Rows.back().reference, unit);
}

// The images of one comparison: the volume as made, zelbor's copy and dd's
// copy of it, and the fill's bytes that dd writes; gone again at the end.
struct ComparedImages {
  ComparedImages(const std::string& dir, const std::string& stem, const std::string& make)
      : pristine(dir + "/" + stem + ".img"),
        ours(dir + "/" + stem + "-zelbor.img"),
        theirs(dir + "/" + stem + "-dd.img"),
        fill(dir + "/" + stem + ".fill") {
    Shell(make + " " + Quote(pristine));
    place = FillPlaceOf(pristine);
    metadata = ReadFile(pristine, place.metadataBytes);
    fs::copy_file(pristine, ours, fs::copy_options::overwrite_existing);
    fs::copy_file(pristine, theirs, fs::copy_options::overwrite_existing);
    MakeFillFile(fill, place.bytes);
  }
  ~ComparedImages() {
    std::error_code ignored;
    for (const std::string* path : {&pristine, &ours, &theirs, &fill}) fs::remove(*path, ignored);
  }
  ComparedImages(const ComparedImages&) = delete;
  ComparedImages& operator=(const ComparedImages&) = delete;

  // Both put the same bytes where the fill lands, and zelbor's volume is
  // clean.
  void CheckResult(const std::string& what) const {
    const Bytes a = ReadFile(ours), b = ReadFile(theirs);
    if (!std::equal(a.begin() + static_cast<long>(place.offset), a.end(),
                    b.begin() + static_cast<long>(place.offset)))
      Fail(what + ": zelbor's fill differs from dd's bytes");
    Shell("fsck.fat -n " + Quote(ours) + " >/dev/null");
  }

  std::string pristine, ours, theirs, fill;
  FillPlace place;
  Bytes metadata;
};

// One floppy image or volume: zelbor --protect against dd of the same bytes.
void CompareProtection(const std::string& dir, const std::string& name, const std::string& make,
                       double target, int runs, const std::string& zelbor) {
  const ComparedImages images(dir, name, make);
  const std::string& ours = images.ours;
  const auto dd = DdArguments(images.fill, images.theirs, images.place.offset);
  Compare("--protect " + name, runs, [&] { WriteAtStart(ours, images.metadata); },
          [&] { return RunProcess({zelbor, "--protect", "--quiet", ours}); },
          [&] { return RunProcess(dd); }, "dd conv=notrunc,fdatasync", target);
  // The counts, on one more run of each side from the same state.
  WriteAtStart(ours, images.metadata);
  const auto ourCalls = CallsOf({zelbor, "--protect", "--quiet", ours}, dir);
  const auto theirCalls = CallsOf(dd, dir);
  if (!ourCalls.empty())
    Accounts.push_back({name, CountOf(ourCalls, "fdatasync"), CountOf(theirCalls, "fdatasync"),
                        Total(ourCalls), Total(theirCalls)});
  images.CheckResult(name);
}

// A loop device over an image for as long as the object lives; no path
// where losetup cannot attach one (not root, no loop devices).
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image) {
    if (FILE* pipe = ::popen(("losetup --find --show " + Quote(image) + " 2>/dev/null").c_str(), "r")) {
      char line[256];
      if (std::fgets(line, sizeof line, pipe) != nullptr) path_ = line;
      if (::pclose(pipe) != 0) path_.clear();
    }
    while (!path_.empty() && (path_.back() == '\n' || path_.back() == ' ')) path_.pop_back();
  }
  ~LoopDevice() {
    if (!path_.empty() && std::system(("losetup --detach " + Quote(path_)).c_str()) != 0)
      std::fprintf(stderr, "whole_process_bench: could not detach %s\n", path_.c_str());
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes bytes at the start of a block device, past its cache, and makes
// them durable: the state a run starts from, as zelbor (which reads the
// device past the cache) and dd find it.
void WriteAtStartOfDevice(const std::string& device, const Bytes& bytes) {
  const int fd = ::open(device.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
      ::fdatasync(fd) != 0)
    Fail("cannot write " + device);
  ::close(fd);
}

// One volume on a loop device: zelbor --protect of the device against dd
// writing the fill's bytes to another loop device past the cache
// (oflag=direct), made durable at the end as zelbor makes its own. A loop
// device is what a USB floppy drive looks like to the program: a block
// device, read and written past the cache. As root only; elsewhere the row
// says why it is missing.
void CompareProtectionOnLoopDevice(const std::string& dir, const std::string& name,
                                   const std::string& make, double target, int runs,
                                   const std::string& zelbor) {
  const std::string work = "--protect " + name + " on a loop device";
  if (::geteuid() != 0) {
    std::fprintf(stderr, "  %s: skipped, attaching a loop device needs root\n", work.c_str());
    return;
  }
  const ComparedImages images(dir, name + "-loop", make);
  // The devices go before the images are compared: what they wrote is all
  // in the files then.
  {
    const LoopDevice ourLoop(images.ours), theirLoop(images.theirs);
    if (ourLoop.path().empty() || theirLoop.path().empty()) {
      std::fprintf(stderr, "  %s: skipped, losetup could not attach a loop device here\n",
                   work.c_str());
      return;
    }
    const std::vector<std::string> dd = {
        "dd", "if=" + images.fill, "of=" + theirLoop.path(), "bs=32768",
        "seek=" + std::to_string(images.place.offset), "oflag=seek_bytes,direct",
        "conv=notrunc,fdatasync", "status=none"};
    Compare(work, runs, [&] { WriteAtStartOfDevice(ourLoop.path(), images.metadata); },
            [&] { return RunProcess({zelbor, "--protect", "--quiet", ourLoop.path()}); },
            [&] { return RunProcess(dd); }, "dd oflag=direct conv=fdatasync", target);
    WriteAtStartOfDevice(ourLoop.path(), images.metadata);
    const auto ourCalls = CallsOf({zelbor, "--protect", "--quiet", ourLoop.path()}, dir);
    const auto theirCalls = CallsOf(dd, dir);
    if (!ourCalls.empty())
      Accounts.push_back({name + " loop", CountOf(ourCalls, "fdatasync") + CountOf(ourCalls, "fsync"),
                          CountOf(theirCalls, "fdatasync") + CountOf(theirCalls, "fsync"),
                          Total(ourCalls), Total(theirCalls)});
  }
  images.CheckResult(name + " on a loop device");
}

// The system calls of one --status image: strace -c over one image and over
// 1 + extra images, the difference shared out. -1 without strace.
double SystemCallsPerStatusImage(const std::string& zelbor, const std::vector<std::string>& images,
                                 const std::string& dir) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) return -1;
  const auto total = [&](std::size_t count) {
    std::vector<std::string> argv = {"strace", "-c", "-o", dir + "/calls.txt", zelbor, "--status"};
    argv.insert(argv.end(), images.begin(), images.begin() + static_cast<long>(count));
    RunProcess(argv);
    std::ifstream in(dir + "/calls.txt");
    std::string line, last;
    while (std::getline(in, line))
      if (line.find("total") != std::string::npos) last = line;
    std::istringstream words(last);
    double percent = 0, seconds = 0;
    long perCall = 0, calls = 0;
    words >> percent >> seconds >> perCall >> calls;
    return static_cast<double>(calls);
  };
  const std::size_t extra = std::min<std::size_t>(100, images.size() - 1);
  return (total(1 + extra) - total(1)) / static_cast<double>(extra);
}

// The largest resident size of a program run: what wait4 gives for a child
// that this small process forks. A child spawned straight from the bench
// would be charged the bench's own largest size, which the kernel carries
// over an exec.
int PeakMemory(char** argv) {
  const pid_t child = ::fork();
  if (child < 0) Fail("fork failed");
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(argv[0], argv);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) Fail("wait4 failed");
  std::printf("%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

long PeakMemoryOf(const std::vector<std::string>& argv, const std::string& dir) {
  std::vector<std::string> helper = {fs::read_symlink("/proc/self/exe"), "--peak-memory"};
  helper.insert(helper.end(), argv.begin(), argv.end());
  RunProcess(helper, dir + "/peak.txt");
  std::ifstream in(dir + "/peak.txt");
  long kb = 0;
  in >> kb;
  return kb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--peak-memory") return PeakMemory(argv + 2);
  if (argc < 3) {
    std::fprintf(stderr, "usage: whole_process_bench ZELBOR WORK_DIR [RUNS] [STATUS_IMAGES] [BATCH_IMAGES]\n");
    return 2;
  }
  const std::string zelbor = fs::absolute(argv[1]);
  const std::string dir = argv[2];
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  const std::size_t statusImages = argc > 4 ? static_cast<std::size_t>(std::max(2, std::atoi(argv[4]))) : 10000;
  const std::size_t batchImages = argc > 5 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[5]))) : 1000;
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  fs::create_directories(dir);
  std::fprintf(stderr, "whole processes, %d interleaved runs each after a warm-up, medians:\n", runs);

  Compare("start-up (--version)", runs, [] {},
          [&] { return RunProcess({zelbor, "--version"}); },
          [&] { return RunProcess({"dd", "--version"}); }, "dd --version", 0);
  // How much of that is the loading of zelbor's libraries: a program that
  // does nothing, linked with them.
  const std::string sameLibraries = (fs::path(argv[0]).parent_path() / "same_libraries_program").string();
  if (fs::exists(sameLibraries))
    Compare("start-up of a program with zelbor's libraries", runs, [] {},
            [&] { return RunProcess({sameLibraries}); },
            [&] { return RunProcess({"dd", "--version"}); }, "dd --version", 0);

  const std::string mformat = "mformat -N 19940517 -C -f ";
  // 32 MB of FAT16 with a few files in it: the fill goes on after them.
  const std::string fat16 =
      "bash -c 'img=$0; mkfs.fat -F 16 -i 19940517 -C \"$img\" 32768 >/dev/null && "
      "for n in 1 2 3 4; do head -c $((n * 700000)) /dev/urandom > \"$img.$n\" && "
      "mcopy -i \"$img\" \"$img.$n\" ::FILE$n.BIN && rm \"$img.$n\"; done'";
  CompareProtection(dir, "1.44MB", mformat + "1440 -i", 1.3, runs, zelbor);
  CompareProtection(dir, "2.88MB", mformat + "2880 -i", 1.2, runs, zelbor);
  CompareProtection(dir, "32MB-FAT16", fat16, 1.2, runs, zelbor);
  CompareProtectionOnLoopDevice(dir, "1.44MB", mformat + "1440 -i", 1.5, runs, zelbor);
  CompareProtectionOnLoopDevice(dir, "32MB-FAT16", fat16, 1.5, runs, zelbor);

  // --status over many images, against reading their metadata with head.
  const std::string folder = dir + "/status";
  fs::create_directories(folder);
  const std::string empty = dir + "/status-empty.img", guarded = dir + "/status-protected.img";
  Shell(mformat + "1440 -i " + Quote(empty));
  fs::copy_file(empty, guarded, fs::copy_options::overwrite_existing);
  RunProcess({zelbor, "--protect", "--quiet", guarded});
  const FillPlace floppy = FillPlaceOf(empty);
  const Bytes bases[] = {ReadFile(empty, floppy.metadataBytes), ReadFile(guarded, floppy.metadataBytes)};
  const auto imageBytes = fs::file_size(empty);
  std::vector<std::string> images;
  for (std::size_t i = 0; i < statusImages; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%05zu.img", i);
    images.push_back(folder + name);
    const int fd = ::open(images.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const Bytes& base = bases[i % 2];
    if (fd < 0 || ::write(fd, base.data(), base.size()) != static_cast<ssize_t>(base.size()) ||
        ::ftruncate(fd, static_cast<off_t>(imageBytes)) != 0)
      Fail("cannot make " + images.back());
    ::close(fd);
  }
  std::vector<std::string> statusArgs = {zelbor, "--status"};
  statusArgs.insert(statusArgs.end(), images.begin(), images.end());
  std::vector<std::string> headArgs = {"head", "-q", "-c", std::to_string(floppy.metadataBytes)};
  headArgs.insert(headArgs.end(), images.begin(), images.end());
  Compare("--status, per image of " + std::to_string(statusImages), runs, [] {},
          [&] { return RunProcess(statusArgs); },
          [&] { return RunProcess(headArgs); }, "head -q -c " + std::to_string(floppy.metadataBytes),
          2.0, static_cast<double>(statusImages) / 1000.0, "us");
  const long statusRssKb = PeakMemoryOf(statusArgs, dir);
  const double calls = SystemCallsPerStatusImage(zelbor, images, dir);
  fs::remove_all(folder);

  // --protect over a folder of images in one command, against a dd loop.
  const std::string batch = dir + "/batch";
  fs::create_directories(batch);
  std::vector<std::string> ours, theirs;
  for (std::size_t i = 0; i < batchImages; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%04zu", i);
    ours.push_back(batch + name + "-zelbor.img");
    theirs.push_back(batch + name + "-dd.img");
    fs::copy_file(empty, ours.back(), fs::copy_options::overwrite_existing);
    fs::copy_file(empty, theirs.back(), fs::copy_options::overwrite_existing);
  }
  const std::string fill = dir + "/batch.fill";
  MakeFillFile(fill, floppy.bytes);
  // One image after the other (--jobs 1, the default), and side by side,
  // one for each core (--jobs 0).
  const struct {
    const char* jobs;
    double target;
  } sideBySide[] = {{"1", 0.6}, {"0", 0.3}};
  for (const auto& run : sideBySide) {
    std::vector<std::string> protectArgs = {zelbor, "--protect", "--quiet", "--jobs", run.jobs};
    protectArgs.insert(protectArgs.end(), ours.begin(), ours.end());
    Compare("--protect of " + std::to_string(batchImages) + " images, --jobs " + run.jobs, runs,
            [&] {
              for (const std::string& image : ours) WriteAtStart(image, bases[0]);
            },
            [&] { return RunProcess(protectArgs); },
            [&] {
              Finished all;
              for (const std::string& image : theirs)
                all.milliseconds += RunProcess(DdArguments(fill, image, floppy.offset)).milliseconds;
              return all;
            },
            "a loop of dd", run.target);
  }
  fs::remove_all(batch);
  fs::remove(fill);
  fs::remove(empty);
  fs::remove(guarded);

  std::printf("%-44s %12s %14s %7s %8s  %s\n", "work", "zelbor", "reference", "ratio", "target",
              "reference is");
  bool allMet = true;
  for (const Row& row : Rows) {
    const double ratio = row.zelbor / row.reference;
    const bool met = row.target == 0 || ratio <= row.target;
    allMet = allMet && met;
    char target[32] = "";
    if (row.target != 0) std::snprintf(target, sizeof target, "<= %.1f", row.target);
    std::printf("%-44s %9.3f %-2s %11.3f %-2s %6.2fx %8s  %s%s\n", row.work.c_str(), row.zelbor,
                row.unit.c_str(), row.reference, row.unit.c_str(), ratio, target,
                row.referenceName.c_str(), row.target == 0 ? "" : met ? "  (met)" : "  (NOT met)");
  }
  std::printf("%-44s %9.1f KB %27s %8s  %s\n", "--status: largest resident size", double(statusRssKb),
              "", "<= 6144", statusRssKb <= 6144 ? "(met)" : "(NOT met)");
  allMet = allMet && statusRssKb <= 6144;
  if (calls < 0) {
    std::printf("%-44s %12s %27s %8s  %s\n", "--status: system calls per image", "no strace", "",
                "<= 12", "(not measured: strace is not installed)");
  } else {
    std::printf("%-44s %12.1f %27s %8s  %s\n", "--status: system calls per image", calls, "", "<= 12",
                calls <= 12 ? "(met)" : "(NOT met)");
    allMet = allMet && calls <= 12;
  }
  std::printf("%s\n", allMet ? "every target met" : "NOT every target met");
  if (!Accounts.empty()) {
    std::printf("\nwhere a protection's time goes beyond dd's (one strace -c -f run of each side):\n");
    std::printf("%-16s %16s %16s %22s\n", "image", "flushes zelbor", "flushes dd",
                "system calls zelbor/dd");
    for (const Account& account : Accounts)
      std::printf("%-16s %16ld %16ld %15ld/%ld\n", account.work.c_str(), account.ourFlushes,
                  account.theirFlushes, account.ourCalls, account.theirCalls);
    std::printf("start-up: the first two rows above; the second is a program that does nothing,\n"
                "linked as zelbor is (the curses libraries, which dd does without; the C++\n"
                "runtime linked in where the build does so): what it takes over dd's is the\n"
                "loading of those libraries.\n");
  }
  return 0;
}
