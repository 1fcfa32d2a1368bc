/*
 * Renders a buffer of character and attribute pairs as rows of text with SGR sequences. Each cell
 * gets its look from the colour or monochrome rules, SgrOf turns that into one complete sequence,
 * and the sequence is written only where it differs from the cell before. The glyph follows, in
 * UTF-8 or reduced to ASCII.
 */
#include "platform/terminal/screen_dump.h"

#include "platform/base/cp437.h"
#include "platform/pc/video_adapter.h"
#include "platform/terminal/narrow_glyph.h"

namespace {

// The VT100 line-drawing letters NarrowGlyphFor uses, as plain ASCII: the
// normal screen gets no character set switches.
char LineDrawingAsAscii(char letter) {
  switch (letter) {
    case 'q': return '-';
    case 'x': return '|';
    case 'a':
    case 'h':
    case '0': return '#';
    case '`': return '+';
    case 'f': return 'o';
    case ',': return '<';
    case '+': return '>';
    case '-': return '^';
    case '.': return 'v';
    case 'g': return '+';
    case 'y': return '<';
    case 'z': return '>';
    case '{': return 'n';
    case '}': return 'L';
    default: return '+';  // corners and junctions
  }
}

// A colour of the PC's palette as SGR parameters: base 38 foreground, 48
// background.
std::string VgaSgr(int base, int curses_colour, ColourPalette palette) {
  // The VGA tables are indexed by PC colour: curses 3 becomes PC 6, which gives ";38;5;130" as a
  // 256-colour foreground.
  const int pc = PcColourOfCurses(curses_colour);
  if (palette == ColourPalette::Vga256) return ";" + std::to_string(base) + ";5;" + std::to_string(Vga256Entry(pc));
  const VgaColour c = VgaTextColour(pc);
  return ";" + std::to_string(base) + ";2;" + std::to_string(c.red) + ";" + std::to_string(c.green) +
         ";" + std::to_string(c.blue);
}

// The SGR parameters of a look, from a reset on.
std::string SgrOf(const CellLook& look, ColourPalette palette) {
  // Starting with 0 makes each sequence complete, so nothing set for an earlier cell carries over.
  std::string sgr = "\x1b[0";
  if (look.bold) sgr += ";1";
  if (look.underline) sgr += ";4";
  if (look.blink) sgr += ";5";
  if (look.reverse) sgr += ";7";
  if (palette != ColourPalette::Terminal && look.foreground >= 0 && look.background >= 0)
    return sgr + VgaSgr(38, look.foreground, palette) + VgaSgr(48, look.background & 7, palette) + "m";
  // Curses 3 becomes 33 and 11 becomes 90 + 11 - 8 = 93.
  if (look.foreground >= 0)
    sgr += ";" + std::to_string(look.foreground < 8 ? 30 + look.foreground : 90 + look.foreground - 8);
  if (look.background >= 0) sgr += ";" + std::to_string(40 + (look.background & 7));
  return sgr + "m";
}

}  // namespace

std::string ScreenDumpText(const std::uint8_t* cells, bool monochrome_rules, ColourDepth depth,
                           bool bold_intensity, bool utf8, ColourPalette palette) {
  std::string text;
  for (int row = 0; row < TextRows; ++row) {
    // Empty at each row start because the row before ended with a reset; SgrOf never returns an
    // empty string, so the first cell sends its look.
    std::string current;
    for (int column = 0; column < TextColumns; ++column) {
      const auto at = static_cast<std::size_t>((row * TextColumns + column) * 2);
      const std::uint8_t code = cells[at];
      const std::uint8_t attribute = cells[at + 1];
      CellLook look = monochrome_rules ? MonoCellLook(code, attribute)
                                       : ColourCellLook(code, attribute, depth, bold_intensity);
      // ColourCellLook fills in colours at any depth; -1 makes SgrOf leave them out, while bold
      // and the other attributes stay.
      if (depth == ColourDepth::None) look.foreground = look.background = -1;
      const std::string sgr = SgrOf(look, palette);
      if (sgr != current) {
        text += sgr;
        current = sgr;
      }
      if (utf8 || look.glyph < 0x80) {
        AppendUtf8(look.glyph, text);
      } else {
        const NarrowGlyph narrow = NarrowGlyphFor(code);
        text += narrow.lineDrawing ? LineDrawingAsAscii(narrow.character) : narrow.character;
      }
    }
    text += "\x1b[0m\n";
  }
  return text;
}
