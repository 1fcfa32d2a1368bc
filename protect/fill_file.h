// The fill file: its name, its path on the chosen drive and its content.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

// The byte 255, then "Zelbor!.$$$": DOS stores the base as byte 255 and
// "ZELBOR!", the extension as "$$$". Byte 255 shows as a blank, so the name
// is hard to type and to delete by accident.
inline constexpr ScreenText FillFileName = Cp437("\u00a0Zelbor!.$$$");
// The content of every record: $F6, the byte the format program fills
// fresh sectors with.
inline constexpr std::uint8_t FillByte = 0xF6;
inline constexpr std::uint16_t FillRecordSize = 512;
// Read-only, hidden and system: what a completed fill file carries.
inline constexpr std::uint8_t FillAttributes = 7;

// DrivePath, a backslash and FillFileName: "A:\" or "B:\" and the name.
ScreenText FillFilePath();
