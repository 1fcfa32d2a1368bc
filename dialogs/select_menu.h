// The selection menu: one item out of a short list, drawn straight into the
// text screen, one item per row (vertical) or all on one row (horizontal).
// Items come as one text of space-separated words; a leading "^" asks for
// the vertical layout, "_" shows as a blank, and the capitals A to Z of an
// item are its hot letters.
#pragma once

#include <bitset>
#include <cstdint>

#include "platform/base/types.h"

// Settings, given their values by InitMenuModule and never changed after.
extern std::uint8_t MenuHighlightFore;
extern std::uint8_t MenuHighlightBack;
extern std::uint8_t MenuNormalFore;
extern std::uint8_t MenuNormalBack;
extern std::uint8_t MenuPromptFore;
extern std::uint8_t MenuPromptBack;
// Command codes that end the menu with the highlighted item.
extern std::bitset<256> MenuExitKeys;

// The cursor as SelectMenu found it (after hiding it), put back on return.
struct MenuCursorState {
  std::uint8_t column = 0, row = 0, top = 0, bottom = 0;
};
extern MenuCursorState SavedMenuCursor;

void InitMenuModule();

// Draws the prompt at (column, row) and the items after it, and lets the
// user choose. choice names the item highlighted first (out of range: 1)
// and holds the chosen one on return. With fewer than two items nothing is
// drawn and choice is left alone. Returns with the cursor hidden.
void SelectMenu(std::uint8_t column, std::uint8_t row, ScreenText prompt, ScreenText items,
                std::uint8_t& choice);

// Character j of text (from 1) at column x+j of row y, one cell per write,
// the capitals A to Z with the intensity bit added to attribute.
void PutHotText(std::uint8_t x, std::uint8_t y, TextAttr attribute, const ScreenText& text);
ScreenText UnderscoresToSpaces(ScreenText text);
