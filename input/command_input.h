// The one reader of command codes: keys, mouse movement and mouse buttons
// merged into a stream of bytes. Ordinary keys come as their CP437 code,
// extended keys as a code made from the scan code, and the mouse, used
// only as a direction and button device, as the codes 128 to 133.
#pragma once

#include <cstdint>

constexpr std::uint8_t MouseMovedUp = 128;
constexpr std::uint8_t MouseMovedDown = 129;
constexpr std::uint8_t MouseMovedLeft = 130;
constexpr std::uint8_t MouseMovedRight = 131;
constexpr std::uint8_t MouseRightButton = 132;
constexpr std::uint8_t MouseLeftButton = 133;

// Where the left button went down for the last MouseLeftButton code, as
// the driver reports the press: the cell (1-based) the user clicked on.
extern std::uint8_t LeftClickColumn;
extern std::uint8_t LeftClickRow;

// Module state, set by InitInput and kept for the whole run.
extern bool MousePresent;
// Columns the mouse may stray either side of the centre without a code.
extern std::int16_t MouseSlack;
// When set, every key read is followed by a short click of the speaker.
extern bool KeyClickOn;
// Called once in every polling pass of the reader, when set.
extern void (*IdleHook)();
// Called with the code once before the reader returns, when set; may change it.
extern void (*KeyHook)(std::uint8_t& code);

// Probes for the mouse and clears the hooks and the click.
void InitInput();
// True when the INT 33h vector is set and the driver answers its reset.
bool ProbeMouse();
// Waits until there is a command code and returns it; never 0.
std::uint8_t ReadCommandKey();

// The mouse driver's calls, in text cells (1-based).
void PlaceMouse(std::uint8_t column, std::uint8_t row);
// buttons: 0 none, 1 left only, 2 right only, 3 both.
void ReadMouse(std::uint8_t& buttons, std::uint8_t& column, std::uint8_t& row);
// button: 0 left, 1 right. Whether it was pressed since the last such
// query; the driver empties that button's count with every query.
bool MousePressesPending(std::uint16_t button);
// The same query, with the cell where that button was last pressed.
bool MousePressesPendingAt(std::uint16_t button, std::uint8_t& column, std::uint8_t& row);
void KeyClick();
