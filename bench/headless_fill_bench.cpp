// The fill of one given image on the headless machine, timed from the
// Enter on the write to the success message: the reference that the
// terminal benchmark (bench/terminal_bench.sh) holds the same fill through
// a real terminal against. The image is protected in place.
//
// Usage: headless_fill_bench IMAGE
// Prints two numbers on one line: the milliseconds of the fill, and the
// milliseconds that the system itself waits in that span (the growth steps
// of the message box), which a real terminal spends in real time while
// the headless clock only counts them.
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "platform/headless/headless.h"
#include "platform/pc/keyboard_bios.h"
#include "protect/program_entry.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: headless_fill_bench IMAGE\n");
    return 2;
  }
  StartHeadless();
  AssignDrive(1, argv[1]);
  AssignDrive(2, "");
  Clock::time_point enter{}, done{};
  std::uint64_t waitedFrom = 0, waitedTo = 0;
  bool succeeded = false;
  // Info screen, drive A:, then the highlighted write: the clock starts as
  // its Enter is typed and stops at the next wait, the success message.
  ScriptKeyWord(0x3920);
  ScriptKeyWord(0x1C0D);
  ScriptAction([&enter, &waitedFrom] {
    waitedFrom = HeadlessClock();
    enter = Clock::now();
    StoreKey(0x1C0D);
  });
  ScriptAction([&done, &waitedTo, &succeeded] {
    done = Clock::now();
    waitedTo = HeadlessClock();
    succeeded = ScreenDump().find("Diskette mit Füllbytes geschützt !") != std::string::npos;
    StoreKey(0x3920);
  });
  ScriptKeyWord(0x1C0D);
  const HeadlessResult result = RunHeadless(ZelborProgram);
  ResetDosServices();
  if (result.exitCode != 0 || !succeeded) {
    std::fprintf(stderr, "headless_fill_bench: the protection run ended with %d\n", result.exitCode);
    return 1;
  }
  std::printf("%.2f %llu\n", std::chrono::duration<double, std::milli>(done - enter).count(),
              static_cast<unsigned long long>(waitedTo - waitedFrom));
  return 0;
}
