// How long protecting an empty floppy image takes on the headless machine,
// next to dd writing the same bytes into a copy of the same image. Both
// reach the medium (our close flushes; dd runs with conv=fsync), so the
// ratio is the price of the file system and the map over a raw write. The
// fill runs inside this process, so it pays no process start while dd pays
// its own: the targets are whole process against whole process
// (whole_process_bench.cpp); this is the fill alone.
//
// Usage: protection_fill_bench [RUNS] [WORK_DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "platform/headless/headless.h"
#include "platform/pc/keyboard_bios.h"
#include "protect/program_entry.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Info screen, drive A:, the highlighted write, the success message, end.
double ProtectOnce(const std::string& image) {
  StartHeadless();
  AssignDrive(1, image);
  AssignDrive(2, "");
  for (const std::uint16_t key : {std::uint16_t{0x3920}, std::uint16_t{0x1C0D}, std::uint16_t{0x1C0D},
                                 std::uint16_t{0x3920}, std::uint16_t{0x1C0D}}) ScriptKeyWord(key);
  const Clock::time_point start = Clock::now();
  const HeadlessResult result = RunHeadless(ZelborProgram);
  const double elapsed = MillisecondsSince(start);
  ResetDosServices();
  if (result.exitCode != 0) {
    std::fprintf(stderr, "the protection run ended with %d\n", result.exitCode);
    std::exit(1);
  }
  return elapsed;
}

double DdOnce(const std::string& image, const std::string& fillBytes, long offset) {
  const std::string command = "dd if=" + fillBytes + " of=" + image + " bs=32768 seek=" +
                              std::to_string(offset) +
                              " oflag=seek_bytes conv=notrunc,fsync status=none";
  const Clock::time_point start = Clock::now();
  Run(command);
  return MillisecondsSince(start);
}

struct Format {
  int sizeKb;
  long dataOffset;  // where the data area starts in the image
  long fillBytes;   // the free space of the empty disk
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
  setenv("MTOOLS_SKIP_CHECK", "1", 1);

  // Boot sector, two FATs and the root directory come before the data.
  const Format formats[] = {{1440, (1 + 2 * 9 + 14) * 512L, 2847L * 512},
                            {2880, (1 + 2 * 9 + 15) * 512L, 5726L * 512}};
  std::printf("%-8s %14s %14s %8s\n", "floppy", "protect (ms)", "dd (ms)", "ratio");
  for (const Format& format : formats) {
    const std::string image = dir + "/bench-" + std::to_string(format.sizeKb) + "k.img";
    const std::string pristine = image + ".empty";
    const std::string copy = image + ".dd";
    const std::string fill = image + ".fill";
    Run("mformat -C -i " + pristine + " -f " + std::to_string(format.sizeKb) + " -N 19940517 ::");
    Run("head -c " + std::to_string(format.fillBytes) + " /dev/zero | tr '\\000' '\\366' > " + fill);

    std::vector<double> protect, dd;
    for (int run = 0; run < runs; ++run) {
      Run("cp " + pristine + " " + image);
      Run("cp " + pristine + " " + copy);
      Run("sync");
      protect.push_back(ProtectOnce(image));
      dd.push_back(DdOnce(copy, fill, format.dataOffset));
    }
    const double p = Median(protect), d = Median(dd);
    std::printf("%-8s %14.2f %14.2f %8.2f\n", (std::to_string(format.sizeKb) + "K").c_str(), p, d,
                p / d);
    Run("rm -f " + image + " " + pristine + " " + copy + " " + fill);
  }
  std::printf("median of %d runs each; no process start on zelbor's side, dd's included\n", runs);
  return 0;
}
