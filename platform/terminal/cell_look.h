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

// Which colours the 16 PC colours are drawn in with 16 colours: the
// terminal's own (whatever its palette makes of them: xterm's dark yellow
// for the PC's brown, under which the map's yellow marker vanishes), or the
// PC's own, the VGA text mode's, where the terminal can show exact colours:
// from the fixed entries 16 to 255 of a 256-colour palette, or as direct
// colour where COLORTERM says the terminal has it.
enum class ColourPalette { Terminal, Vga256, VgaDirect };

// The palette to draw with: the terminal's own unless the depth is 16
// colours, the user keeps it (keep_terminal) and the terminal can show the
// PC's: COLORTERM (nullptr when unset) "truecolor" or "24bit", or 256
// colours, with the pairs the PC's colours need.
ColourPalette PaletteForTerminal(ColourDepth depth, int colours, int pairs, const char* colorterm,
                                 bool keep_terminal);

struct VgaColour {
  int red, green, blue;
};
// PC colour 0..15 as the VGA text mode shows it (6 is brown, #AA5500).
VgaColour VgaTextColour(int pc_colour);
// The entry of the 256-colour palette nearest to it (its 6 x 6 x 6 cube and
// grey ramp, which terminals keep fixed).
int Vga256Entry(int pc_colour);
// The PC colour 0..15 of a curses colour number 0..15 (COLOR_* and the
// bright ones above 7).
int PcColourOfCurses(int curses_colour);
// The pair of a foreground (0..15) and background (0..7), curses numbers,
// with the PC's palette: 1 to 128, never pair 0, whose colours are the
// terminal's default ones.
int VgaPairIndex(int foreground, int background);
constexpr int VgaPairsNeeded = 129;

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
