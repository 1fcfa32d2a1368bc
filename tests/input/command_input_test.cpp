#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "input/command_input.h"
#include "platform/dos/console.h"
#include "platform/headless/headless.h"
#include "platform/dos/interrupts.h"
#include "platform/pc/interrupt_vectors.h"
#include "platform/pc/host.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/registers.h"

namespace {

using Codes = std::vector<int>;

void StartMachine(MouseSetup mouse) {
  StartHeadless(MachineSetup{VideoAdapter::ColourVga, 0xFF, mouse});
}

// A wait at which nothing happens: the mouse stays where it is.
void ScriptNothing() {
  ScriptAction([] {});
}

// Starts the console and the reader, then reads command codes until the
// script has nothing more for the reader's next wait.
Codes ReadUntilScriptEnds(HeadlessResult* result = nullptr) {
  Codes codes;
  const HeadlessResult run = RunHeadless([&] {
    InitConsole();
    InitInput();
    for (int i = 0; i < 300; ++i) codes.push_back(ReadCommandKey());
  });
  EXPECT_TRUE(run.scriptRanOut) << "the reader returned without waiting";
  if (result != nullptr) *result = run;
  return codes;
}

// The press count that INT 33h function 5 reports (and empties) now.
int PressCount(int button) {
  Registers regs;
  regs.ax = 0x0005;
  regs.bx = static_cast<std::uint16_t>(button);
  Intr(0x33, regs);
  return regs.bx;
}

int MouseCalls = 0;
void CountMouseCall() { ++MouseCalls; }

TEST(ReadCommandKey, MapsOrIgnoresEveryExtendedScanCode) {
  // The standard keyboard's extended keys and the codes they become; every
  // scan code outside these ranges is ignored.
  struct Range {
    int firstScan, lastScan, firstCode;
  };
  const Range mapped[] = {
      {15, 15, 143},    // Shift+Tab
      {16, 25, 144},    // Alt+Q..P
      {30, 38, 158},    // Alt+A..L
      {44, 50, 172},    // Alt+Z..M
      {59, 68, 187},    // F1..F10
      {71, 73, 199},    // Home, Up, PgUp
      {75, 75, 203},    // Left
      {77, 77, 205},    // Right
      {79, 83, 207},    // End, Down, PgDn, Ins, Del
      {84, 93, 212},    // Shift+F1..F10
      {94, 103, 222},   // Ctrl+F1..F10
      {104, 113, 232},  // Alt+F1..F10
      {114, 119, 242},  // Ctrl+PrtSc, Ctrl+Left, Ctrl+Right, Ctrl+End, Ctrl+PgDn, Ctrl+Home
      {120, 127, 248},  // Alt+1..8
      {128, 131, 134},  // Alt+9, Alt+0, Alt+-, Alt+=
      {132, 132, 138},  // Ctrl+PgUp
      {133, 136, 139},  // F11, F12, Shift+F11, Shift+F12
      {137, 140, 143},  // Ctrl+F11, Ctrl+F12, Alt+F11, Alt+F12
  };
  int mappedCount = 0;
  for (int scan = 0; scan <= 255; ++scan) {
    int expected = 0;
    for (const Range& r : mapped)
      if (scan >= r.firstScan && scan <= r.lastScan) expected = r.firstCode + scan - r.firstScan;
    if (expected != 0) ++mappedCount;

    StartMachine(MouseSetup::NoDriver);
    ScriptExtendedKey(static_cast<std::uint8_t>(scan));
    ScriptKey('x');
    const Codes codes = ReadUntilScriptEnds();
    // An ignored key gives nothing: the reader goes on to the next key.
    EXPECT_EQ(codes, (expected != 0 ? Codes{expected, 'x'} : Codes{'x'})) << "scan code " << scan;
  }
  EXPECT_EQ(mappedCount, 1 + 10 + 9 + 7 + 10 + 3 + 1 + 1 + 49 + 13);
}

TEST(ReadCommandKey, ReturnsOrdinaryKeysAsTheyAre) {
  // Characters from 128 on come through unchanged, so ü and ä read like a
  // mouse moved down and the right button.
  const Codes typed = {'a', 'Z', 13, 27, 9, 32, 129, 132, 133, 255, 1};
  for (MouseSetup mouse : {MouseSetup::NoDriver, MouseSetup::Driver}) {
    StartMachine(mouse);
    for (int c : typed) ScriptKey(static_cast<std::uint8_t>(c));
    EXPECT_EQ(ReadUntilScriptEnds(), typed);
  }
}

TEST(ReadCommandKey, GivesTheKeptScanCodeOfAnExtendedKeyReadOnce) {
  for (MouseSetup mouse : {MouseSetup::NoDriver, MouseSetup::Driver}) {
    StartMachine(mouse);
    ScriptExtendedKey(80);  // Down
    ScriptNothing();        // the mouse poll of the reader's call
    int first = -1, next = -1;
    RunHeadless([&] {
      InitConsole();
      InitInput();
      first = NextKeyCode();
      next = ReadCommandKey();
    });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(next, 80) << "the scan code comes as the letter P";
  }
}

TEST(ReadCommandKey, NeedsTwoCellsOfMovementFromTheCentre) {
  struct Case {
    int columns, rows, expected;
  };
  const Case cases[] = {
      // one cell: no code
      {0, -1, 'k'}, {0, 1, 'k'}, {-1, 0, 'k'}, {1, 0, 'k'}, {1, 1, 'k'}, {-1, -1, 'k'},
      // two cells
      {0, -2, 128}, {0, 2, 129}, {-2, 0, 130}, {2, 0, 131},
      // to the screen's edges
      {0, -12, 128}, {0, 11, 129}, {-39, 0, 130}, {39, 0, 131},
      // rows are tested first
      {3, 2, 129}, {-3, -2, 128}, {-3, 1, 130}, {5, -1, 131},
  };
  for (const Case& c : cases) {
    StartMachine(MouseSetup::Driver);
    ScriptMouseMove(c.columns, c.rows);
    ScriptKey('k');
    const Codes codes = ReadUntilScriptEnds();
    const Codes expected = c.expected == 'k' ? Codes{'k'} : Codes{c.expected, 'k'};
    EXPECT_EQ(codes, expected) << c.columns << "," << c.rows;
  }
}

TEST(ReadCommandKey, PutsTheMouseBackOnTheCentreAtEveryCall) {
  StartMachine(MouseSetup::Driver);
  ScriptMouseMove(0, 2);
  ScriptMouseMove(0, -2);  // from the centre again: two rows up
  ScriptMouseMove(-2, 0);
  ScriptMouseMove(2, 0);
  EXPECT_EQ(ReadUntilScriptEnds(), (Codes{129, 128, 130, 131}));
}

TEST(ReadCommandKey, ReturnsTheMovementAndLeavesAKeyOfTheSamePassWaiting) {
  StartMachine(MouseSetup::Driver);
  ScriptAction([] {
    MoveMouseBy(0, 2 * MousePixelsPerCell);
    StoreKey(KeyWord('k', 0x25));
  });
  ScriptNothing();
  EXPECT_EQ(ReadUntilScriptEnds(), (Codes{MouseMovedDown, 'k'}));
}

TEST(ReadCommandKey, RepeatsAHeldButtonEvery200Milliseconds) {
  struct Case {
    int button, code;
  };
  for (const Case c : {Case{0, MouseLeftButton}, Case{1, MouseRightButton}}) {
    StartMachine(MouseSetup::Driver);
    ScriptMousePress(c.button);
    // Held through three calls: the button goes up in the third wait.
    int waits = 0;
    SetSleepHook([&](unsigned) {
      if (++waits == 3) ReleaseMouseButton(c.button);
    });
    EXPECT_EQ(ReadUntilScriptEnds(), (Codes{c.code, c.code, c.code})) << c.button;
    EXPECT_EQ(HeadlessSleeps(), (std::vector<unsigned>{200, 200, 200})) << c.button;
  }
}

TEST(ReadCommandKey, GivesAClickOnceAndBothButtonsNothing) {
  StartMachine(MouseSetup::Driver);
  ScriptMouseClick(0);
  ScriptNothing();
  ScriptKey('k');
  EXPECT_EQ(ReadUntilScriptEnds(), (Codes{MouseLeftButton, 'k'}));

  StartMachine(MouseSetup::Driver);
  ScriptAction([] {
    PressMouseButton(0);
    PressMouseButton(1);
  });
  ScriptNothing();
  ScriptNothing();
  ScriptKey('k');
  EXPECT_EQ(ReadUntilScriptEnds(), Codes{'k'});
  EXPECT_TRUE(HeadlessSleeps().empty());
}

TEST(ReadCommandKey, PrefersMovementToAHeldButtonButEmptiesItsPressCount) {
  for (int button : {0, 1}) {
    StartMachine(MouseSetup::Driver);
    ScriptAction([button] {
      PressMouseButton(button);
      MoveMouseBy(0, -2 * MousePixelsPerCell);
    });
    int code = -1, pressesLeft = -1;
    RunHeadless([&] {
      InitConsole();
      InitInput();
      code = ReadCommandKey();
      pressesLeft = PressCount(button);
    });
    EXPECT_EQ(code, MouseMovedUp) << button;
    EXPECT_EQ(pressesLeft, 0) << button;
    EXPECT_EQ(HeadlessSleeps(), std::vector<unsigned>{200}) << button;
  }
}

TEST(ReadCommandKey, WorksFromTheKeyboardAloneWithoutADriver) {
  struct Case {
    MouseSetup mouse;
    int callsAtStart;  // the driver reset of the probe
  };
  for (const Case c : {Case{MouseSetup::NoDriver, 0}, Case{MouseSetup::BareReturn, 1}}) {
    StartMachine(c.mouse);
    MouseCalls = 0;
    ScriptMouseMove(0, 5);
    ScriptMouseClick(0);
    ScriptKey('k');
    ScriptExtendedKey(72);
    bool present = true;
    int callsAfterInit = -1;
    Codes codes;
    RunHeadless([&] {
      InitConsole();
      // Stands in for whatever the vector leads to, and counts the calls.
      SetInterruptHandler(0x33, CountMouseCall);
      InitInput();
      present = MousePresent;
      callsAfterInit = MouseCalls;
      for (;;) codes.push_back(ReadCommandKey());
    });
    EXPECT_FALSE(present);
    EXPECT_EQ(callsAfterInit, c.callsAtStart);
    EXPECT_EQ(MouseCalls, c.callsAtStart) << "the reader called the mouse driver";
    EXPECT_EQ(codes, (Codes{'k', 200}));
  }
}

TEST(InitInput, FindsAnInstalledDriver) {
  StartMachine(MouseSetup::Driver);
  MousePresent = false;
  MouseSlack = 7;
  RunHeadless([] {
    InitConsole();
    InitInput();
  });
  EXPECT_TRUE(MousePresent);
  EXPECT_EQ(MouseSlack, 1);
}

TEST(PlaceMouse, PutsTheMouseOnACellThatReadsBackAsThatCell) {
  StartMachine(MouseSetup::Driver);
  struct Cell {
    int column, row;
  };
  for (const Cell cell : {Cell{40, 13}, Cell{1, 1}, Cell{80, 25}, Cell{17, 4}}) {
    std::uint8_t buttons = 9, column = 0, row = 0;
    ScriptNothing();
    RunHeadless([&] {
      PlaceMouse(static_cast<std::uint8_t>(cell.column), static_cast<std::uint8_t>(cell.row));
      ReadMouse(buttons, column, row);
    });
    EXPECT_EQ(MouseX(), cell.column * 8 - 1);
    EXPECT_EQ(MouseY(), cell.row * 8 - 1);
    EXPECT_EQ(column, cell.column);
    EXPECT_EQ(row, cell.row);
    EXPECT_EQ(buttons, 0);
  }
}

TEST(ReadCommandKey, ClicksAfterEachKeyReadWhenAsked) {
  StartMachine(MouseSetup::NoDriver);
  ScriptKey('a');
  ScriptExtendedKey(1);   // ignored, clicked all the same
  ScriptExtendedKey(72);  // one click: the scan code's read is not a key read
  Codes codes;
  RunHeadless([&] {
    InitConsole();
    InitInput();
    KeyClickOn = true;
    for (;;) codes.push_back(ReadCommandKey());
  });
  EXPECT_EQ(codes, (Codes{'a', 200}));
  // One 5 ms click per key read, a 50 Hz tone switched off again each time.
  EXPECT_EQ(HeadlessSleeps(), (std::vector<unsigned>{5, 5, 5}));
  const std::vector<unsigned>& tones = HeadlessTones();
  ASSERT_FALSE(tones.empty());
  for (unsigned hz : tones) EXPECT_TRUE(hz == 50 || hz == 0) << hz;
  EXPECT_EQ(tones.back(), 0u);

  // Off after the start-up step: no tone at all.
  StartMachine(MouseSetup::NoDriver);
  ScriptKey('a');
  KeyClickOn = true;
  ReadUntilScriptEnds();
  EXPECT_TRUE(HeadlessTones().empty());
}

int IdlePasses = 0;
void CountIdlePass() {
  // The third pass finds a key: an idle hook is the only thing that can
  // type one without a mouse poll to deliver it.
  if (++IdlePasses == 3) StoreKey(KeyWord('i', 0x17));
}
void CountPass() { ++IdlePasses; }
void ChangeCode(std::uint8_t& code) { code = static_cast<std::uint8_t>(code + 1); }

TEST(ReadCommandKey, CallsTheIdleHookEveryPassAndTheKeyHookOnceBeforeReturning) {
  StartMachine(MouseSetup::NoDriver);
  IdlePasses = 0;
  int code = -1;
  RunHeadless([&] {
    InitConsole();
    InitInput();
    IdleHook = CountIdlePass;
    KeyHook = ChangeCode;
    code = ReadCommandKey();
  });
  EXPECT_EQ(IdlePasses, 3);
  EXPECT_EQ(code, 'j');

  // With a mouse, one pass per poll: the first one looks without waiting,
  // each later one waits for what the user does: two quiet waits, then the
  // movement.
  StartMachine(MouseSetup::Driver);
  IdlePasses = 0;
  ScriptNothing();
  ScriptNothing();
  ScriptMouseMove(0, 3);
  int passes = -1;
  RunHeadless([&] {
    InitConsole();
    InitInput();
    IdleHook = CountPass;
    KeyHook = ChangeCode;
    code = ReadCommandKey();
    passes = IdlePasses;
  });
  EXPECT_EQ(code, MouseMovedDown + 1);
  EXPECT_EQ(passes, 4);

  // The start-up step takes both hooks away again.
  RunHeadless([] { InitInput(); });
  EXPECT_EQ(IdleHook, nullptr);
  EXPECT_EQ(KeyHook, nullptr);
}

// A host that records how the machine asks it for input, with a clock that
// moves on by every sleep and every rest the machine asks for. A wait
// without end gets the next action of the queue; with none left the run
// ends there.
struct NoMoreInput {};
// Thrown when the machine asks for input over and over without waiting:
// the reader spins.
struct Spinning {};
std::vector<int> GatherWaits;
std::deque<std::function<void()>> WaitActions;
std::uint64_t RecordedClock = 0;

void RecordPresent() {}
void RecordGather(int wait_ms) {
  GatherWaits.push_back(wait_ms);
  if (GatherWaits.size() > 10000) throw Spinning{};
  if (wait_ms > 0) RecordedClock += static_cast<std::uint64_t>(wait_ms);
  if (wait_ms < 0) {
    if (WaitActions.empty()) throw NoMoreInput{};
    const std::function<void()> action = std::move(WaitActions.front());
    WaitActions.pop_front();
    action();
  }
}
void RecordSleep(unsigned ms) { RecordedClock += ms; }
std::uint64_t RecordedMilliseconds() { return RecordedClock; }
void RecordRelease() {}
void RecordConsole(std::string_view) {}
void RecordTone(unsigned) {}
const HostInterface RecordingHost = {RecordPresent, RecordGather,  RecordSleep, RecordedMilliseconds,
                                     RecordRelease, RecordConsole, RecordTone,  RecordConsole};

void StartRecording() {
  StartMachine(MouseSetup::Driver);
  InstallHost(&RecordingHost);
  GatherWaits.clear();
  WaitActions.clear();
  RecordedClock = 0;
}

// Runs body (the console and the input started first) on the recording
// host; a wait with nothing left to give fails the test with noMoreInput,
// a reader that spins fails it too.
void RunRecorded(const std::function<void()>& body, const char* noMoreInput) {
  try {
    InitConsole();
    InitInput();
    body();
  } catch (const NoMoreInput&) {
    ADD_FAILURE() << noMoreInput;
  } catch (const Spinning&) {
    ADD_FAILURE() << "the reader asked for input 10000 times without waiting for it";
  }
  InstallHost(nullptr);
}

// While a menu waits with no button held, the reader blocks in the host
// until something arrives: one wait per thing the user does, none with a
// timeout (a rest of a few milliseconds would wake the program many times
// a second for nothing).
TEST(ReadCommandKey, AWaitingReaderBlocksUntilInputInsteadOfResting) {
  StartRecording();
  WaitActions.push_back([] {});                                 // a wake-up that brings nothing
  WaitActions.push_back([] { MoveMouseBy(MousePixelsPerCell, 0); });  // within the slack
  WaitActions.push_back([] { StoreKey(KeyWord('k', 0x25)); });
  int code = -1;
  RunRecorded([&] { code = ReadCommandKey(); }, "the reader waited once more than the user acted");
  EXPECT_EQ(code, 'k');
  EXPECT_EQ(std::count(GatherWaits.begin(), GatherWaits.end(), -1), 3);
  EXPECT_EQ(std::count_if(GatherWaits.begin(), GatherWaits.end(), [](int wait) { return wait > 0; }), 0)
      << "rests with a timeout";
  EXPECT_EQ(RecordedClock, 0u);
}

// A held button gives its code again every 200 ms of the clock: the wait
// of the reader and nothing else (no rest of the poll on top).
TEST(ReadCommandKey, AHeldButtonRepeatsEvery200MillisecondsOfTheClock) {
  StartRecording();
  std::vector<std::uint64_t> times;
  RunRecorded(
      [&] {
        PressMouseButton(0);  // after the driver's reset, which lets go of every button
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(ReadCommandKey(), MouseLeftButton);
          times.push_back(RecordedClock);
        }
      },
      "a held button waited for input");
  EXPECT_EQ(times, (std::vector<std::uint64_t>{200, 400, 600}));
  EXPECT_EQ(std::count(GatherWaits.begin(), GatherWaits.end(), 0),
            static_cast<std::ptrdiff_t>(GatherWaits.size()))
      << "every look at the input returns at once while a button is held";
}

// The press of a click that reached the driver before the reader's first
// look (while the screen was drawn, nothing polling) is history: only a
// button still held would count.
TEST(ReadCommandKey, AClickBeforeTheReaderLooksIsGone) {
  StartMachine(MouseSetup::Driver);
  bool clicked = false;
  SetKeyPollHook([&] {
    if (clicked) return;
    clicked = true;
    PressMouseButton(0);
    ReleaseMouseButton(0);
  });
  ScriptKey('k');
  EXPECT_EQ(ReadUntilScriptEnds(), Codes{'k'});
  EXPECT_TRUE(clicked);
}

}  // namespace
