// Runs of the whole program on the headless machine against images made by
// the real tools: the keys a user types, what the screen shows at each
// message box, and the image afterwards.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

// A message box as it stood while it waited for its key.
struct SeenMessage {
  std::string text;             // the message line, blanks around it trimmed
  std::uint8_t attribute = 0;   // of the message's first character
  std::string screen;           // the whole screen then
};

// The message lines the tool shows after an operation.
inline constexpr const char* Protected = "Diskette mit Füllbytes geschützt !";
inline constexpr const char* Removed = "Füllbytes wieder entfernt !";
inline constexpr const char* NotProtected = "Keine mit Füllbytes geschützte Diskette !";
inline constexpr const char* Renewed = "Diskette neu mit Füllbytes geschützt !";
inline constexpr const char* NoDisk = "Keine Diskette im Laufwerk !";
inline constexpr const char* AccessError = "Fehler beim Diskettenzugriff !";
inline constexpr const char* Aborted = "Vorgang abgebrochen !";

// Attributes of a message line: white on green, red or magenta.
inline constexpr std::uint8_t Success = 0x2F;
inline constexpr std::uint8_t Failure = 0x4F;
inline constexpr std::uint8_t Abort = 0x5F;

// The keys of the scenarios, as BIOS key words.
constexpr std::uint16_t KeyEnter = 0x1C0D;
constexpr std::uint16_t KeyEsc = 0x011B;
constexpr std::uint16_t KeySpace = 0x3920;
constexpr std::uint16_t KeyUp = 0x4800;
constexpr std::uint16_t KeyDown = 0x5000;

// One step of a scenario's script: a key, a mouse action, or a look at the
// menu or the message box on the screen at that moment (a wait of its own).
struct Step {
  enum Kind { Key, LookAtMenu, LookAtMessage, MouseClick, MouseRows } kind;
  std::uint16_t value;  // the key word, the menu's column, the button, or rows (signed)
};
constexpr Step Key(std::uint16_t word) { return {Step::Key, word}; }
constexpr Step Letter(char c) { return Key(static_cast<std::uint16_t>(c)); }
inline constexpr Step Space = Key(KeySpace);
inline constexpr Step Enter = Key(KeyEnter);
inline constexpr Step Esc = Key(KeyEsc);
inline constexpr Step Up = Key(KeyUp);
inline constexpr Step Down = Key(KeyDown);
inline constexpr Step DriveMenu = {Step::LookAtMenu, 14};
inline constexpr Step OperationMenu = {Step::LookAtMenu, 44};
inline constexpr Step Message = {Step::LookAtMessage, 0};
// The mouse: a click (press and release reach the driver together), and a
// move of two rows down or up, as far as a menu needs to step.
inline constexpr Step Click = {Step::MouseClick, 0};
inline constexpr Step RightClick = {Step::MouseClick, 1};
inline constexpr Step MouseDown = {Step::MouseRows, 2};
inline constexpr Step MouseUp = {Step::MouseRows, static_cast<std::uint16_t>(-2)};

// The machine of the scenarios: a colour screen and a mouse driver, so
// that the whole tool runs with the mouse polled in every menu.
void StartScenarioMachine();
// Whether the system is in the fill's key test now: the fill file is open
// and no message box is up.
bool InFillKeyTest();

// Puts the steps into the script, in order.
void Play(std::initializer_list<Step> steps);
// What the looks saw: the messages, and the highlighted item of each menu.
const std::vector<SeenMessage>& Messages();
const std::vector<int>& HighlightedItems();
void ForgetLooks();

// The units that each write of the fill asked for, in order, as the fill's
// key tests saw UsedUnits grow from startUnits (the empty last write shows
// as 0).
void RecordChunks();
std::vector<int> RecordedChunks(int startUnits);

// The text of row, columns first to last, blanks around it trimmed.
std::string TrimmedText(int row, int first = 1, int last = 80);
// Which item of the menu at the column (14 drive, 44 operation) is
// highlighted: 1 to 3, 0 when none.
int HighlightedItem(int column);
