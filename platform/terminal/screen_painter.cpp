#include "platform/terminal/screen_painter.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <string>

#include <curses.h>

#include "platform/terminal/narrow_glyph.h"

namespace {

ColourDepth Depth = ColourDepth::None;
std::array<std::uint8_t, TextBufferBytes> Painted{};
bool PaintedValid = false;
bool PaintedMonochrome = false;
int CursorShown = -1;  // what curs_set was last given; -1 not yet
int CursorPlace = -1;  // the cell the cursor was put on; -1 hidden
// Which codes' glyphs the locale can write; the others are drawn narrow.
std::array<bool, 256> Writable{};

void LearnWritableGlyphs() {
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = CellGlyph(static_cast<std::uint8_t>(code));
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    Writable[static_cast<std::size_t>(code)] =
        glyph < 0x80 || std::wcrtomb(bytes, static_cast<wchar_t>(glyph), &state) != static_cast<std::size_t>(-1);
  }
}

void ShowCursor(int visibility) {
  if (CursorShown == visibility) return;
  curs_set(visibility);
  CursorShown = visibility;
}

void DrawCell(int column, int row, std::uint8_t code, std::uint8_t attribute, bool monochrome) {
  const CellLook look = monochrome ? MonoCellLook(code, attribute)
                                   : ColourCellLook(code, attribute, Depth);
  attr_t attributes = A_NORMAL;
  if (look.bold) attributes |= A_BOLD;
  if (look.blink) attributes |= A_BLINK;
  if (look.underline) attributes |= A_UNDERLINE;
  if (look.reverse) attributes |= A_REVERSE;
  short pair = 0;
  if (Depth != ColourDepth::None && look.foreground >= 0)
    pair = static_cast<short>(ColourPairIndex(look.foreground, look.background, Depth));
  wchar_t text[2] = {static_cast<wchar_t>(look.glyph), L'\0'};
  if (look.glyph != U' ' && !Writable[code]) {
    const NarrowGlyph narrow = NarrowGlyphFor(code);
    text[0] = static_cast<wchar_t>(narrow.character);
    if (narrow.lineDrawing) attributes |= A_ALTCHARSET;
  }
  cchar_t cell;
  setcchar(&cell, text, attributes, pair, nullptr);
  // The bottom-right cell of an 80 x 25 terminal reports an error, since
  // the cursor cannot move on, but it is drawn all the same.
  mvwadd_wch(stdscr, row, column, &cell);
}

}  // namespace

void StartScreenPainter(ColourDepth depth) {
  Depth = depth;
  LearnWritableGlyphs();
  if (depth != ColourDepth::None) {
    start_color();
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    const int foregrounds = depth == ColourDepth::Sixteen ? 16 : 8;
    for (int background = 0; background < 8; ++background)
      for (int foreground = 0; foreground < foregrounds; ++foreground) {
        const int pair = ColourPairIndex(foreground, background, depth);
        if (pair != 0)
          init_pair(static_cast<short>(pair), static_cast<short>(foreground),
                    static_cast<short>(background));
      }
  }
  PaintedValid = false;
  CursorShown = -1;
}

int PaintTextScreen(const std::uint8_t* cells, bool monochrome_rules, const VideoCursor& cursor) {
  int drawn = 0;
  const bool all = !PaintedValid || monochrome_rules != PaintedMonochrome;
  for (int row = 0; row < TextRows; ++row)
    for (int column = 0; column < TextColumns; ++column) {
      const auto at = static_cast<std::size_t>((row * TextColumns + column) * 2);
      if (!all && cells[at] == Painted[at] && cells[at + 1] == Painted[at + 1]) continue;
      DrawCell(column, row, cells[at], cells[at + 1], monochrome_rules);
      Painted[at] = cells[at];
      Painted[at + 1] = cells[at + 1];
      ++drawn;
    }
  PaintedValid = true;
  PaintedMonochrome = monochrome_rules;

  const bool shown = cursor.Visible() && cursor.column < TextColumns && cursor.row < TextRows;
  // A menu that waits for input paints many times a second; when nothing
  // changed, curses is not asked to compare its screens again.
  const int place = shown ? cursor.row * TextColumns + cursor.column : -1;
  if (drawn == 0 && place == CursorPlace && CursorShown == (shown ? 1 : 0)) return 0;
  CursorPlace = place;
  if (shown) {
    wmove(stdscr, cursor.row, cursor.column);
    ShowCursor(1);
  } else {
    ShowCursor(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
  return drawn;
}

void ForgetPaintedScreen() {
  werase(stdscr);
  CursorShown = -1;
  clearok(curscr, TRUE);
  PaintedValid = false;
}

void PaintSizeNotice(int columns, int rows) {
  char text[160];
  std::snprintf(text, sizeof text,
                "zelbor braucht ein Terminal von mindestens %dx%d Zeichen, dieses hat %dx%d. "
                "q oder Esc beendet.",
                TextColumns, TextRows, columns, rows);
  ForgetPaintedScreen();
  // Broken between words to fit however narrow the terminal is.
  const std::string notice = text;
  const int width = columns > 0 ? columns : 1;
  int row = 0;
  std::size_t start = 0;
  while (start < notice.size() && row < rows) {
    std::size_t end = start + static_cast<std::size_t>(width);
    if (end >= notice.size()) {
      end = notice.size();
    } else {
      const std::size_t space = notice.rfind(' ', end);
      if (space != std::string::npos && space > start) end = space;
    }
    mvwaddnstr(stdscr, row, 0, notice.c_str() + start, static_cast<int>(end - start));
    ++row;
    start = end;
    while (start < notice.size() && notice[start] == ' ') ++start;
  }
  ShowCursor(0);
  wnoutrefresh(stdscr);
  doupdate();
}
