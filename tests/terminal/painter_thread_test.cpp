// The helper thread that paints while a disk call blocks: it can hand the
// terminal back when it crashes, and in the checked builds a screen
// changed inside a disk call, which it may be reading, stops the program.
// Each case runs in a child process of its own (a death test started
// afresh), which owns its signal handlers, its terminal and the pacing's
// one helper thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <pty.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/pc/host.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc_memory.h"
#include "platform/pc/video_adapter.h"
#include "platform/terminal/frame_pacing.h"
#include "platform/terminal/screen_painter.h"
#include "platform/terminal/terminal_host.h"
#include "platform/terminal/terminal_signals.h"

namespace {

// Long enough for the helper to have painted many times over (it paints
// one frame interval after the last frame), short enough for a test.
constexpr auto HelperTime = std::chrono::seconds(1);

// The pacing's clock stands still unless a test moves it on, so that a
// frame just sent makes the next one wait for the helper, however slowly
// the test runs.
std::atomic<std::uint64_t> PacingNow{1000};
std::uint64_t PacingClock() { return PacingNow.load(); }

bool AFrameWentOut() { return true; }

// The crash a case ends with leaves no core file behind.
void NoCoreFile() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// A kilobyte of stack a level, every level's frame kept alive by the one
// below it, which uses it: recursion without end that no compiler can turn
// into a loop.
__attribute__((noinline)) std::size_t RunOutOfStack(volatile char* above) {
  if (above == nullptr) return 0;
  volatile char here[1024];
  here[0] = above[0];
  return RunOutOfStack(here) + static_cast<std::size_t>(here[1]);
}

bool PaintRunningOutOfStack() {
  volatile char start[1] = {1};
  return RunOutOfStack(start) != 0;
}

TEST(PainterThread, ACrashOnItHandsTheTerminalBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        NoCoreFile();
        if (!InstallTerminalSignals()) std::_Exit(2);
        // Standard error stands in for the terminal: what the crash
        // handler writes there is what the death test reads.
        ArmCrashRestore(STDERR_FILENO, "the terminal was handed back\n", termios{});
        SetPacingClock(PacingClock);
        PaceFrame(AFrameWentOut);  // the next frame falls to the helper
        SlowCallStarts(PaintRunningOutOfStack);
        std::this_thread::sleep_for(HelperTime);
        SlowCallEnds();
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "the terminal was handed back");
}

// The checks of the checked builds are compiled out of the others.
#ifndef NDEBUG

// The terminal front end on a pseudo-terminal of 80 x 25, as the program
// has it: standard input and output, the controlling terminal of a session
// of its own. A thread takes away whatever the program writes to it.
void RunOnPseudoTerminal() {
  NoCoreFile();
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    std::_Exit(2);
  }
  setsid();
  if (ioctl(slave, TIOCSCTTY, 0) != 0) {
    std::perror("TIOCSCTTY");
    std::_Exit(2);
  }
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  close(slave);
  std::thread([master] {
    char bytes[4096];
    while (read(master, bytes, sizeof bytes) > 0) {
    }
  }).detach();
  setenv("TERM", "tmux-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  std::string error;
  if (!TakeTerminal(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::_Exit(2);
  }
  InstallHost(&TerminalHost());
  PowerOnMachine({TerminalVideoAdapter(), 0xFF, MouseSetup::Driver});
  CheckTerminalSize();
  SetPacingClock(PacingClock);
}

// Changes the first row's cell at column (0-based) and presents the screen.
void ChangeAndPresent(int column, int code) {
  PokeByte(DisplayedTextSegment(), static_cast<std::uint16_t>(column * 2),
           static_cast<std::uint8_t>(code));
  Host().present();
}

TEST(PainterThread, AScreenChangedInsideADiskCallStopsTheCheckedBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        RunOnPseudoTerminal();
        ChangeAndPresent(0, 'A');  // goes out: the next frame falls to the helper
        {
          const DiskWait wait;
          PokeByte(DisplayedTextSegment(), 2, 'X');
          // Taking the pacing's lock orders the write before the helper's
          // read: what stops the program is the rule's check, not a data
          // race (which ThreadSanitizer would report as well).
          SetPacingClock(PacingClock);
          std::this_thread::sleep_for(HelperTime);
        }
        ReleaseTerminal();
        std::exit(0);
      },
      "the screen changed inside a disk call");
}

TEST(PainterThread, AChangeMadeBeforeADiskCallIsPaintedInsideIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RunOnPseudoTerminal();
        constexpr int Calls = 2;
        int paintedInside = 0;
        for (int call = 0; call < Calls; ++call) {
          PacingNow += 100;                 // a frame is due
          ChangeAndPresent(0, 'A' + call);  // goes out at once
          ChangeAndPresent(1, 'a' + call);  // held back by the pace
          const int before = PaintedFrames();
          {
            const DiskWait wait;
            std::this_thread::sleep_for(HelperTime);
          }
          if (PaintedFrames() == before + 1) ++paintedInside;
        }
        ReleaseTerminal();
        std::fprintf(stderr, "painted inside %d of %d\n", paintedInside, Calls);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "painted inside 2 of 2");
}

#endif

}  // namespace
