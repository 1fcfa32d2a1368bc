// The headless front end: the machine without a terminal, for tests and
// benchmarks. Input comes from a script, time from a virtual clock that
// only waits move on, and the text buffer and cursor can be read directly.
//
// The script is a queue of events; one is delivered each time the system
// waits for input (a key read that would block, or a poll of the mouse that
// waits because nothing changed since the last one).
// When the system waits and the script is empty, the run ends there.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/machine.h"

// Powers the machine on and makes the headless host the machine's host.
// The script, the clock and the records of waits start empty.
void StartHeadless(const MachineSetup& setup = {});

// Script events, each delivered at one wait of the system.
void ScriptKeyWord(std::uint16_t word);           // a BIOS key word, scan << 8 | character
void ScriptKey(std::uint8_t character);           // an ordinary key, by CP437 code
void ScriptExtendedKey(std::uint8_t scan);        // character 0 with a scan code
void ScriptText(std::string_view utf8);           // one key per character, one per wait
void ScriptTypeAhead(std::initializer_list<std::uint16_t> words);  // several keys at one wait
void ScriptCtrlBreak();
void ScriptSignal(int signal);                    // SIGTERM, SIGHUP
void ScriptMouseMove(int columns, int rows);      // relative, in cells
void ScriptMousePress(int button);                // 0 left, 1 right
void ScriptMouseRelease(int button);
void ScriptMouseClick(int button);                // press and release at one wait
// A click at a cell of the screen (1-based), as a terminal reports it.
void ScriptMouseClickAt(int button, int column, int row);
void ScriptAction(std::function<void()> action);  // anything, at one wait
int ScriptEventsLeft();

// Called at every check for a waiting key that does not wait (the fill's
// test after each write), so a test can type while the system works.
void SetKeyPollHook(std::function<void()> hook);

// Called at every wait of the system, before the clock moves on, so that a
// test can look at the screen between the steps of an animation.
void SetSleepHook(std::function<void(unsigned ms)> hook);

// Called as each disk call that can take time begins (a wait for the user,
// as a key read is), so that a test can look at the screen the user has
// in front of them while the disk works.
void SetDiskWaitHook(std::function<void()> hook);

struct HeadlessResult {
  int exitCode = -1;           // the program's exit code; -1 when the script ran out
  bool scriptRanOut = false;   // the system waited for input that the script did not have
  bool released = false;       // the program handed the screen back
  std::string console;         // what it wrote for the user after that
  std::string errors;          // what it wrote on the error stream
};

// Runs program (the system's entry, or any part of it) on the machine
// until it ends or waits for input that the script does not have.
HeadlessResult RunHeadless(const std::function<void()>& program);

// The screen as the adapter shows it; columns and rows are 1-based.
std::uint8_t ScreenChar(int column, int row);
std::uint8_t ScreenAttr(int column, int row);
// One row as UTF-8, and all 25 rows joined by line ends.
std::string ScreenRowText(int row);
std::string ScreenDump();
// The attributes as a picture that reads well in a diff beside ScreenDump:
// 25 lines of 80 letters, one per cell, the same letter for the same
// attribute (in the order of first appearance), then a legend line per
// letter ("A 1F white on blue", "blinking" for bit 7).
std::string AttributeDump();
// A copy of all 4000 bytes of the displayed buffer.
std::vector<std::uint8_t> ScreenBytes();

// The virtual clock, and every wait the system made, in order.
std::uint64_t HeadlessClock();
const std::vector<unsigned>& HeadlessSleeps();
int HeadlessPresentCount();
// How many disk calls that can take time began, and how many of them have
// not ended yet.
int HeadlessDiskWaitCount();
int HeadlessDiskWaitsOpen();
// Frequencies the speaker was set to, in order (0 for silence).
const std::vector<unsigned>& HeadlessTones();
