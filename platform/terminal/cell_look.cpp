#include "platform/terminal/cell_look.h"

#include <curses.h>

#include "platform/base/cp437.h"

char32_t CellGlyph(std::uint8_t code) {
  // 255 is a no-break space in Unicode; a plain one keeps terminals simple.
  if (code == 0 || code == 255) return U' ';
  return Cp437Glyphs[code];
}

int CursesColour(int pc_colour) {
  static constexpr int Map[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return Map[pc_colour & 7];
}

CellLook ColourCellLook(std::uint8_t code, std::uint8_t attribute, ColourDepth depth,
                        bool bold_intensity) {
  CellLook look;
  look.glyph = CellGlyph(code);
  const int foreground = attribute & 0x0F;
  look.blink = (attribute & 0x80) != 0;
  look.background = CursesColour((attribute >> 4) & 0x07);
  look.foreground = CursesColour(foreground & 0x07);
  if (foreground >= 8) {
    if (depth == ColourDepth::Sixteen) {
      look.foreground += 8;
      look.bold = bold_intensity;
    } else {
      look.bold = true;
    }
  }
  return look;
}

CellLook MonoCellLook(std::uint8_t code, std::uint8_t attribute) {
  CellLook look;
  const int foreground = attribute & 0x07;
  const int background = (attribute >> 4) & 0x07;
  if (foreground == 0 && background == 0) return look;  // invisible: a blank
  look.glyph = CellGlyph(code);
  look.bold = (attribute & 0x08) != 0;
  look.blink = (attribute & 0x80) != 0;
  if (foreground == 1)
    look.underline = true;
  else if (foreground == 0 && background == 7)
    look.reverse = true;
  return look;
}

int ColourPairIndex(int foreground, int background, ColourDepth depth) {
  const int foregrounds = depth == ColourDepth::Sixteen ? 16 : 8;
  return (background * foregrounds + foreground) ^ COLOR_WHITE;
}

int ColourPairsNeeded(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::Sixteen: return 128;
    case ColourDepth::Eight: return 64;
    case ColourDepth::None: break;
  }
  return 0;
}

ColourDepth DepthForTerminal(const char* no_color, bool has_colours, int colours, int pairs) {
  if (no_color != nullptr && no_color[0] != '\0') return ColourDepth::None;
  if (!has_colours || colours < 8) return ColourDepth::None;
  if (colours >= 16 && pairs >= ColourPairsNeeded(ColourDepth::Sixteen)) return ColourDepth::Sixteen;
  if (pairs >= ColourPairsNeeded(ColourDepth::Eight)) return ColourDepth::Eight;
  return ColourDepth::None;
}

VideoAdapter AdapterForDepth(ColourDepth depth) {
  return depth == ColourDepth::None ? VideoAdapter::Monochrome : VideoAdapter::ColourVga;
}
