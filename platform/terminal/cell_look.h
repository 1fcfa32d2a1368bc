// How one cell of the PC text buffer looks on the terminal: the glyph for
// its CP437 code and the terminal attributes for its attribute byte, by
// the colour adapter's rules or the monochrome adapter's.
#pragma once

#include <cstdint>

#include "platform/pc/video_adapter.h"

// What the terminal can show: no colours (the machine then has a monochrome
// adapter), 8 colours (bright foregrounds drawn bold), or 16 (bright
// foregrounds in the bright colours, and bold as well where the terminal's
// bright colours hardly stand out: see IntensityNeedsBold).
enum class ColourDepth { None, Eight, Sixteen };

struct CellLook {
  char32_t glyph = U' ';
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
  int foreground = -1;  // curses colour numbers; -1 without colours
  int background = -1;
};

// The Unicode glyph of a CP437 code as the adapter draws it; 0 and 255
// are blanks.
char32_t CellGlyph(std::uint8_t code);

// The curses colour number (COLOR_BLACK..COLOR_WHITE) of PC colour 0..7:
// the PC counts blue, green, red; curses red, green, blue.
int CursesColour(int pc_colour);

// bold_intensity: with 16 colours, an intensified foreground is bold too.
CellLook ColourCellLook(std::uint8_t code, std::uint8_t attribute, ColourDepth depth,
                        bool bold_intensity);
CellLook MonoCellLook(std::uint8_t code, std::uint8_t attribute);

// The colour pair for a foreground (0..15 with 16 colours, 0..7 with 8)
// and background (0..7) in curses numbers. Light grey on black, the
// commonest cell, gets pair 0, whose colours assume_default_colors sets:
// 8 colours need all 64 pairs, and pair 0 is one of the 64 a terminal
// such as the Linux console has.
int ColourPairIndex(int foreground, int background, ColourDepth depth);
// How many pairs a depth uses, pair 0 included.
int ColourPairsNeeded(ColourDepth depth);

// The depth to draw with: none when NO_COLOR is set and not empty, or the
// terminal has fewer than 8 colours or too few pairs.
ColourDepth DepthForTerminal(const char* no_color, bool has_colours, int colours, int pairs);
VideoAdapter AdapterForDepth(ColourDepth depth);
