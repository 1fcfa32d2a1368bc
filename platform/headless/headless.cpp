/*
 * Stands in for the terminal: a table of host functions answers the machine's calls from
 * file-level state, which the Script functions fill and the accessors read back. StartHeadless
 * must come first, as it empties that state, installs the table and powers the machine on; script
 * events and hooks are set after it. RunHeadless then runs the program, whose blocking waits for
 * input each take one event from the queue. The screen functions read the adapter's displayed
 * buffer at the moment they are called.
 */
#include "platform/headless/headless.h"

#include <deque>

#include "platform/pc/host.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/mouse_driver.h"
#include "platform/base/types.h"
#include "platform/pc/video_adapter.h"

namespace {

// Thrown where the system waits for input that the script does not have,
// so that the run ends there instead of hanging.
struct ScriptRanOut {};

std::deque<std::function<void()>> Script;
std::function<void()> KeyPollHook;
std::function<void(unsigned)> SleepHook;
std::function<void()> DiskWaitHook;
// Total begun since StartHeadless; DiskWaitsOpen also falls again as waits end, so it is back at 0
// when each start had its end.
int DiskWaits = 0;
int DiskWaitsOpen = 0;
std::uint64_t Clock = 0;
std::vector<unsigned> Sleeps;
std::vector<unsigned> Tones;
int Presents = 0;
bool Released = false;
std::string Console;
std::string Errors;

// The event leaves the queue before it runs, so an action may add events, ask ScriptEventsLeft
// without counting itself, or throw without being delivered again.
void DeliverNextEvent() {
  if (Script.empty()) throw ScriptRanOut{};
  const std::function<void()> event = std::move(Script.front());
  Script.pop_front();
  event();
}

void HeadlessPresent() { ++Presents; }

// A wait of 0 is a mere poll and takes nothing from the script. Any other value delivers one event
// at once, and the clock stays where it is.
void HeadlessGatherInput(int wait_ms) {
  if (wait_ms == 0) {
    if (KeyPollHook) KeyPollHook();
    return;
  }
  DeliverNextEvent();
}

void HeadlessSleep(unsigned ms) {
  // The hook still sees the clock and the list of sleeps without this wait.
  if (SleepHook) SleepHook(ms);
  Sleeps.push_back(ms);
  Clock += ms;
}

std::uint64_t HeadlessMilliseconds() { return Clock; }
void HeadlessRelease() { Released = true; }
void HeadlessWriteConsole(std::string_view text) { Console.append(text); }
void HeadlessTone(unsigned hz) { Tones.push_back(hz); }
void HeadlessWriteError(std::string_view text) { Errors.append(text); }

void HeadlessDiskWait(bool starts) {
  if (!starts) {
    --DiskWaitsOpen;
    return;
  }
  // Counted before the hook runs, so a hook that asks HeadlessDiskWaitsOpen finds this wait among
  // the open ones.
  ++DiskWaits;
  ++DiskWaitsOpen;
  if (DiskWaitHook) DiskWaitHook();
}

// Entries go by position. The console and error writers have the same signature, so swapping them
// would still compile.
const HostInterface HeadlessHost = {HeadlessPresent,      HeadlessGatherInput,
                                    HeadlessSleep,        HeadlessMilliseconds,
                                    HeadlessRelease,      HeadlessWriteConsole,
                                    HeadlessTone,         HeadlessWriteError,
                                    HeadlessDiskWait};

// Two bytes per cell, character then attribute. With 80 columns, column 3 of row 2 gives (80 + 2)
// * 2 = 164. Both arguments start at 1, and nothing here checks their range.
std::size_t CellIndex(int column, int row) {
  return static_cast<std::size_t>(((row - 1) * TextColumns + (column - 1)) * 2);
}

}  // namespace

void StartHeadless(const MachineSetup& setup) {
  Script.clear();
  KeyPollHook = nullptr;
  SleepHook = nullptr;
  DiskWaitHook = nullptr;
  DiskWaits = 0;
  DiskWaitsOpen = 0;
  Clock = 0;
  Sleeps.clear();
  Tones.clear();
  Presents = 0;
  Released = false;
  Console.clear();
  Errors.clear();
  // Installed after the records are emptied and before power-on, so a host call made during
  // power-on is recorded here and kept.
  InstallHost(&HeadlessHost);
  PowerOnMachine(setup);
}

void ScriptKeyWord(std::uint16_t word) {
  Script.push_back([word] { StoreKey(word); });
}

void ScriptKey(std::uint8_t character) { ScriptKeyWord(KeyWord(character, 0)); }
void ScriptExtendedKey(std::uint8_t scan) { ScriptKeyWord(KeyWord(0, scan)); }

void ScriptText(std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // DecodeUtf8 moves pos on. A character without a positive CP437 code is left out and uses up
    // no wait.
    const int code = Cp437FromUnicode(DecodeUtf8(utf8, pos));
    if (code > 0) ScriptKey(static_cast<std::uint8_t>(code));
  }
}

void ScriptTypeAhead(std::initializer_list<std::uint16_t> words) {
  // The event outlives the caller's braced list, so it needs a copy of the words.
  std::vector<std::uint16_t> keys(words);
  Script.push_back([keys] {
    for (std::uint16_t word : keys) StoreKey(word);
  });
}

void ScriptCtrlBreak() { Script.push_back([] { StoreCtrlBreak(); }); }
void ScriptSignal(int signal) { Script.push_back([signal] { StoreTerminationSignal(signal); }); }

void ScriptMouseMove(int columns, int rows) {
  Script.push_back(
      [columns, rows] { MoveMouseBy(columns * MousePixelsPerCell, rows * MousePixelsPerCell); });
}

void ScriptMousePress(int button) { Script.push_back([button] { PressMouseButton(button); }); }
void ScriptMouseRelease(int button) { Script.push_back([button] { ReleaseMouseButton(button); }); }

void ScriptMouseClick(int button) {
  Script.push_back([button] {
    PressMouseButton(button);
    ReleaseMouseButton(button);
  });
}

void ScriptMouseClickAt(int button, int column, int row) {
  Script.push_back([button, column, row] {
    // Cells count from 1 and pixels from 0: column 1 is pixel 0, column 11 is 10 *
    // MousePixelsPerCell.
    PressMouseButtonAt(button, (column - 1) * MousePixelsPerCell, (row - 1) * MousePixelsPerCell);
    ReleaseMouseButton(button);
  });
}

void ScriptAction(std::function<void()> action) { Script.push_back(std::move(action)); }
int ScriptEventsLeft() { return static_cast<int>(Script.size()); }
void SetKeyPollHook(std::function<void()> hook) { KeyPollHook = std::move(hook); }
void SetSleepHook(std::function<void(unsigned)> hook) { SleepHook = std::move(hook); }
void SetDiskWaitHook(std::function<void()> hook) { DiskWaitHook = std::move(hook); }

// A program that simply returns leaves exitCode at -1 with scriptRanOut false; exceptions other
// than these two pass through to the caller. The texts and the released flag cover everything
// since StartHeadless, so a second run without it includes the first one's output.
HeadlessResult RunHeadless(const std::function<void()>& program) {
  HeadlessResult result;
  try {
    program();
  } catch (const ProgramExit& exit) {
    result.exitCode = exit.code;
  } catch (const ScriptRanOut&) {
    // The machine is switched off here: whatever the program left open
    // stays as it is, for the test to look at or to forget.
    result.scriptRanOut = true;
  }
  result.released = Released;
  result.console = Console;
  result.errors = Errors;
  return result;
}

std::uint8_t ScreenChar(int column, int row) { return DisplayedTextBuffer()[CellIndex(column, row)]; }

std::uint8_t ScreenAttr(int column, int row) {
  return DisplayedTextBuffer()[CellIndex(column, row) + 1];
}

std::string ScreenRowText(int row) {
  std::string text;
  for (int column = 1; column <= TextColumns; ++column)
    AppendUtf8(Cp437Glyphs[ScreenChar(column, row)], text);
  return text;
}

std::string ScreenDump() {
  std::string dump;
  for (int row = 1; row <= TextRows; ++row) {
    dump += ScreenRowText(row);
    dump += '\n';
  }
  return dump;
}

std::string AttributeDump() {
  static const char* const Colours[16] = {
      "black",      "blue",        "green",       "cyan",      "red",           "magenta",
      "brown",      "light grey",  "dark grey",   "light blue", "light green", "light cyan",
      "light red",  "light magenta", "yellow",    "white"};
  static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static const char Hex[] = "0123456789ABCDEF";
  // Indexed by attribute; '\0' marks one not met yet.
  std::string letterOf(256, '\0');
  std::vector<std::uint8_t> order;
  std::string dump;
  for (int row = 1; row <= TextRows; ++row) {
    for (int column = 1; column <= TextColumns; ++column) {
      const std::uint8_t attribute = ScreenAttr(column, row);
      if (letterOf[attribute] == '\0') {
        // More than 62 kinds on one screen never happens on this system's
        // screens; should it, they share '?'.
        letterOf[attribute] = order.size() < sizeof Letters - 1 ? Letters[order.size()] : '?';
        // Added after its letter is chosen, so the size before the push is the letter's index: the
        // first attribute gets 'A', the second 'B'.
        order.push_back(attribute);
      }
      dump += letterOf[attribute];
    }
    dump += '\n';
  }
  for (const std::uint8_t attribute : order) {
    dump += letterOf[attribute];
    dump += ' ';
    dump += Hex[attribute >> 4];
    dump += Hex[attribute & 0x0F];
    dump += ' ';
    dump += Colours[attribute & 0x0F];
    dump += " on ";
    // Three bits of background, as bit 7 is the blink: 0x9F reads "9F white on blue, blinking".
    dump += Colours[(attribute >> 4) & 0x07];
    if (attribute & 0x80) dump += ", blinking";
    dump += '\n';
  }
  return dump;
}

std::vector<std::uint8_t> ScreenBytes() {
  const std::uint8_t* buffer = DisplayedTextBuffer();
  return std::vector<std::uint8_t>(buffer, buffer + TextBufferBytes);
}

std::uint64_t HeadlessClock() { return Clock; }
// Refers to the live list, which grows with later waits and is emptied by StartHeadless; copy it
// to compare two runs.
const std::vector<unsigned>& HeadlessSleeps() { return Sleeps; }
int HeadlessPresentCount() { return Presents; }
int HeadlessDiskWaitCount() { return DiskWaits; }
int HeadlessDiskWaitsOpen() { return DiskWaitsOpen; }
const std::vector<unsigned>& HeadlessTones() { return Tones; }
