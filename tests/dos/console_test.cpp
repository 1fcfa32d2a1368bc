/*
 * Each test starts a simulated headless machine, scripts keys, a Ctrl+Break or a signal for it,
 * and then drives the console routines. Code that reads keys runs inside RunHeadless, because a
 * break or a termination signal ends the program from within the read; the returned result then
 * holds the exit code. Starting the machine comes first, then InitConsole, then the calls under
 * test.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "platform/dos/console.h"
#include "platform/headless/headless.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/ports.h"
#include "platform/dos/interrupts.h"
#include "platform/pc/registers.h"
#include "platform/pc/video_adapter.h"

namespace {

// INT 21h function 0Ch empties the keyboard buffer and then runs the function in AL. Function 06h
// with DL = FFh looks for a key without waiting, so the call returns even when nothing is left.
void Flush() {
  Registers regs;
  regs.ax = 0x0C06;
  regs.set_dl(0xFF);
  Intr(0x21, regs);
}

TEST(InitConsole, KeepsTextModesAndSwitchesOthersToMode3) {
  struct Case {
    VideoAdapter adapter;
    std::uint8_t startMode;
    std::uint8_t modeAfter;
    int lastColumn, lastRow;
  };
  // Modes 13h and 6 are graphics modes and must become mode 3. Mode 1 is a text mode and stays,
  // which gives 40 columns and so a last column of 39, counted from 0.
  const Case cases[] = {
      {VideoAdapter::ColourVga, 3, 3, 79, 24},   {VideoAdapter::ColourVga, 0x13, 3, 79, 24},
      {VideoAdapter::ColourVga, 1, 1, 39, 24},   {VideoAdapter::ColourPlain, 3, 3, 79, 24},
      {VideoAdapter::ColourPlain, 6, 3, 79, 24}, {VideoAdapter::Monochrome, 7, 7, 79, 24},
  };
  for (const Case& c : cases) {
    StartHeadless(MachineSetup{c.adapter, c.startMode});
    InitConsole();
    EXPECT_EQ(VideoModeNow(), c.modeAfter) << int(c.startMode);
    EXPECT_EQ(ConsoleLastColumn, c.lastColumn) << int(c.startMode);
    EXPECT_EQ(ConsoleLastRow, c.lastRow) << int(c.startMode);
  }
}

TEST(NextKeyCode, ExtendedKeysGiveZeroThenTheirScanCode) {
  StartHeadless();
  ScriptKey('a');
  ScriptExtendedKey(80);
  ScriptKeyWord(KeyWord(13, 0x1C));
  std::vector<int> codes;
  const HeadlessResult result = RunHeadless([&] {
    InitConsole();
    // Three keys take four reads, since the extended key uses two: 0 first, then 80.
    for (int i = 0; i < 4; ++i) {
      codes.push_back(NextKeyCode());
      if (i == 1) {
        EXPECT_TRUE(KeyWaiting()) << "a kept scan code counts as a waiting key";
      }
    }
  });
  EXPECT_FALSE(result.scriptRanOut);
  EXPECT_EQ(codes, (std::vector<int>{'a', 0, 80, 13}));
}

TEST(NextKeyCode, KeptScanCodeSurvivesTheKeyboardFlush) {
  StartHeadless();
  ScriptExtendedKey(72);
  ScriptKey('z');
  std::vector<int> codes;
  RunHeadless([&] {
    InitConsole();
    codes.push_back(NextKeyCode());
    // Goes into the buffer between the 0 and its scan code, so the flush has a key to drop. The
    // scripted z is still to come and is read last.
    StoreKey(KeyWord('q', 0));
    Flush();
    codes.push_back(NextKeyCode());
    codes.push_back(NextKeyCode());
  });
  EXPECT_EQ(codes, (std::vector<int>{0, 72, 'z'})) << "the flush drops q but keeps the scan code";
}

TEST(CtrlBreak, EndsTheProgramAtTheNextKeyReadWith255) {
  StartHeadless();
  ScriptKey('a');
  ScriptCtrlBreak();
  bool waitingSeen = false;
  int keysRead = 0;
  const HeadlessResult result = RunHeadless([&] {
    InitConsole();
    Registers at;
    at.set_ah(0x02);
    at.dx = 0x0305;  // row 3, column 5 (0-based)
    Intr(0x10, at);
    NextKeyCode();
    ++keysRead;
    StoreCtrlBreak();
    EXPECT_TRUE(CtrlBreakNoted());
    waitingSeen = KeyWaiting();  // the empty word waits, and the test does not act on it
    NextKeyCode();
    ++keysRead;
  });
  EXPECT_TRUE(waitingSeen);
  EXPECT_EQ(keysRead, 1);
  EXPECT_EQ(result.exitCode, 255);
  // The cursor stood at column 5, row 3 counted from 0; ScreenChar takes column and row counted
  // from 1, hence 6 and 4.
  EXPECT_EQ(ScreenChar(6, 4), '^');
  EXPECT_EQ(ScreenChar(7, 4), 'C');
  EXPECT_EQ(CurrentVideoCursor().row, 4) << "a line end follows the ^C";
  EXPECT_EQ(CurrentVideoCursor().column, 0);
  EXPECT_EQ(StoredKeyCount(), 0);
  EXPECT_TRUE(result.released);
}

TEST(CtrlBreak, NotedDuringABlockingReadEndsThatRead) {
  StartHeadless();
  ScriptCtrlBreak();
  const HeadlessResult result = RunHeadless([] {
    InitConsole();
    NextKeyCode();
    ADD_FAILURE() << "the read must not return";
  });
  EXPECT_EQ(result.exitCode, 255);
}

TEST(TerminationSignal, KeyReadsNoLongerWaitAndTheCodeIs128PlusTheSignal) {
  for (int signal : {SIGTERM, SIGHUP}) {
    StartHeadless();
    ScriptSignal(signal);
    bool waited = false;
    const HeadlessResult result = RunHeadless([&] {
      InitConsole();
      NextKeyCode();  // the signal arrives here and ends it
      waited = true;
    });
    EXPECT_FALSE(waited);
    // SIGTERM is 15 and gives 143; SIGHUP is 1 and gives 129.
    EXPECT_EQ(result.exitCode, 128 + signal);

    // After a flush empties the buffer, the read still does not wait.
    StartHeadless();
    const HeadlessResult flushed = RunHeadless([&] {
      InitConsole();
      StoreTerminationSignal(signal);
      EXPECT_TRUE(KeyWaiting());
      Flush();
      NextKeyCode();
    });
    // Nothing was scripted, so a read that waited would have run the script out.
    EXPECT_FALSE(flushed.scriptRanOut);
    EXPECT_EQ(flushed.exitCode, 128 + signal);
  }
}

TEST(WaitMilliseconds, SleepsTheCountAndZeroNotAtAll) {
  StartHeadless();
  InitConsole();
  WaitMilliseconds(0);
  WaitMilliseconds(10);
  WaitMilliseconds(200);
  EXPECT_EQ(HeadlessSleeps(), (std::vector<unsigned>{10, 200}));
  EXPECT_EQ(HeadlessClock(), 210u);
}

TEST(Tone, ProgramsTimerChannelTwoAndTheGate) {
  StartHeadless();
  InitConsole();
  // The timer's divisor has 16 bits: 1193181 / 18 is 66287, which does not fit, while 19 Hz gives
  // 62799, which does.
  ToneOn(18);
  EXPECT_EQ(SpeakerFrequency(), 0u) << "18 Hz or less changes nothing";
  ToneOn(1000);
  // The division drops the fraction: 1193181 / 1000 gives 1193, and 1193181 / 50 further down
  // gives 23863.
  EXPECT_EQ(SpeakerDivisor(), 1193);
  // Bit 0 of port 61h is the gate of timer channel 2 and bit 1 lets its output reach the speaker;
  // a tone needs both.
  EXPECT_EQ(PortIn(0x61) & 0x03, 0x03);
  EXPECT_EQ(SpeakerFrequency(), 1193181u / 1193);
  ToneOn(50);
  EXPECT_EQ(SpeakerDivisor(), 23863);
  ToneOff();
  EXPECT_EQ(PortIn(0x61) & 0x03, 0);
  EXPECT_EQ(SpeakerFrequency(), 0u);
  // The refused 18 Hz leaves no entry, and switching off is recorded as 0.
  EXPECT_EQ(HeadlessTones(), (std::vector<unsigned>{1000, 50, 0}));
}

TEST(KeyboardBuffer, HoldsFifteenKeysAndTheFlushEmptiesIt) {
  StartHeadless();
  InitConsole();
  // Five more than fit: the surplus must be dropped without disturbing the count.
  for (int i = 0; i < 20; ++i) StoreKey(KeyWord(static_cast<std::uint8_t>('a' + i), 0));
  EXPECT_EQ(StoredKeyCount(), KeyboardBufferCapacity);
  Flush();
  EXPECT_EQ(StoredKeyCount(), 0);
  EXPECT_FALSE(KeyWaiting());
}

}  // namespace
