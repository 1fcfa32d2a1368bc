/*
 * Turns a terminal's byte stream into screen cells. Feeding puts what an earlier write left
 * unfinished in front of the new bytes, then splits the text into escape sequences, control bytes
 * and UTF-8 characters. Sequences move the cursor, clear cells or change the pen and the modes;
 * characters are stored with the pen's attributes, wrapping and scrolling as needed. All state
 * lives in the screen object, so the result does not depend on how the bytes were split between
 * calls. Rows and columns count from 0 here, from 1 in the sequences.
 */
#include "tests/terminal/vt_screen.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/cp437.h"

namespace {

// Erasing the first row moves the others up; the resize then adds default cells at the bottom, not
// cells in the pen's background.
void ScrollUp(VtScreen& s) {
  s.cells.erase(s.cells.begin(), s.cells.begin() + s.columns);
  s.cells.resize(static_cast<std::size_t>(s.columns * s.rows));
  ++s.scrolled;
}

void LineFeed(VtScreen& s) {
  // The column is kept. On the bottom row the cursor stays and the screen scrolls instead.
  if (++s.row >= s.rows) {
    s.row = s.rows - 1;
    ScrollUp(s);
  }
}

void Print(VtScreen& s, char32_t glyph) {
  // A character in the last column leaves the cursor there; the wrap happens only when the next
  // one arrives, so filling the bottom row does not scroll by itself.
  if (s.pendingWrap) {
    s.pendingWrap = false;
    s.column = 0;
    LineFeed(s);
  }
  if (s.insertMode) {
    // Runs from the right so that no cell is overwritten before it is copied; the row's last cell
    // falls off.
    for (int c = s.columns - 1; c > s.column; --c) s.At(s.row, c) = s.At(s.row, c - 1);
  }
  VtCell cell = s.pen;
  const char set = s.shifted ? s.g1 : s.g0;
  // The glyph stays as sent: with set '0' selected, a 'q' is stored as 'q' and flagged.
  cell.lineDrawing = set == '0' && glyph >= 0x60 && glyph <= 0x7E;
  cell.glyph = glyph;
  s.At(s.row, s.column) = cell;
  if (s.column + 1 >= s.columns) {
    if (s.autoWrap) s.pendingWrap = true;
  } else {
    ++s.column;
  }
}

void ClearCells(VtScreen& s, int from, int to) {  // [from, to) as row * columns + column
  VtCell blank;
  blank.background = s.pen.background;  // background colour erase
  for (int i = from; i < to; ++i) s.cells[static_cast<std::size_t>(i)] = blank;
}

void Sgr(VtScreen& s, const std::vector<int>& p) {
  if (p.empty()) {
    s.pen = VtCell{};
    return;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int n = p[i];
    if (n == 0) s.pen = VtCell{};
    else if (n == 1) s.pen.bold = true;
    else if (n == 4) s.pen.underline = true;
    else if (n == 5) s.pen.blink = true;
    else if (n == 7) s.pen.reverse = true;
    else if (n == 22) s.pen.bold = false;
    else if (n == 24) s.pen.underline = false;
    else if (n == 25) s.pen.blink = false;
    else if (n == 27) s.pen.reverse = false;
    else if (n >= 30 && n <= 37) s.pen.foreground = n - 30;
    else if (n == 39) s.pen.foreground = -1;
    else if (n >= 40 && n <= 47) s.pen.background = n - 40;
    else if (n == 49) s.pen.background = -1;
    else if (n >= 90 && n <= 97) s.pen.foreground = n - 90 + 8;
    else if (n >= 100 && n <= 107) s.pen.background = n - 100 + 8;
    else if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (n == 38 ? s.pen.foreground : s.pen.background) = p[i + 2];
      // 38;5;12 sets foreground 12. Skipping both arguments keeps the 5 from being read as blink.
      i += 2;
    }
  }
}

void Csi(VtScreen& s, bool question, const std::vector<int>& p, char final) {
  // A missing or zero parameter takes the fallback, so ESC[H and ESC[0;0H both go to row 0, column
  // 0.
  auto arg = [&](std::size_t i, int fallback) {
    return i < p.size() && p[i] != 0 ? p[i] : fallback;
  };
  // Attribute and mode changes keep a pending wrap, so a colour change after the last column does
  // not stop the next character from wrapping. Other sequences cancel it.
  if (final != 'm' && final != 'h' && final != 'l') s.pendingWrap = false;
  switch (final) {
    case 'H':
    case 'f':
      s.row = std::clamp(arg(0, 1) - 1, 0, s.rows - 1);
      s.column = std::clamp(arg(1, 1) - 1, 0, s.columns - 1);
      break;
    case 'A': s.row = std::max(0, s.row - arg(0, 1)); break;
    case 'B': s.row = std::min(s.rows - 1, s.row + arg(0, 1)); break;
    case 'C': s.column = std::min(s.columns - 1, s.column + arg(0, 1)); break;
    case 'D': s.column = std::max(0, s.column - arg(0, 1)); break;
    case 'G': s.column = std::clamp(arg(0, 1) - 1, 0, s.columns - 1); break;
    case 'd': s.row = std::clamp(arg(0, 1) - 1, 0, s.rows - 1); break;
    case 'J': {
      const int mode = p.empty() ? 0 : p[0];
      // Mode 1 includes the cursor's own cell, hence here + 1 as its exclusive end.
      const int here = s.row * s.columns + s.column;
      if (mode == 0) ClearCells(s, here, s.columns * s.rows);
      else if (mode == 1) ClearCells(s, 0, here + 1);
      else ClearCells(s, 0, s.columns * s.rows);
      break;
    }
    case 'K': {
      const int mode = p.empty() ? 0 : p[0];
      const int start = s.row * s.columns;
      if (mode == 0) ClearCells(s, start + s.column, start + s.columns);
      else if (mode == 1) ClearCells(s, start, start + s.column + 1);
      else ClearCells(s, start, start + s.columns);
      break;
    }
    case '@': {
      const int n = arg(0, 1);
      // Each pass shifts the rest of the row right by one and blanks the cursor's cell; the cursor
      // itself does not move.
      for (int k = 0; k < n; ++k) {
        for (int c = s.columns - 1; c > s.column; --c) s.At(s.row, c) = s.At(s.row, c - 1);
        VtCell blank;
        blank.background = s.pen.background;
        s.At(s.row, s.column) = blank;
      }
      break;
    }
    case 'm':
      if (!question) Sgr(s, p);
      break;
    case 'h':
    case 'l': {
      const bool on = final == 'h';
      // The prefix decides what a number means: 25 and 7 count only with it, 4 only without. One
      // sequence may set several modes.
      for (const int n : p) {
        if (question && n == 25) s.cursorVisible = on;
        if (question && n == 7) s.autoWrap = on;
        if (!question && n == 4) s.insertMode = on;
        if (!question && n == 34) continue;
      }
      break;
    }
    default:
      break;  // scroll regions, modes of no interest here
  }
}

// Returns how many bytes of text the sequence at its start takes; 0 when
// it is cut off at the end of text.
std::size_t Escape(VtScreen& s, std::string_view text) {
  if (text.size() < 2) return 0;
  const char kind = text[1];
  if (kind == '[') {
    std::size_t i = 2;
    bool question = false;
    if (i < text.size() && (text[i] == '?' || text[i] == '>')) {
      question = true;
      ++i;
    }
    std::vector<int> params;
    int value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        any = true;
      } else if (c == ';') {
        params.push_back(value);
        value = 0;
        any = false;
      } else if (c >= 0x40 && c <= 0x7E) {
        // ESC[m passes no parameters at all, while ESC[5;m passes 5 and 0.
        if (any || !params.empty()) params.push_back(value);
        Csi(s, question, params, c);
        return i + 1;
      }
    }
    // Nothing has been applied yet, so the sequence can be parsed again from its start once more
    // bytes have come.
    return 0;
  }
  if (kind == '(' || kind == ')') {
    if (text.size() < 3) return 0;
    (kind == '(' ? s.g0 : s.g1) = text[2];
    return 3;
  }
  if (kind == ']') {  // an operating system command, up to BEL or ST
    // A command whose terminator has not come, even one ending in the ESC of ST, counts as cut off
    // and is held whole.
    for (std::size_t i = 2; i < text.size(); ++i) {
      if (text[i] == '\a') return i + 1;
      if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '\\') return i + 2;
    }
    return 0;
  }
  return 2;  // ESC 7, ESC 8, ESC =, ESC > and the like
}

}  // namespace

VtScreen::VtScreen(int columns_, int rows_)
    : columns(columns_), rows(rows_), cells(static_cast<std::size_t>(columns_ * rows_)) {}

VtCell& VtScreen::At(int row_, int column_) {
  return cells[static_cast<std::size_t>(row_ * columns + column_)];
}
const VtCell& VtScreen::At(int row_, int column_) const {
  return cells[static_cast<std::size_t>(row_ * columns + column_)];
}

std::string VtScreen::RowText(int row_) const {
  std::string text;
  for (int c = 0; c < columns; ++c) AppendUtf8(At(row_, c).glyph, text);
  return text;
}

void VtFeed(VtScreen& s, std::string_view bytes) {
  std::string text = s.pending + std::string(bytes);
  s.pending.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0x1B) {
      const std::size_t used = Escape(s, std::string_view(text).substr(i));
      if (used == 0) {
        s.pending = text.substr(i);
        return;
      }
      i += used;
    } else if (byte < 0x20 || byte == 0x7F) {
      if (byte == '\r') {
        s.column = 0;
        s.pendingWrap = false;
      } else if (byte == '\n') {
        LineFeed(s);
      } else if (byte == '\b') {
        s.pendingWrap = false;
        if (s.column > 0) --s.column;
      } else if (byte == 0x0E) {
        s.shifted = true;
      } else if (byte == 0x0F) {
        s.shifted = false;
      }
      ++i;
    } else {
      std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      if (i + length > text.size()) {
        s.pending = text.substr(i);
        return;
      }
      // The mask strips the length bits of the first byte: E2 94 80 gives 2, then 0x94, then
      // 0x2500.
      char32_t c = length == 1 ? char32_t{byte} : char32_t{byte} & (0xFFu >> (length + 1));
      for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      Print(s, c);
      i += length;
    }
  }
}
