// The message box: a one-line message in a framed box in the middle of the
// screen that waits for a key and then gives back what it covered.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

// Set by every MessageWindow: the screen's centre and the box's extent.
extern std::uint8_t CentreColumn;
extern std::uint8_t CentreRow;
extern std::uint8_t BoxWidth;
extern std::uint8_t BoxLeft;
extern std::uint8_t BoxRight;
extern std::uint8_t ShadeColour;

// Opens the box as a window and draws its close mark, title and text;
// leaves the window open. On a monochrome screen the box is drawn on
// background 0.
void MessageWindow(std::uint8_t fore, std::uint8_t back, std::uint8_t min_width, ScreenText title,
                   ScreenText text);
// Shows text in fore on back under the title "Bitte Taste drücken !" (in
// the screen's language), throws away the keys typed before, waits for a
// new key and closes the box.
void WaitMessage(std::uint8_t fore, std::uint8_t back, ScreenText text);
