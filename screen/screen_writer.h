// The direct screen writer: characters and attributes stored straight into
// the adapter's text buffer, cell by cell, at 1-based columns and rows.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

// Set once by InitScreenWriter.
extern std::uint16_t ScreenSegment;  // B000h monochrome, B800h colour
extern std::uint16_t WriteSegment;   // where every write goes: ScreenSegment
extern std::uint16_t WriteOffset;    // added to every cell address: 0
extern std::uint8_t SnowCheck;       // 1: every store waits for a retrace
extern std::uint16_t GrowthDelay;    // ms between the growth steps of a box

void InitScreenWriter();
void ProbeVideo();
std::uint8_t CurrentVideoMode();
bool EgaVgaPresent();
bool ColourScreen();

TextAttr ColourAttr(std::uint8_t foreground, std::uint8_t background);

struct CellLocation {
  std::uint16_t segment;
  std::uint16_t offset;
};
CellLocation CellAddress(std::uint8_t column, std::uint8_t row);

void PutText(std::uint8_t column, std::uint8_t row, TextAttr attribute, const ScreenText& text);
void PutTextAt(std::uint8_t column, std::uint8_t row, std::uint8_t foreground,
               std::uint8_t background, const ScreenText& text);
void PutTextCentred(std::uint8_t row, std::uint8_t foreground, std::uint8_t background,
                    const ScreenText& text);
void PutChars(std::uint8_t column, std::uint8_t row, const ScreenText& text);
void PaintAttr(std::uint8_t column, std::uint8_t row, TextAttr attribute, std::uint16_t count);
void PaintBlock(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
                std::uint8_t foreground, std::uint8_t background);
// At most the first 80 characters of text: one line of the screen, as
// PutTextAt, PutTextCentred and the menus take it.
ScreenText FirstEighty(ScreenText text);
// count copies of character; only the low 8 bits of count are used.
ScreenText CharRun(int count, std::uint8_t character);
void BlankArea(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
               std::uint8_t foreground, std::uint8_t background);

// The single stores and loads, synchronised with the retrace while
// SnowCheck is 1; the window kit saves and restores through them too.
void StoreCellWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t word);
void StoreCellByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
std::uint16_t LoadCellWord(std::uint16_t segment, std::uint16_t offset);
