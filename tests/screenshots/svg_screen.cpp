#include "tests/screenshots/svg_screen.h"

#include "platform/base/cp437.h"
#include "platform/terminal/cell_look.h"

namespace {

// The VGA's text palette: the dark colours at two thirds, the light ones
// with a third added, and brown as the adapter makes it (not dark yellow).
constexpr const char* Palette[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// Glyphs sit on one baseline per row; the font size makes a box-drawing
// glyph of a common monospace font as tall as the cell, so frames join.
constexpr int FontSize = 15;
constexpr int Baseline = 14;

// The terminal's look of a cell, as PC colours: the front end counts its
// colours the curses way, which this undoes.
struct Look {
  char32_t glyph;
  int foreground;
  int background;
  bool blink;
};

int PcFromCurses(int curses) {
  for (int pc = 0; pc < 8; ++pc)
    if (CursesColour(pc) == curses) return pc;
  return 0;
}

Look LookOf(std::uint8_t code, std::uint8_t attribute) {
  // The pictures have the PC's own palette, in which bright white stands out.
  const CellLook look = ColourCellLook(code, attribute, ColourDepth::Sixteen, false);
  const int bright = look.foreground >= 8 ? 8 : 0;
  return {look.glyph, PcFromCurses(look.foreground - bright) + bright,
          PcFromCurses(look.background), look.blink};
}

void AppendEscaped(char32_t glyph, std::string& out) {
  switch (glyph) {
    case U'&': out += "&amp;"; break;
    case U'<': out += "&lt;"; break;
    case U'>': out += "&gt;"; break;
    default: AppendUtf8(glyph, out);
  }
}

std::string Number(int value) { return std::to_string(value); }

void AppendEscapedText(const std::string& text, std::string& out) {
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
}

}  // namespace

const char* PcColourHex(int colour) { return Palette[colour & 15]; }

std::string ScreenSvg(const SvgScreen& screen) {
  const int width = screen.columns * SvgCellWidth;
  const int height = screen.rows * SvgCellHeight;
  const auto look = [&](int column, int row) {
    const std::size_t at = static_cast<std::size_t>(((row - 1) * screen.columns + column - 1) * 2);
    return LookOf(screen.cells.at(at), screen.cells.at(at + 1));
  };

  std::string svg;
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) + "\" height=\"" +
         Number(height) + "\" viewBox=\"0 0 " + Number(width) + " " + Number(height) +
         "\" role=\"img\" aria-label=\"";
  AppendEscapedText(screen.title, svg);
  svg += "\">\n<title>";
  AppendEscapedText(screen.title, svg);
  svg += "</title>\n";
  // A blinking cell shows its glyph half the time, as the terminal's blink
  // attribute (and the PC's blink bit) does; the background stays.
  svg +=
      "<style>\n"
      "text{font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Menlo,Consolas,monospace;"
      "font-size:" + Number(FontSize) + "px;white-space:pre}\n"
      "rect{shape-rendering:crispEdges}\n"
      ".blink{animation:blink 1.06s step-end infinite}\n"
      "@keyframes blink{50%{opacity:0}}\n"
      "</style>\n";
  svg += "<rect width=\"" + Number(width) + "\" height=\"" + Number(height) +
         "\" fill=\"" + Palette[0] + "\"/>\n";

  // Backgrounds: one rectangle per run of cells of one colour in a row.
  for (int row = 1; row <= screen.rows; ++row) {
    int column = 1;
    while (column <= screen.columns) {
      const int colour = look(column, row).background;
      int end = column;
      while (end < screen.columns && look(end + 1, row).background == colour) ++end;
      if (colour != 0)
        svg += "<rect x=\"" + Number((column - 1) * SvgCellWidth) + "\" y=\"" +
               Number((row - 1) * SvgCellHeight) + "\" width=\"" +
               Number((end - column + 1) * SvgCellWidth) + "\" height=\"" +
               Number(SvgCellHeight) + "\" fill=\"" + Palette[colour] + "\"/>\n";
      column = end + 1;
    }
  }

  // Glyphs: one text per run of visible glyphs of one colour and blink in
  // a row, stretched to exactly its cells so that every glyph stays in its
  // column whatever the font's own width.
  for (int row = 1; row <= screen.rows; ++row) {
    int column = 1;
    while (column <= screen.columns) {
      const Look first = look(column, row);
      if (first.glyph == U' ') {
        ++column;
        continue;
      }
      int end = column;
      while (end < screen.columns) {
        const Look next = look(end + 1, row);
        if (next.glyph == U' ' || next.foreground != first.foreground || next.blink != first.blink)
          break;
        ++end;
      }
      svg += "<text x=\"" + Number((column - 1) * SvgCellWidth) + "\" y=\"" +
             Number((row - 1) * SvgCellHeight + Baseline) + "\" textLength=\"" +
             Number((end - column + 1) * SvgCellWidth) +
             "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + Palette[first.foreground] + "\"" +
             (first.blink ? " class=\"blink\"" : "") + ">";
      for (int c = column; c <= end; ++c) AppendEscaped(look(c, row).glyph, svg);
      svg += "</text>\n";
      column = end + 1;
    }
  }

  // The cursor: the scan lines of its shape out of the eight of a colour
  // text cell, in the cell's foreground colour, blinking as a PC's does.
  const SvgCursor& cursor = screen.cursor;
  if (cursor.visible && cursor.column >= 1 && cursor.column <= screen.columns &&
      cursor.row >= 1 && cursor.row <= screen.rows && cursor.top <= cursor.bottom) {
    constexpr int Lines = 8;
    const int top = cursor.top < Lines ? cursor.top : Lines - 1;
    const int bottom = cursor.bottom < Lines ? cursor.bottom : Lines - 1;
    const int y0 = top * SvgCellHeight / Lines;
    const int y1 = (bottom + 1) * SvgCellHeight / Lines;
    svg += "<rect x=\"" + Number((cursor.column - 1) * SvgCellWidth) + "\" y=\"" +
           Number((cursor.row - 1) * SvgCellHeight + y0) + "\" width=\"" +
           Number(SvgCellWidth) + "\" height=\"" + Number(y1 - y0) + "\" fill=\"" +
           Palette[look(cursor.column, cursor.row).foreground] + "\" class=\"blink\"/>\n";
  }
  svg += "</svg>\n";
  return svg;
}
