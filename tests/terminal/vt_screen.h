// A small model of a terminal screen for the tests: it reads what the
// painter sends (cursor addresses, SGR attributes and colours, the
// line-drawing set, clearing, insertion, automatic margins with the
// pending wrap and scrolling) and keeps the cells as a terminal shows them,
// so that a test can compare the terminal's screen with the text buffer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VtCell {
  char32_t glyph = U' ';
  bool lineDrawing = false;  // glyph is the line-drawing set's character
  int foreground = -1;       // 0-15, -1 the terminal's default
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
  bool operator==(const VtCell&) const = default;
};

struct VtScreen {
  int columns = 80;
  int rows = 25;
  std::vector<VtCell> cells;
  int row = 0;
  int column = 0;
  bool pendingWrap = false;
  bool cursorVisible = true;
  bool insertMode = false;
  bool autoWrap = true;
  int scrolled = 0;  // lines that scrolled off the top
  // The state of the sequence parser and the attributes being written.
  VtCell pen;
  char g0 = 'B';
  char g1 = '0';
  bool shifted = false;
  std::string pending;  // an escape sequence or UTF-8 character cut by a write

  VtScreen(int columns_ = 80, int rows_ = 25);
  VtCell& At(int row_, int column_);
  const VtCell& At(int row_, int column_) const;
  // One row as UTF-8 text (line-drawing characters as they were sent).
  std::string RowText(int row_) const;
};

void VtFeed(VtScreen& screen, std::string_view bytes);
