/*
 * Finds the display adapter's text buffer and writes characters and colours straight into it.
 * ProbeVideo picks the segment and decides whether accesses must wait for a retrace. The drawing
 * functions turn a column and row into an address through CellAddress, then hand cell after cell
 * to StoreCellWord or StoreCellByte, which apply that wait. InitScreenWriter has to run before any
 * drawing, because the preset segment fits only a colour screen.
 */
#include "screen/screen_writer.h"

#include "platform/pc/pc_memory.h"
#include "platform/pc/ports.h"
#include "platform/dos/interrupts.h"
#include "platform/pc/registers.h"

std::uint16_t ScreenSegment = 0xB800;
std::uint16_t WriteSegment = 0xB800;
std::uint16_t WriteOffset = 0;
std::uint8_t SnowCheck = 0;
std::uint16_t GrowthDelay = 10;

namespace {

constexpr std::uint16_t StatusPort = 0x3DA;
constexpr std::uint8_t HorizontalRetrace = 0x01;
constexpr std::uint8_t VerticalRetrace = 0x08;

// On a plain colour adapter a store while the beam draws shows as snow, so
// each store waits for the beam to be out of the way: a vertical retrace,
// or the start of a fresh horizontal one (one already under way may end
// before the store is made).
void AwaitRetrace() {
  for (;;) {
    const std::uint8_t status = PortIn(StatusPort);
    if (status & VerticalRetrace) return;
    // Polls until the running horizontal retrace is over; the loop below then catches the start of
    // the next one.
    if (status & HorizontalRetrace) continue;
    while ((PortIn(StatusPort) & HorizontalRetrace) == 0) {
    }
    return;
  }
}

// Where the adapter snows, the next access to its buffer has to come in a
// retrace with interrupts off; true when they were switched off for it, and
// the caller switches them on again after the access.
bool HoldForRetrace() {
  if (SnowCheck != 1) return false;
  // Interrupts go off before the wait, not after it: a handler running between the retrace and the
  // access could use up the short gap.
  DisableInterrupts();
  AwaitRetrace();
  return true;
}

}  // namespace

void StoreCellWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t word) {
  const bool held = HoldForRetrace();
  PokeWord(segment, offset, word);
  if (held) EnableInterrupts();
}

void StoreCellByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  const bool held = HoldForRetrace();
  PokeByte(segment, offset, value);
  if (held) EnableInterrupts();
}

std::uint16_t LoadCellWord(std::uint16_t segment, std::uint16_t offset) {
  const bool held = HoldForRetrace();
  const std::uint16_t word = PeekWord(segment, offset);
  if (held) EnableInterrupts();
  return word;
}

ScreenText FirstEighty(ScreenText text) {
  if (text.length > 80) text.length = 80;
  return text;
}

std::uint8_t CurrentVideoMode() {
  Registers regs;
  regs.set_ah(0x0F);
  Intr(0x10, regs);
  return regs.al();
}

// Asks the video BIOS three questions, newest adapters first. The first two calls are VGA
// functions that echo their function number in AL when supported; the last asks for EGA
// information.
bool EgaVgaPresent() {
  Registers state;
  state.ax = 0x1C00;
  state.cx = 0x0007;
  Intr(0x10, state);
  if (state.al() == 0x1C) return true;

  Registers addressing;
  addressing.ax = 0x1200;
  addressing.set_bl(0x32);
  Intr(0x10, addressing);
  if (addressing.al() == 0x12) return true;

  Registers info;
  info.set_ah(0x12);
  info.set_bl(0x10);
  // A marker value: a BIOS without this function leaves CX alone, so any change means that an EGA
  // or later adapter answered.
  info.cx = 0xFFFF;
  Intr(0x10, info);
  return info.cx != 0xFFFF;
}

// Mode 7 is the monochrome text mode, with its buffer at B000h and no snow. Any other mode is
// taken as colour, and there only an adapter without EGA or VGA functions gets the retrace wait.
void ProbeVideo() {
  if (CurrentVideoMode() == 7) {
    ScreenSegment = 0xB000;
    SnowCheck = 0;
  } else {
    ScreenSegment = 0xB800;
    SnowCheck = EgaVgaPresent() ? 0 : 1;
  }
  WriteSegment = ScreenSegment;
  WriteOffset = 0;
}

void InitScreenWriter() {
  ProbeVideo();
  GrowthDelay = 10;
}

bool ColourScreen() { return ScreenSegment == 0xB800; }

// The foreground sits in the low four bits and the background above it: 15 on 1 gives 31 (1Fh). A
// foreground above 15 would spill into the background bits.
TextAttr ColourAttr(std::uint8_t foreground, std::uint8_t background) {
  return static_cast<TextAttr>((foreground | (background * 16)) & 0xFF);
}

// A row is 80 cells of two bytes, so column 3 of row 2 lies at 160 + 4 = 164. Nothing is
// range-checked: columns and rows must start at 1.
CellLocation CellAddress(std::uint8_t column, std::uint8_t row) {
  return {WriteSegment,
          static_cast<std::uint16_t>(WriteOffset + (row - 1) * 160 + (column - 1) * 2)};
}

// Each word holds the character in its low byte and the attribute in its high byte. The offset
// just runs on, so text passing column 80 continues on the next row.
void PutText(std::uint8_t column, std::uint8_t row, TextAttr attribute, const ScreenText& text) {
  CellLocation at = CellAddress(column, row);
  for (int i = 1; i <= text.length; ++i) {
    StoreCellWord(at.segment, at.offset, static_cast<std::uint16_t>(text.At(i) | (attribute << 8)));
    at.offset = static_cast<std::uint16_t>(at.offset + 2);
  }
}

void PutTextAt(std::uint8_t column, std::uint8_t row, std::uint8_t foreground,
               std::uint8_t background, const ScreenText& text) {
  PutText(column, row, ColourAttr(foreground, background), FirstEighty(text));
}

void PutTextCentred(std::uint8_t row, std::uint8_t foreground, std::uint8_t background,
                    const ScreenText& text) {
  const ScreenText copy = FirstEighty(text);
  // Ten characters start at column 36 and leave 35 cells free on both sides; 80 start at column 1.
  // Cutting the text first keeps the column from falling below 1.
  const auto column = static_cast<std::uint8_t>((82 - copy.length) / 2);
  PutText(column, row, ColourAttr(foreground, background), copy);
}

void PutChars(std::uint8_t column, std::uint8_t row, const ScreenText& text) {
  CellLocation at = CellAddress(column, row);
  for (int i = 1; i <= text.length; ++i) {
    StoreCellByte(at.segment, at.offset, text.At(i));
    at.offset = static_cast<std::uint16_t>(at.offset + 2);
  }
}

// Writes only the odd byte of each cell, so the characters stay as they are; PutChars does the
// reverse and keeps the colours.
void PaintAttr(std::uint8_t column, std::uint8_t row, TextAttr attribute, std::uint16_t count) {
  CellLocation at = CellAddress(column, row);
  for (std::uint16_t i = 0; i < count; ++i) {
    StoreCellByte(at.segment, static_cast<std::uint16_t>(at.offset + 1), attribute);
    at.offset = static_cast<std::uint16_t>(at.offset + 2);
  }
}

void PaintBlock(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
                std::uint8_t foreground, std::uint8_t background) {
  const TextAttr attribute = ColourAttr(foreground, background);
  const auto width = static_cast<std::uint16_t>((right - left + 1) & 0xFF);
  if (top > bottom) return;
  for (int row = top; row <= bottom; ++row)
    PaintAttr(left, static_cast<std::uint8_t>(row), attribute, width);
}

ScreenText CharRun(int count, std::uint8_t character) {
  int copies = count & 0xFF;
  // A masked count of 81 to 255 yields a single character, not a full line, so callers must keep
  // their widths within 80.
  if (copies > 80) copies = 1;
  ScreenText run;
  for (int i = 0; i < copies; ++i) run.Append(character);
  return run;
}

void BlankArea(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
               std::uint8_t foreground, std::uint8_t background) {
  // Without this limit, columns 1 to 81 would ask CharRun for 81 blanks and get one.
  if (right > 80) right = 80;
  const TextAttr attribute = ColourAttr(foreground, background);
  const ScreenText blanks = CharRun(right - left + 1, ' ');
  for (int row = top; row <= bottom; ++row)
    PutText(static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(row), attribute, blanks);
}
