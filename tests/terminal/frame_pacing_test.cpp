// Frames at the terminal's pace: the pacing rules with a counted stand-in
// for the painter and a clock the test moves, then the real painter on a
// curses screen whose frames go into a packet socket, where every write
// arrives as one packet (so writes are counted, not only bytes) and a
// model terminal shows what the user would see.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include <curses.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/pc/video_adapter.h"
#include "platform/terminal/cell_look.h"
#include "platform/terminal/frame_pacing.h"
#include "platform/terminal/screen_painter.h"
#include "tests/terminal/curses_screen.h"
#include "tests/terminal/text_cells.h"
#include "tests/terminal/vt_screen.h"

namespace {

// The helper thread reads it too.
std::atomic<std::uint64_t> FakeNow{0};
std::uint64_t FakeClock() { return FakeNow.load(); }

// The stand-in painter: the "screen" is a number; a frame goes out when it
// differs from the one last sent.
int Model = 0;
int Shown = 0;
std::vector<int> Sent;
std::mutex SentLock;
bool CountingPresenter() {
  const std::lock_guard<std::mutex> held(SentLock);
  if (Model == Shown) return false;
  Shown = Model;
  Sent.push_back(Shown);
  return true;
}

class Pacing : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeNow = 1000;
    Model = Shown = 0;
    Sent.clear();
    SetPacingClock(FakeClock);
    ResetFramePacing();
  }
  void TearDown() override {
    SetPacingClock(nullptr);
    ResetFramePacing();
  }
};

TEST_F(Pacing, ABurstWithoutAWaitGetsAtMostTheRateAndTheWaitShowsTheEnd) {
  // 500 changes, one every millisecond, each followed by a present.
  for (int i = 1; i <= 500; ++i) {
    Model = i;
    PaceFrame(CountingPresenter);
    ++FakeNow;
  }
  EXPECT_LE(Sent.size(), 500 / FrameIntervalMs + 1);
  EXPECT_GE(Sent.size(), 500 / FrameIntervalMs - 1);
  for (std::size_t i = 1; i < Sent.size(); ++i) EXPECT_GE(Sent[i] - Sent[i - 1], int(FrameIntervalMs));
  EXPECT_EQ(Sent.front(), 1);  // the first change of a burst is not held back
  ASSERT_NE(Sent.back(), 500);
  PresentBeforeWait(CountingPresenter);
  EXPECT_EQ(Sent.back(), 500);
}

TEST_F(Pacing, AWaitRightAfterAFramePresentsAtOnce) {
  Model = 1;
  PaceFrame(CountingPresenter);
  ASSERT_EQ(Sent.size(), 1u);
  Model = 2;
  FakeNow += 1;
  PaceFrame(CountingPresenter);
  EXPECT_EQ(Sent.size(), 1u);  // within the interval: held
  PresentBeforeWait(CountingPresenter);
  ASSERT_EQ(Sent.size(), 2u);
  EXPECT_EQ(Sent.back(), 2);
  // With nothing changed a wait sends nothing.
  PresentBeforeWait(CountingPresenter);
  EXPECT_EQ(Sent.size(), 2u);
}

TEST_F(Pacing, EveryStepOfAGrowingBoxIsShownForItsDelay) {
  // A box that grows in 40 steps of 10 ms: draw, present, wait 10 ms.
  for (int step = 1; step <= 40; ++step) {
    Model = step;
    PaceFrame(CountingPresenter);
    PresentBeforeWait(CountingPresenter);
    EXPECT_EQ(Sent.back(), step);
    FakeNow += 10;
  }
  EXPECT_EQ(Sent.size(), 40u);
}

TEST_F(Pacing, TheFirstFrameAfterAWaitIsNotHeldBack) {
  Model = 1;
  PaceFrame(CountingPresenter);
  // The menu waits for a key; it arrives 2 ms after the last frame.
  PresentBeforeWait(CountingPresenter);
  FakeNow += 2;
  Model = 2;
  PaceFrame(CountingPresenter);
  ASSERT_EQ(Sent.size(), 2u);
  EXPECT_EQ(Sent.back(), 2);
  // The promise is used up: the next change within the interval waits.
  FakeNow += 1;
  Model = 3;
  PaceFrame(CountingPresenter);
  EXPECT_EQ(Sent.size(), 2u);
}

TEST_F(Pacing, ADiskCallWhenAFrameIsDueShowsTheScreenAtItsStart) {
  Model = 1;
  PaceFrame(CountingPresenter);
  FakeNow += FrameIntervalMs;
  Model = 2;
  SlowCallStarts(CountingPresenter);
  EXPECT_EQ(Sent.back(), 2);
  SlowCallEnds();
}

// The slow-call tests have the helper thread and the clock the test
// moves: the helper waits in real time but paints only once that clock
// says a frame is due, so a test that the machine's load slows down sees
// the same frames. The helper thread writes Sent while the test's thread
// reads it, so every look at it from here on takes its lock.
std::vector<int> SentCopy() {
  const std::lock_guard<std::mutex> held(SentLock);
  return Sent;
}
std::size_t SentCount() { return SentCopy().size(); }

// Waits until the helper has sent count frames (the limit is only there so
// that a fault cannot hang the test).
bool HelperSent(std::size_t count) {
  for (int i = 0; i < 10000 && SentCount() < count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return SentCount() >= count;
}

// A few of the helper's looks at the clock (it looks once a frame
// interval): time in which it would have painted, were a frame due.
void LetTheHelperLook() {
  std::this_thread::sleep_for(std::chrono::milliseconds(FrameIntervalMs * 4));
}

class SlowCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeNow = 1000;
    SetPacingClock(FakeClock);
    ResetFramePacing();
    {
      const std::lock_guard<std::mutex> held(SentLock);
      Model = Shown = 0;
      Sent.clear();
    }
    StartFramePacingHelper();
  }
  void TearDown() override {
    StopFramePacingHelper();
    SetPacingClock(nullptr);
    ResetFramePacing();
  }
};

TEST_F(SlowCalls, ASlowCallShowsTheScreenOnceAFrameIsDueWhileItLasts) {
  Model = 1;
  PaceFrame(CountingPresenter);  // a frame has just gone out
  Model = 2;                      // the W cells of the chunk
  SlowCallStarts(CountingPresenter);
  LetTheHelperLook();
  EXPECT_EQ(SentCount(), 1u) << "no frame is due yet";
  // Still inside the call, the helper sends the screen once one is due.
  FakeNow += FrameIntervalMs;
  const bool sent = HelperSent(2);
  const std::vector<int> during = SentCopy();
  SlowCallEnds();
  ASSERT_TRUE(sent);
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during.back(), 2);
}

TEST_F(SlowCalls, AFastCallSendsNothingAndNothingFollowsIt) {
  Model = 1;
  PaceFrame(CountingPresenter);
  for (int chunk = 2; chunk < 12; ++chunk) {
    Model = chunk;
    SlowCallStarts(CountingPresenter);
    SlowCallEnds();
  }
  // The frame the calls would have been owed falls due after they ended.
  FakeNow += FrameIntervalMs * 4;
  LetTheHelperLook();
  EXPECT_EQ(SentCount(), 1u);
}

TEST_F(SlowCalls, TheHelperEndsWithTheHostAndPaintsNothingAfter) {
  Model = 1;
  PaceFrame(CountingPresenter);
  Model = 2;
  SlowCallStarts(CountingPresenter);
  StopFramePacingHelper();
  FakeNow += FrameIntervalMs;
  LetTheHelperLook();
  SlowCallEnds();
  EXPECT_EQ(SentCount(), 1u);
  // Started again, it paints the next slow call's frame.
  StartFramePacingHelper();
  SlowCallStarts(CountingPresenter);
  FakeNow += FrameIntervalMs;
  EXPECT_TRUE(HelperSent(2));
  SlowCallEnds();
}

// The signal mask of this process's thread of that name, from /proc (the
// kernel's SigBlk line, a bit for each signal); empty when there is none.
std::string BlockedSignalsOfThread(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string threadName;
    std::getline(comm, threadName);
    if (threadName != name) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigBlk:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 7));
  }
  return {};
}

bool Blocks(const std::string& mask, int signal) {
  return (std::stoull(mask, nullptr, 16) >> (signal - 1) & 1) != 0;
}

// A stop, a continue or a request to end must be noted on the system's
// thread, which looks for it right after the signal (a continue, say, in
// the call that stopped the program); the helper thread takes only its
// own faults.
TEST_F(SlowCalls, TheHelperLeavesTheProgramsSignalsToTheSystemsThread) {
  // The helper names itself as it starts.
  std::string mask;
  for (int i = 0; i < 10000 && mask.empty(); ++i) {
    mask = BlockedSignalsOfThread("zelbor-painter");
    if (mask.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(mask.empty()) << "no helper thread";
  for (const int signal : {SIGTERM, SIGCONT, SIGTSTP, SIGWINCH, SIGINT, SIGHUP, SIGQUIT})
    EXPECT_TRUE(Blocks(mask, signal)) << strsignal(signal);
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    EXPECT_FALSE(Blocks(mask, signal)) << strsignal(signal);
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGTERM)) << "the starting thread's own mask is as it was";
}

// The real painter: curses' own output goes into a file, the frames into
// one end of a packet socket.
std::vector<std::uint8_t> Cells(TextBufferBytes);
bool PaintCells() {
  const int before = PaintedFrames();
  VideoCursor hidden;
  hidden.top = 0x20;
  PaintTextScreen(Cells.data(), false, hidden);
  return PaintedFrames() != before;
}

class PacedTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenCursesScreen(curses_, "tmux-256color", 80, 25));
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets_), 0);
    const int big = 1 << 20;
    setsockopt(sockets_[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    fcntl(sockets_[1], F_SETFL, O_NONBLOCK);
    SetPaintOutput(sockets_[0]);
    StartScreenPainter(DepthForTerminal(nullptr, has_colors(), tigetnum("colors"), tigetnum("pairs")));
    ForgetPaintedScreen();
    Cells = BlankCells(0x07);
    FakeNow = 5000;
    SetPacingClock(FakeClock);
    ResetFramePacing();
  }
  void TearDown() override {
    SetPacingClock(nullptr);
    ResetFramePacing();
    SetPaintOutput(STDOUT_FILENO);
    for (const int fd : sockets_)
      if (fd >= 0) close(fd);
    CloseCursesScreen(curses_);
  }

  // One cell, column and row from 0.
  static void Set(int column, int row, std::uint8_t code, std::uint8_t attribute) {
    PutCell(Cells, column + 1, row + 1, code, attribute);
  }

  // Every write that arrived since the last call, one string each, fed
  // into the model terminal as well.
  std::vector<std::string> TakeWrites() {
    std::vector<std::string> writes;
    std::string packet(1 << 20, '\0');
    for (;;) {
      const ssize_t n = recv(sockets_[1], packet.data(), packet.size(), 0);
      if (n <= 0) break;
      writes.emplace_back(packet.data(), static_cast<std::size_t>(n));
      VtFeed(terminal_, writes.back());
    }
    return writes;
  }

  // Whether the model terminal shows the buffer, glyphs and colours.
  ::testing::AssertionResult ShowsTheBuffer() const {
    for (int row = 0; row < TextRows; ++row)
      for (int column = 0; column < TextColumns; ++column) {
        const auto at = static_cast<std::size_t>((row * TextColumns + column) * 2);
        const CellLook look = ColourCellLook(Cells[at], Cells[at + 1], ColourDepth::Sixteen, false);
        const VtCell& cell = terminal_.At(row, column);
        if (cell.glyph != look.glyph || cell.foreground != look.foreground ||
            cell.background != look.background || cell.blink != look.blink)
          return ::testing::AssertionFailure()
                 << "cell " << column << "," << row << " shows U+" << std::hex
                 << static_cast<unsigned>(cell.glyph) << " " << std::dec << cell.foreground << "/"
                 << cell.background << ", the buffer has code " << int(Cells[at]) << " attribute "
                 << int(Cells[at + 1]);
      }
    if (terminal_.scrolled != 0) return ::testing::AssertionFailure() << "the screen scrolled";
    return ::testing::AssertionSuccess();
  }

  CursesScreen curses_;
  int sockets_[2] = {-1, -1};
  VtScreen terminal_;
};

TEST_F(PacedTerminal, AFrameIsOneWriteHoweverMuchChanged) {
  // Every cell different from its neighbours: curses would have sent a run
  // per cursor move.
  for (int row = 0; row < TextRows; ++row)
    for (int column = 0; column < TextColumns; ++column)
      Set(column, row, static_cast<std::uint8_t>((row * 7 + column * 13) & 0xFF),
          static_cast<std::uint8_t>((row * 16 + column) & 0x7F));
  ASSERT_TRUE(PaintCells());
  std::vector<std::string> writes = TakeWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_GT(writes[0].size(), 4000u);
  EXPECT_TRUE(ShowsTheBuffer());
  // Scattered changes, the terminal's last cell among them.
  Set(0, 0, 'A', 0x1E);
  Set(40, 12, 0xDB, 0x4F);
  Set(79, 24, 'Z', 0x2F);
  Set(78, 24, 'Y', 0x3E);
  ASSERT_TRUE(PaintCells());
  writes = TakeWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_LT(writes[0].size(), 200u);
  EXPECT_TRUE(ShowsTheBuffer());
  // Nothing changed: nothing written.
  EXPECT_FALSE(PaintCells());
  EXPECT_TRUE(TakeWrites().empty());
}

TEST_F(PacedTerminal, ABurstEndsWithTheExactFinalScreen) {
  // The map of a fill: 1000 cells turn to W and then to the written mark,
  // one every 0.1 ms of the clock, with a present after each.
  int presents = 0;
  for (int unit = 0; unit < 1000; ++unit) {
    const int column = 1 + unit % 78;
    const int row = 1 + unit / 78;
    Set(column, row, 'W', 0x07);
    if (unit % 10 == 9) ++FakeNow;
    PaceFrame(PaintCells);
    Set(column, row, 10, 0x1E);
    PaceFrame(PaintCells);
    presents += 2;
  }
  std::vector<std::string> writes = TakeWrites();
  EXPECT_LE(writes.size(), 100 / FrameIntervalMs + 1) << presents << " presents";
  EXPECT_FALSE(ShowsTheBuffer());  // the last changes are still held back
  PresentBeforeWait(PaintCells);   // the system waits for the user now
  writes = TakeWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_TRUE(ShowsTheBuffer());
}

TEST_F(PacedTerminal, AGrowingBoxShowsEveryStep) {
  Cells = BlankCells(0x1F);
  PresentBeforeWait(PaintCells);
  TakeWrites();
  for (int step = 1; step <= 12; ++step) {
    for (int row = 12 - step / 2; row <= 12 + step / 2; ++row)
      for (int column = 40 - step * 3; column <= 40 + step * 3; ++column)
        Set(column, row, 219, 0x4E);
    PaceFrame(PaintCells);
    PresentBeforeWait(PaintCells);  // the step's 10 ms wait
    const std::vector<std::string> writes = TakeWrites();
    EXPECT_EQ(writes.size(), 1u) << "step " << step;
    EXPECT_TRUE(ShowsTheBuffer()) << "step " << step;
    FakeNow += 10;
  }
}

TEST_F(PacedTerminal, AKeysEffectGoesOutWithoutWaitingForThePace) {
  PaceFrame(PaintCells);
  TakeWrites();
  // The menu waits; the key arrives 1 ms after the last frame and the
  // highlight moves.
  PresentBeforeWait(PaintCells);
  FakeNow += 1;
  for (int column = 13; column < 27; ++column) Set(column, 21, 'x', 0x70);
  PaceFrame(PaintCells);
  EXPECT_EQ(TakeWrites().size(), 1u);
  EXPECT_TRUE(ShowsTheBuffer());
}

TEST_F(PacedTerminal, ADiskCallShowsTheChunkBeingWritten) {
  StartFramePacingHelper();
  // The previous chunk has just been presented as written...
  Set(5, 1, 10, 0x1E);
  FakeNow += FrameIntervalMs;
  PaceFrame(PaintCells);
  TakeWrites();
  // ...the next one is drawn as being written, and the slow write begins.
  for (int column = 6; column < 10; ++column) Set(column, 1, 'W', 0x07);
  SlowCallStarts(PaintCells);
  FakeNow += FrameIntervalMs;
  std::vector<std::string> during;
  for (int i = 0; i < 10000 && during.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    during = TakeWrites();
  }
  SlowCallEnds();
  StopFramePacingHelper();
  EXPECT_EQ(during.size(), 1u);
  EXPECT_TRUE(ShowsTheBuffer());
  EXPECT_EQ(terminal_.At(1, 6).glyph, U'W');
}

}  // namespace
