// The texts of the info screen: the title on the top frame line and one
// text for each of the rows 2 to 24.
#pragma once

#include <array>
#include <cstdint>

#include "platform/base/types.h"

// A text of at most 80 characters in a fixed slot of 81 bytes: the length,
// then 80 character places, the places behind the text zero.
using InfoTextSlot = std::array<std::uint8_t, 81>;

// The system's own texts, in German.
extern const ScreenText InfoTitle;
// Rows 2 to 24, in row order: InfoText[0] is row 2.
extern const std::array<InfoTextSlot, 23> InfoText;

// The title in the language of the screen (ScreenLanguage).
ScreenText InfoTitleInLanguage();
// The text of the row (2 to 24) in the language of the screen, as a
// ScreenText.
ScreenText InfoTextOfRow(int row);
