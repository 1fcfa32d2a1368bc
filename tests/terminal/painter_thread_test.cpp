// The helper thread that paints while a disk call blocks: it can hand the
// terminal back when it crashes, and it paints the screen as it was when
// the call began, whatever the system's thread writes inside the call (in
// the ThreadSanitizer build a read of those writes would be reported).
// Each case runs in a child process of its own (a death test started
// afresh), which owns its signal handlers, its terminal and the pacing's
// one helper thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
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

// Longer than the helper takes to paint on the busiest machine; a case
// that ends with the paint ends as soon as it comes.
constexpr auto HelperTime = std::chrono::seconds(30);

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
        StartFramePacingHelper();
        PaceFrame(AFrameWentOut);  // the next frame falls to the helper
        SlowCallStarts(PaintRunningOutOfStack);
        PacingNow += FrameIntervalMs;  // and is due
        std::this_thread::sleep_for(HelperTime);
        SlowCallEnds();
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "the terminal was handed back");
}

// What the program wrote to its terminal so far, as the thread that takes
// it away has read it. That thread runs on while the case's process exits,
// so the text is never destroyed.
struct TerminalOutput {
  std::mutex lock;
  std::string text;
};
TerminalOutput& Output() {
  static TerminalOutput* const output = new TerminalOutput;
  return *output;
}

bool TerminalShows(const std::string& piece) {
  const std::lock_guard<std::mutex> held(Output().lock);
  return Output().text.find(piece) != std::string::npos;
}

// Waits until the terminal has been sent the piece (the limit is only
// there so that a fault cannot hang the test).
bool TerminalGets(const std::string& piece) {
  for (int i = 0; i < 10000 && !TerminalShows(piece); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return TerminalShows(piece);
}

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
    for (;;) {
      const ssize_t n = read(master, bytes, sizeof bytes);
      if (n <= 0) return;
      const std::lock_guard<std::mutex> held(Output().lock);
      Output().text.append(bytes, static_cast<std::size_t>(n));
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

// Card suits, codes 3 to 6, whose glyphs no escape sequence holds.
constexpr int Hearts = 3, Diamonds = 4, Clubs = 5, Spades = 6;
const std::string HeartsGlyph = "\u2665", DiamondsGlyph = "\u2666", ClubsGlyph = "\u2663",
                  SpadesGlyph = "\u2660";

// Changes the first row's cell at column (0-based) and presents the screen.
void ChangeAndPresent(int column, int code) {
  PokeByte(DisplayedTextSegment(), static_cast<std::uint16_t>(column * 2),
           static_cast<std::uint8_t>(code));
  Host().present();
}

TEST(PainterThread, AScreenChangedInsideADiskCallGoesOutOnlyAfterIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RunOnPseudoTerminal();
        PacingNow += 100;                // a frame is due
        ChangeAndPresent(0, Hearts);     // goes out at once
        ChangeAndPresent(1, Diamonds);   // held back by the pace: the helper's
        bool paintedTheStart = false;
        bool paintedTheChange = false;
        {
          const DiskWait wait;
          // The system's thread writes the screen before and while the
          // helper paints: the helper paints the screen as the call found it.
          PokeByte(DisplayedTextSegment(), 4, Clubs);
          PacingNow += 100;
          for (int i = 0; i < 10000 && !TerminalShows(DiamondsGlyph); ++i) {
            PokeByte(DisplayedTextSegment(), 4, Clubs);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          paintedTheStart = TerminalShows(DiamondsGlyph);
          PokeByte(DisplayedTextSegment(), 4, Spades);
          PacingNow += 100;
          std::this_thread::sleep_for(std::chrono::milliseconds(FrameIntervalMs * 4));
          paintedTheChange = TerminalShows(ClubsGlyph) || TerminalShows(SpadesGlyph);
        }
        PacingNow += 100;
        Host().present();  // the first present after the call has the change
        const bool changeAfter = TerminalGets(SpadesGlyph);
        ReleaseTerminal();
        std::fprintf(stderr, "start painted %d, change inside %d, change after %d\n",
                     paintedTheStart, paintedTheChange, changeAfter);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "start painted 1, change inside 0, change after 1");
}

// Input read inside a disk call may bring a resize or a stop, which change
// the terminal and the painter: the helper paints nothing from then on.
TEST(PainterThread, InputReadInsideADiskCallEndsTheHelpersPaints) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RunOnPseudoTerminal();
        PacingNow += 100;
        ChangeAndPresent(0, Hearts);    // goes out at once
        ChangeAndPresent(1, Diamonds);  // held back: the helper's, were it to paint
        bool paintedInside = false;
        {
          const DiskWait wait;
          Host().gather_input(0);
          PacingNow += 100;
          std::this_thread::sleep_for(std::chrono::milliseconds(FrameIntervalMs * 4));
          paintedInside = TerminalShows(DiamondsGlyph);
        }
        ReleaseTerminal();
        std::fprintf(stderr, "painted inside %d\n", paintedInside);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "painted inside 0");
}

TEST(PainterThread, AChangeMadeBeforeADiskCallIsPaintedInsideIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RunOnPseudoTerminal();
        int paintedInside = 0;
        for (int call = 0; call < 2; ++call) {
          PacingNow += 100;                  // a frame is due
          ChangeAndPresent(0, 'A' + call);   // goes out at once
          ChangeAndPresent(1, call == 0 ? Hearts : Diamonds);  // held back by the pace
          const DiskWait wait;
          PacingNow += 100;  // the helper's frame falls due
          if (TerminalGets(call == 0 ? HeartsGlyph : DiamondsGlyph)) ++paintedInside;
        }
        ReleaseTerminal();
        std::fprintf(stderr, "painted inside %d of 2\n", paintedInside);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "painted inside 2 of 2");
}

}  // namespace
