/*
 * Turns a character code and attribute byte into a glyph, text attributes and curses colour
 * numbers. DepthForTerminal settles what the terminal can show, and the depth it returns is what
 * PaletteForTerminal, AdapterForDepth and the cell and pair functions take. Colours enter in PC
 * bit order and leave in curses order, so a colour taken from a look must go through
 * PcColourOfCurses before it indexes the VGA tables.
 */
#include "platform/terminal/cell_look.h"

#include <curses.h>

#include <string_view>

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
  // Attribute 0x1E has foreground 14 and background 1: with 16 colours this gives curses 3 + 8 =
  // 11 on 4, otherwise 3 on 4 with bold.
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
  // Only the colour bits count here, so 0x08, 0x80 and 0x88 are blank too, without bold or blink.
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
  // White on black gives 7 ^ 7 = 0, and black on black takes 7 in exchange; the XOR only permutes
  // the low three bits, so pairs stay distinct and within 0..127 or 0..63.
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

ColourPalette PaletteForTerminal(ColourDepth depth, int colours, int pairs, const char* colorterm,
                                 bool keep_terminal) {
  // The PC palette leaves pair 0 unused, so 128 pairs suffice for Sixteen but not for this, which
  // needs 129.
  if (depth != ColourDepth::Sixteen || keep_terminal || pairs < VgaPairsNeeded)
    return ColourPalette::Terminal;
  const std::string_view direct = colorterm != nullptr ? colorterm : "";
  if (direct == "truecolor" || direct == "24bit") return ColourPalette::VgaDirect;
  if (colours >= 256) return ColourPalette::Vga256;
  return ColourPalette::Terminal;
}

VgaColour VgaTextColour(int pc_colour) {
  static constexpr VgaColour Colours[16] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
  return Colours[pc_colour & 15];
}

// A cube entry is 16 + 36 * red + 6 * green + blue in steps 0..5: brown has steps 3, 1, 0 and so
// 130.
int Vga256Entry(int pc_colour) {
  // #AA is nearest the cube's #AF, #55 its #5F; the greys are nearer the
  // ramp's #A8A8A8 and #585858.
  static constexpr int Entries[16] = {16, 19, 34, 37, 124, 127, 130, 248,
                                      240, 63, 83, 87, 203, 207, 227, 231};
  return Entries[pc_colour & 15];
}

int PcColourOfCurses(int curses_colour) {
  // Curses counts red, green, blue and the PC blue, green, red: the same
  // exchange of bits 0 and 2 both ways.
  return (curses_colour & 8) | CursesColour(curses_colour & 7);
}

int VgaPairIndex(int foreground, int background) { return 1 + (background & 7) * 16 + (foreground & 15); }

VideoAdapter AdapterForDepth(ColourDepth depth) {
  return depth == ColourDepth::None ? VideoAdapter::Monochrome : VideoAdapter::ColourVga;
}
