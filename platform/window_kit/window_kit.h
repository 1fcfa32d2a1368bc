// The window kit: a stack of at most ten windows over the text screen. A
// window saves the rectangle it covers and the cursor, grows open, and
// gives both back when it is closed (last opened, first closed).
#pragma once

#include <cstdint>

constexpr int MaxWindows = 10;

// Window kit error codes; the kit's errors only set this code.
enum WindowError : std::uint8_t {
  WindowOk = 0,
  WindowTooMany = 1,
  WindowNoneOpen = 2,
  WindowNoMemory = 3,
};

// No window open, the shadow colour 8. The kit's errors never stop the
// program; they only set the code that TakeWindowError gives.
void InitWindowKit();
// style 5 to 9: the frame of style - 5 with a shadow (when x1 > 1).
void OpenWindow(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                std::uint8_t foreground, std::uint8_t background, std::uint8_t style);
void CloseWindow();
int OpenWindowCount();
// The code of the kit's last failure; reading it clears it.
std::uint8_t TakeWindowError();

// The cursor, as the video BIOS keeps it; columns and rows are 1-based.
void HiddenCursor();
void NormalCursor();
void SaveCursorState(std::uint8_t& column, std::uint8_t& row, std::uint8_t& top,
                     std::uint8_t& bottom);
void PlaceCursor(std::uint8_t column, std::uint8_t row);
void SetCursorShape(std::uint8_t top, std::uint8_t bottom);
