/*
 * Draws framed boxes over the text screen and puts back what they covered. Opening copies the
 * cells and the cursor into a record on a stack before drawing; closing pops the newest record and
 * writes it back, so overlapping windows come off in reverse order. The stack, the last error and
 * the shadow colour are state shared by the whole kit. The cursor goes through BIOS interrupt 10h,
 * and is changed only while the writer is aimed at the screen.
 */
#include "platform/window_kit/window_kit.h"

#include <memory>
#include <new>
#include <vector>

#include "platform/dos/interrupts.h"
#include "platform/pc/registers.h"
#include "screen/boxes.h"
#include "screen/screen_writer.h"

namespace {

struct SavedWindow {
  std::uint8_t left, top, right, bottom;  // the saved rectangle, shadow included
  std::uint8_t cursorColumn, cursorRow, cursorTop, cursorBottom;
  std::vector<std::uint16_t> cells;  // row by row, character and attribute
};

std::vector<std::unique_ptr<SavedWindow>> Windows;
std::uint8_t LastError = WindowOk;
std::uint8_t ShadowColour = 8;

// The cursor ops act on the hardware cursor only while the writer writes
// to the screen itself, not to a buffer in memory.
bool WritesToScreen() { return WriteSegment == ScreenSegment; }

// The kit never stops the program on an error of its own: the error is
// only noted, and drawing goes on as if the call had not been made.
void Fail(std::uint8_t error) { LastError = error; }

void SaveRectangle(SavedWindow& window) {
  // The counters are int: an 8-bit one could never pass an edge of 255, and the loop would not
  // end.
  for (int row = window.top; row <= window.bottom; ++row)
    for (int column = window.left; column <= window.right; ++column) {
      const CellLocation at =
          CellAddress(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
      window.cells.push_back(LoadCellWord(at.segment, at.offset));
    }
}

// Walks rows and columns in the order SaveRectangle pushed them, so one running index finds each
// cell; changing the loops in only one of the two would scramble the picture.
void RestoreRectangle(const SavedWindow& window) {
  std::size_t index = 0;
  for (int row = window.top; row <= window.bottom; ++row)
    for (int column = window.left; column <= window.right; ++column) {
      const CellLocation at =
          CellAddress(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
      StoreCellWord(at.segment, at.offset, window.cells[index++]);
    }
}

// The shadow falls to the left and below. A window from 10,5 to 30,12 gets column 9 in rows 6 to
// 13 and row 13 in columns 9 to 29, all inside the rectangle OpenWindow saved.
void DrawShadow(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
  const TextAttr attribute = ColourAttr(ShadowColour, 0);
  ScreenText block;
  block.Append(219);
  for (int row = y1 + 1; row <= y2 + 1; ++row)
    PutText(static_cast<std::uint8_t>(x1 - 1), static_cast<std::uint8_t>(row), attribute, block);
  for (int column = x1 - 1; column <= x2 - 1; ++column)
    PutText(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(y2 + 1), attribute, block);
}

}  // namespace

void InitWindowKit() {
  Windows.clear();
  LastError = WindowOk;
  ShadowColour = 8;
}

void OpenWindow(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                std::uint8_t foreground, std::uint8_t background, std::uint8_t style) {
  if (static_cast<int>(Windows.size()) >= MaxWindows) {
    Fail(WindowTooMany);
    return;
  }
  const bool shadowStyle = style >= 5 && style <= 9;
  // At x1 = 1 no column is left for the shadow, so none is drawn, but the style is still lowered:
  // 6 gives frame 1 either way.
  const bool shadow = shadowStyle && x1 > 1;

  std::unique_ptr<SavedWindow> window(new (std::nothrow) SavedWindow{});
  if (!window) {
    Fail(WindowNoMemory);
    return;
  }
  window->left = shadow ? static_cast<std::uint8_t>(x1 - 1) : x1;
  window->top = y1;
  window->right = x2;
  window->bottom = shadow ? static_cast<std::uint8_t>(y2 + 1) : y2;
  // Cursor and cells must be taken before ExpandBox draws over them.
  SaveCursorState(window->cursorColumn, window->cursorRow, window->cursorTop,
                  window->cursorBottom);
  SaveRectangle(*window);
  Windows.push_back(std::move(window));

  ExpandBox(x1, y1, x2, y2, foreground, background, shadowStyle ? style - 5 : style);
  if (shadow) DrawShadow(x1, y1, x2, y2);
}

void CloseWindow() {
  if (Windows.empty()) {
    Fail(WindowNoneOpen);
    return;
  }
  const std::unique_ptr<SavedWindow> window = std::move(Windows.back());
  Windows.pop_back();
  RestoreRectangle(*window);
  PlaceCursor(window->cursorColumn, window->cursorRow);
  SetCursorShape(window->cursorTop, window->cursorBottom);
}

int OpenWindowCount() { return static_cast<int>(Windows.size()); }

std::uint8_t TakeWindowError() {
  const std::uint8_t error = LastError;
  LastError = WindowOk;
  return error;
}

void HiddenCursor() { SetCursorShape(14, 0); }

void NormalCursor() {
  // Monochrome text cells are taller than the 8 lines of the colour shape, so the underline sits
  // on lower scan lines.
  if (ScreenSegment == 0xB000)
    SetCursorShape(12, 13);
  else
    SetCursorShape(6, 7);
}

// Turns the BIOS's 0-based position on page 0 into the kit's 1-based one; PlaceCursor subtracts
// the 1 again. Unlike the setters, it also asks while the writer draws into memory.
void SaveCursorState(std::uint8_t& column, std::uint8_t& row, std::uint8_t& top,
                     std::uint8_t& bottom) {
  Registers regs;
  regs.set_ah(0x03);
  regs.set_bh(0);
  Intr(0x10, regs);
  column = static_cast<std::uint8_t>(regs.dl() + 1);
  row = static_cast<std::uint8_t>(regs.dh() + 1);
  top = regs.ch();
  bottom = regs.cl();
}

void PlaceCursor(std::uint8_t column, std::uint8_t row) {
  if (!WritesToScreen()) return;
  Registers regs;
  regs.set_ah(0x02);
  regs.set_bh(0);
  regs.set_dl(static_cast<std::uint8_t>(column - 1));
  regs.set_dh(static_cast<std::uint8_t>(row - 1));
  Intr(0x10, regs);
}

void SetCursorShape(std::uint8_t top, std::uint8_t bottom) {
  if (!WritesToScreen()) return;
  Registers regs;
  regs.set_ah(0x01);
  regs.set_ch(top);
  regs.set_cl(bottom);
  Intr(0x10, regs);
}
