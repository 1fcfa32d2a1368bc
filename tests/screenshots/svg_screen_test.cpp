// The SVG pictures of the text screen, read back cell by cell: the glyph,
// the colours and the blink of every cell, and the cursor.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/screenshots/svg_screen.h"

namespace {

struct CellSeen {
  std::string glyph;  // empty: no glyph drawn
  std::string foreground;
  std::string background = "#000000";
  bool blink = false;
  int texts = 0;  // how many text runs drew into the cell
};

struct Picture {
  int width = 0, height = 0;
  std::map<std::pair<int, int>, CellSeen> cells;  // (column, row), 1-based
  std::vector<std::string> cursorRects;           // x,y,width,height,fill
};

std::string Unescape(const std::string& text) {
  std::string out = std::regex_replace(text, std::regex("&lt;"), "<");
  out = std::regex_replace(out, std::regex("&gt;"), ">");
  return std::regex_replace(out, std::regex("&amp;"), "&");
}

// The characters of a text run, one UTF-8 character each.
std::vector<std::string> Characters(const std::string& utf8) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    characters.push_back(utf8.substr(i, length));
    i += length;
  }
  return characters;
}

Picture Read(const std::string& svg, int columns, int rows) {
  Picture picture;
  std::smatch m;
  EXPECT_TRUE(std::regex_search(svg, m, std::regex("<svg [^>]*width=\"(\\d+)\" height=\"(\\d+)\"")));
  picture.width = std::stoi(m[1]);
  picture.height = std::stoi(m[2]);
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= columns; ++column) picture.cells[{column, row}] = {};

  const std::regex rect(
      "<rect x=\"(\\d+)\" y=\"(\\d+)\" width=\"(\\d+)\" height=\"(\\d+)\" fill=\"(#[0-9A-F]{6})\""
      "( class=\"blink\")?/>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator(); ++it) {
    const std::smatch& r = *it;
    const int x = std::stoi(r[1]), y = std::stoi(r[2]), w = std::stoi(r[3]), h = std::stoi(r[4]);
    if (r[6].matched) {
      picture.cursorRects.push_back(r[1].str() + "," + r[2].str() + "," + r[3].str() + "," +
                                    r[4].str() + "," + r[5].str());
      continue;
    }
    EXPECT_EQ(x % SvgCellWidth, 0);
    EXPECT_EQ(w % SvgCellWidth, 0);
    EXPECT_EQ(y % SvgCellHeight, 0) << "a background covers whole rows of cells";
    for (int row = y / SvgCellHeight + 1; row <= (y + h) / SvgCellHeight; ++row)
      for (int column = x / SvgCellWidth + 1; column <= (x + w) / SvgCellWidth; ++column)
        picture.cells[{column, row}].background = r[5];
  }

  const std::regex text(
      "<text x=\"(\\d+)\" y=\"(\\d+)\" textLength=\"(\\d+)\" lengthAdjust=\"spacingAndGlyphs\" "
      "fill=\"(#[0-9A-F]{6})\"( class=\"blink\")?>([^<]*)</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
    const std::smatch& t = *it;
    const int x = std::stoi(t[1]), y = std::stoi(t[2]), length = std::stoi(t[3]);
    const std::vector<std::string> glyphs = Characters(Unescape(t[6]));
    EXPECT_EQ(x % SvgCellWidth, 0);
    EXPECT_EQ(length, static_cast<int>(glyphs.size()) * SvgCellWidth)
        << "a run is stretched to exactly its cells: " << t[0];
    const int row = y / SvgCellHeight + 1;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      CellSeen& cell = picture.cells[{x / SvgCellWidth + 1 + static_cast<int>(i), row}];
      cell.glyph = glyphs[i];
      cell.foreground = t[4];
      cell.blink = t[5].matched;
      ++cell.texts;
    }
  }
  return picture;
}

SvgScreen Screen(int columns, int rows, std::vector<std::uint8_t> cells) {
  SvgScreen screen;
  screen.columns = columns;
  screen.rows = rows;
  screen.cells = std::move(cells);
  screen.title = "a small screen";
  return screen;
}

TEST(SvgScreen, GlyphsColoursAndBlinkOfEveryCell) {
  // Row 1: A and the inverse bullet (code 8) white on blue; a blank on red;
  // a full block in yellow on blue that blinks (bit 7 set: 9Eh).
  // Row 2: & light grey on black, < black on light grey, code 0 on green
  // and code 255 on brown: both blanks.
  const SvgScreen screen = Screen(4, 2, {'A', 0x1F, 8, 0x1F, ' ', 0x4F, 219, 0x9E,  //
                                         '&', 0x07, '<', 0x70, 0, 0x2F, 255, 0x6E});
  const std::string svg = ScreenSvg(screen);
  const Picture picture = Read(svg, 4, 2);
  EXPECT_EQ(picture.width, 4 * SvgCellWidth);
  EXPECT_EQ(picture.height, 2 * SvgCellHeight);

  struct Expected {
    int column, row;
    std::string glyph, foreground, background;
    bool blink;
  };
  const Expected expected[] = {
      {1, 1, "A", "#FFFFFF", "#0000AA", false},
      {2, 1, "\u25D8", "#FFFFFF", "#0000AA", false},
      {3, 1, "", "", "#AA0000", false},
      // Bit 7 blinks the glyph; the background keeps bits 4-6 only (blue, not light blue).
      {4, 1, "\u2588", "#FFFF55", "#0000AA", true},
      {1, 2, "&", "#AAAAAA", "#000000", false},
      {2, 2, "<", "#000000", "#AAAAAA", false},
      {3, 2, "", "", "#00AA00", false},
      {4, 2, "", "", "#AA5500", false},
  };
  for (const Expected& e : expected) {
    const CellSeen& cell = picture.cells.at({e.column, e.row});
    const std::string where = "cell " + std::to_string(e.column) + "," + std::to_string(e.row);
    EXPECT_EQ(cell.glyph, e.glyph) << where;
    EXPECT_EQ(cell.foreground, e.foreground) << where;
    EXPECT_EQ(cell.background, e.background) << where;
    EXPECT_EQ(cell.blink, e.blink) << where;
    EXPECT_LE(cell.texts, 1) << where << " drawn twice";
  }
  EXPECT_TRUE(picture.cursorRects.empty()) << "the cursor was hidden";
  EXPECT_NE(svg.find("<title>a small screen</title>"), std::string::npos);
  EXPECT_NE(svg.find("@keyframes blink"), std::string::npos) << "blinking needs its animation";
  EXPECT_EQ(ScreenSvg(screen), svg) << "the same screen gives the same picture";
}

TEST(SvgScreen, TheSixteenColoursAsForegroundAndBackground) {
  std::vector<std::uint8_t> cells;
  for (int colour = 0; colour < 16; ++colour) {
    cells.push_back('x');
    cells.push_back(static_cast<std::uint8_t>(colour == 0 ? 0x70 : colour));  // black on grey
  }
  for (int colour = 0; colour < 16; ++colour) {
    cells.push_back('y');
    cells.push_back(static_cast<std::uint8_t>(colour << 4 | (colour == 7 ? 0 : 7)));
  }
  const Picture picture = Read(ScreenSvg(Screen(16, 2, cells)), 16, 2);
  const char* palette[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                             "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                             "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(picture.cells.at({colour + 1, 1}).foreground, palette[colour]) << colour;
    EXPECT_FALSE(picture.cells.at({colour + 1, 1}).blink) << colour;
    EXPECT_EQ(PcColourHex(colour), std::string(palette[colour]));
    // As background, colours 8 to 15 are the blink bit over colours 0 to 7.
    const CellSeen& back = picture.cells.at({colour + 1, 2});
    EXPECT_EQ(back.background, palette[colour & 7]) << colour;
    EXPECT_EQ(back.blink, colour >= 8) << colour;
  }
}

TEST(SvgScreen, GlyphsOfTheWholeCodePage) {
  // Every code of one 256-cell row is drawn once, as its screen glyph:
  // 0, 32 and 255 are blanks, the controls are the PC's symbols.
  std::vector<std::uint8_t> cells;
  for (int code = 0; code < 256; ++code) {
    cells.push_back(static_cast<std::uint8_t>(code));
    cells.push_back(0x07);
  }
  const Picture picture = Read(ScreenSvg(Screen(256, 1, cells)), 256, 1);
  const std::map<int, std::string> some = {{1, "\u263A"},  {10, "\u25D9"}, {65, "A"},
                                           {129, "\u00FC"}, {177, "\u2592"}, {201, "\u2554"},
                                           {225, "\u00DF"}, {254, "\u25A0"}};
  for (const auto& [code, glyph] : some) EXPECT_EQ(picture.cells.at({code + 1, 1}).glyph, glyph) << code;
  for (int code : {0, 32, 255}) EXPECT_EQ(picture.cells.at({code + 1, 1}).glyph, "") << code;
  int drawn = 0;
  for (const auto& [where, cell] : picture.cells) drawn += cell.texts;
  EXPECT_EQ(drawn, 253);
}

TEST(SvgScreen, CursorInTheAdapterShape) {
  SvgScreen screen = Screen(3, 2, {'a', 0x1F, 'b', 0x1F, 'c', 0x1F,  //
                                   'd', 0x1E, 'e', 0x4E, 'f', 0x1F});
  screen.cursor = {true, 2, 2, 6, 7};  // the normal shape of a colour screen
  Picture picture = Read(ScreenSvg(screen), 3, 2);
  ASSERT_EQ(picture.cursorRects.size(), 1u);
  // Scan lines 6 and 7 of 8: the bottom quarter of cell 2,2 in its yellow.
  EXPECT_EQ(picture.cursorRects[0], "9,31,9,5,#FFFF55");

  screen.cursor = {true, 1, 1, 0, 7};  // a full block
  picture = Read(ScreenSvg(screen), 3, 2);
  ASSERT_EQ(picture.cursorRects.size(), 1u);
  EXPECT_EQ(picture.cursorRects[0], "0,0,9,18,#FFFFFF");

  screen.cursor = {false, 1, 1, 6, 7};
  EXPECT_TRUE(Read(ScreenSvg(screen), 3, 2).cursorRects.empty());
  screen.cursor = {true, 1, 1, 14, 0};  // the hidden shape
  EXPECT_TRUE(Read(ScreenSvg(screen), 3, 2).cursorRects.empty());
}

}  // namespace
