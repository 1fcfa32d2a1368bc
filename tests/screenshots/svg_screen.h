// Pictures of the PC text screen as SVG, for the README: every cell with its
// code page 437 glyph in the PC's sixteen colours, looked up by the same
// rules the terminal front end draws with (the background from bits 4-6,
// bit 7 blinking the glyph), and the cursor in the adapter's shape.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SvgCursor {
  bool visible = false;
  int column = 1;  // 1-based
  int row = 1;
  int top = 6;     // scan lines of the shape, as the video BIOS keeps them
  int bottom = 7;
};

struct SvgScreen {
  int columns = 80;
  int rows = 25;
  // Character and attribute byte of each cell, row by row: columns * rows * 2 bytes.
  std::vector<std::uint8_t> cells;
  SvgCursor cursor;
  // What the picture shows, for readers that see no picture.
  std::string title;
};

// Cell size in the picture, in SVG pixels.
inline constexpr int SvgCellWidth = 9;
inline constexpr int SvgCellHeight = 18;

// The PC's colour n (0..15) as #RRGGBB.
const char* PcColourHex(int colour);

// The whole picture, one self-contained SVG document. The same screen
// always gives the same bytes.
std::string ScreenSvg(const SvgScreen& screen);
