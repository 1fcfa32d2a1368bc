// zelbor on a floppy drive, priced by the drive model (tests/support/
// drive_model.h: seek, settling, rotation, a one-track read buffer): the
// reads, writes and flushes that zelbor itself makes on a block device are
// taken with strace from a run on a loop device that holds a fresh floppy
// image with three files, and played on a drive of that floppy's geometry.
// The reference is the same drive doing the least the work needs:
//
//   --protect   writing the free sectors once, in order
//   --remove    reading the metadata area (boot sector, FATs, root
//               directory) once and writing it once
//
// A model, not a clock: the figures are the same on every run of the same
// program, whatever the machine is doing. A loop device needs root, and the
// system calls strace; without either the bench says so and skips.
//
// Usage: drive_model_bench ZELBOR WORK_DIR
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/fill_place.h"
#include "tests/support/drive_model.h"
#include "tests/support/drive_trace.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "drive_model_bench: %s\n", what.c_str());
  std::exit(1);
}

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void Shell(const std::string& command) {
  if (Run(command) != 0) Fail("failed: " + command);
}

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    if (::pclose(pipe) != 0) text.clear();
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

FillPlace FillPlaceOf(const std::string& image) {
  std::string problem;
  const FillPlace place = ::FillPlaceOf(ReadFile(image), problem);
  if (!problem.empty()) Fail(image + ": " + problem);
  return place;
}

// A loop device over the image for as long as the object lives.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image)
      : path_(Output("losetup --find --show " + Quote(image) + " 2>/dev/null")) {}
  ~LoopDevice() {
    if (!path_.empty()) Run("losetup --detach " + Quote(path_));
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The drive's time and travel for one run of zelbor on the device.
struct Priced {
  double milliseconds = 0;
  std::uint64_t seeks = 0, cylinders = 0, flushes = 0, reads = 0, writes = 0;
};

Priced PriceOf(const DriveModel& drive) {
  return {drive.ElapsedMs(), drive.Seeks(), drive.CylindersTravelled(), drive.Flushes(),
          drive.Reads(),     drive.Writes()};
}

Priced PriceZelbor(const std::string& zelbor, const std::string& operation, const LoopDevice& loop,
                   DriveGeometry geometry, const std::string& dir) {
  const std::string log = dir + "/trace.txt";
  Shell("strace -f -y -s 0 -o " + Quote(log) +
        " -e trace=pread64,pwrite64,read,write,lseek,fsync,fdatasync,ioctl " + Quote(zelbor) + " " +
        operation + " --quiet " + Quote(loop.path()));
  std::ifstream in(log);
  const std::vector<DeviceCall> calls = DeviceCallsOfTrace(in, loop.path());
  if (calls.empty()) Fail("strace shows no transfer on " + loop.path());
  DriveModel drive(geometry);
  ReplayOnDrive(calls, drive);
  fs::remove(log);
  return PriceOf(drive);
}

struct Row {
  std::string work;
  Priced zelbor, drive;
  double target = 0;
};

void Floppy(std::uint32_t kilobytes, const std::string& label, const std::string& zelbor,
            const std::string& dir, std::vector<Row>& rows) {
  const std::string image = dir + "/" + label + ".img";
  Shell("mformat -N 19940517 -C -f " + std::to_string(kilobytes) + " -i " + Quote(image) + " ::");
  // Three small files, 2, 4 and 6 per cent of the disk: most of it is free.
  for (int n = 1; n <= 3; ++n) {
    const std::string file = dir + "/file" + std::to_string(n);
    Shell("head -c " + std::to_string(kilobytes * 1024 / 50 * static_cast<std::uint32_t>(n)) + " /dev/urandom > " + Quote(file) +
          " && mcopy -i " + Quote(image) + " " + Quote(file) + " ::FILE" + std::to_string(n) +
          ".BIN && rm " + Quote(file));
  }
  const FillPlace layout = FillPlaceOf(image);
  const DriveGeometry geometry = GeometryOfFloppy(kilobytes);
  {
    const LoopDevice loop(image);
    if (loop.path().empty()) Fail("losetup could not attach " + image);
    DriveModel fill(geometry);
    fill.Write(layout.offset, layout.bytes);
    rows.push_back({"--protect " + label, PriceZelbor(zelbor, "--protect", loop, geometry, dir),
                    PriceOf(fill), 1.10});
    DriveModel metadata(geometry);
    metadata.Read(0, layout.metadataBytes);
    metadata.Write(0, layout.metadataBytes);
    rows.push_back({"--remove " + label, PriceZelbor(zelbor, "--remove", loop, geometry, dir),
                    PriceOf(metadata), 1.5});
  }
  if (Run("fsck.fat -n " + Quote(image) + " >/dev/null") != 0)
    Fail(label + ": fsck.fat finds the image unclean after --protect and --remove");
  fs::remove(image);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: drive_model_bench ZELBOR WORK_DIR\n");
    return 2;
  }
  if (::geteuid() != 0) {
    std::printf("skipped: the drive model prices zelbor's reads and writes on a loop device, and "
                "attaching one needs root (run make bench as root)\n");
    return 0;
  }
  if (Run("command -v strace >/dev/null 2>&1") != 0 || Run("command -v losetup >/dev/null 2>&1") != 0) {
    std::printf("skipped: the drive model needs strace and losetup (on Debian: bash "
                "scripts/install-deps.sh)\n");
    return 0;
  }
  const std::string zelbor = fs::absolute(argv[1]);
  const std::string dir = argv[2];
  fs::create_directories(dir);
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  {
    // A kernel without loop devices (a container without /dev/loop-control).
    const std::string probe = dir + "/probe.img";
    Shell("head -c 1024 /dev/zero > " + Quote(probe));
    const LoopDevice loop(probe);
    if (loop.path().empty()) {
      std::printf("skipped: losetup could not attach a loop device here\n");
      fs::remove(probe);
      return 0;
    }
    fs::remove(probe);
  }

  std::vector<Row> rows;
  Floppy(360, "360KB", zelbor, dir, rows);
  Floppy(720, "720KB", zelbor, dir, rows);
  Floppy(1440, "1.44MB", zelbor, dir, rows);
  Floppy(2880, "2.88MB", zelbor, dir, rows);

  std::printf("%-18s %10s %10s %7s %8s %7s %10s %8s %12s\n", "work", "zelbor", "drive", "ratio",
              "target", "seeks", "cylinders", "flushes", "reads/writes");
  bool allMet = true;
  for (const Row& row : rows) {
    const double ratio = row.zelbor.milliseconds / row.drive.milliseconds;
    const bool met = ratio <= row.target;
    allMet = allMet && met;
    char target[16];
    std::snprintf(target, sizeof target, "<= %.2f", row.target);
    std::printf("%-18s %8.2f s %8.2f s %6.2fx %8s %7llu %10llu %8llu %6llu/%-5llu %s\n",
                row.work.c_str(), row.zelbor.milliseconds / 1000, row.drive.milliseconds / 1000,
                ratio, target, static_cast<unsigned long long>(row.zelbor.seeks),
                static_cast<unsigned long long>(row.zelbor.cylinders),
                static_cast<unsigned long long>(row.zelbor.flushes),
                static_cast<unsigned long long>(row.zelbor.reads),
                static_cast<unsigned long long>(row.zelbor.writes), met ? "(met)" : "(NOT met)");
  }
  std::printf("zelbor: the drive's time for zelbor's own transfers; drive: its time for the least\n"
              "the work needs; seeks, cylinders travelled, flushes, reads/writes: zelbor's\n");
  std::printf("%s\n", allMet ? "every target of the drive model met" : "NOT every target of the drive model met");
  return 0;
}
