// The last screen as it is printed on the normal screen after Ctrl+Break
// or the error stop: 25 rows of 80 cells with the painter's looks in SGR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/video_adapter.h"
#include "platform/terminal/screen_dump.h"
#include "tests/terminal/text_cells.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "the text ends with a line end";
  return lines;
}

TEST(ScreenDump, TwentyFiveRowsEachEndingWithTheAttributesReset) {
  const std::vector<std::uint8_t> cells = BlankCells(0x1F);
  const std::vector<std::string> lines =
      Lines(ScreenDumpText(cells.data(), false, ColourDepth::Sixteen, false, true));
  ASSERT_EQ(lines.size(), 25u);
  for (const std::string& line : lines) {
    // One look for the whole row, 80 cells, then the reset.
    EXPECT_EQ(line, "\x1b[0;97;44m" + std::string(80, ' ') + "\x1b[0m");
  }
}

// Each cell's look as the painter gives it: the colours of 16 or 8, bright
// as bold with 8, blink from bit 7, the monochrome rules, no colours
// without them; the glyphs in UTF-8 or, without it, in ASCII.
TEST(ScreenDump, CellsLookAsThePainterDrawsThem) {
  struct Case {
    const char* name;
    std::uint8_t code, attribute;
    bool monochrome;
    ColourDepth depth;
    bool utf8;
    const char* expected;  // the first cell of row 1, its SGR and glyph
    bool bold = false;     // intensified foregrounds bold with 16 colours
    ColourPalette palette = ColourPalette::Terminal;
  };
  const Case cases[] = {
      {"white on blue, 16", 'A', 0x1F, false, ColourDepth::Sixteen, true, "\x1b[0;97;44mA"},
      {"white on blue, 8", 'A', 0x1F, false, ColourDepth::Eight, true, "\x1b[0;1;37;44mA"},
      {"white on blue, 16, bold as well", 'A', 0x1F, false, ColourDepth::Sixteen, true,
       "\x1b[0;1;97;44mA", true},
      {"grey on blue, 16, no intensity to show", 'A', 0x17, false, ColourDepth::Sixteen, true,
       "\x1b[0;37;44mA", true},
      {"black on cyan", 'T', 0x30, false, ColourDepth::Sixteen, true, "\x1b[0;30;46mT"},
      {"blinking", 254, 0xDA, false, ColourDepth::Sixteen, true, "\x1b[0;5;92;45m■"},
      {"frame", 201, 0x1F, false, ColourDepth::Sixteen, true, "\x1b[0;97;44m╔"},
      {"frame without UTF-8", 201, 0x1F, false, ColourDepth::Sixteen, false, "\x1b[0;97;44m+"},
      {"umlaut without UTF-8", 129, 0x1F, false, ColourDepth::Sixteen, false, "\x1b[0;97;44mu"},
      {"mono reverse", 'R', 0x70, true, ColourDepth::None, true, "\x1b[0;7mR"},
      {"mono underline", 'U', 0x01, true, ColourDepth::None, true, "\x1b[0;4mU"},
      {"mono bright", 'B', 0x0F, true, ColourDepth::None, true, "\x1b[0;1mB"},
      {"mono invisible", 'X', 0x00, true, ColourDepth::None, true, "\x1b[0m "},
      {"colour rules, no colours", 'C', 0x1F, false, ColourDepth::None, true, "\x1b[0;1mC"},
      {"yellow on brown, the PC's 256", 'D', 0x6E, false, ColourDepth::Sixteen, true,
       "\x1b[0;38;5;227;48;5;130mD", false, ColourPalette::Vga256},
      {"yellow on brown, the PC's direct", 'D', 0x6E, false, ColourDepth::Sixteen, true,
       "\x1b[0;38;2;255;255;85;48;2;170;85;0mD", false, ColourPalette::VgaDirect},
      {"grey on black, the PC's 256", 'g', 0x07, false, ColourDepth::Sixteen, true,
       "\x1b[0;38;5;248;48;5;16mg", false, ColourPalette::Vga256},
      {"blinking, the PC's 256", 254, 0xDA, false, ColourDepth::Sixteen, true,
       "\x1b[0;5;38;5;83;48;5;127m■", false, ColourPalette::Vga256},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> cells = BlankCells(0x07);
    PutCell(cells, 1, 1, c.code, c.attribute);
    const std::string text =
        ScreenDumpText(cells.data(), c.monochrome, c.depth, c.bold, c.utf8, c.palette);
    const std::string expected = c.expected;
    EXPECT_EQ(text.substr(0, expected.size()), expected) << c.name;
  }
}

TEST(ScreenDump, ALookIsWrittenOnlyWhereItChanges) {
  std::vector<std::uint8_t> cells = BlankCells(0x1F);
  for (int column = 10; column <= 12; ++column) PutCell(cells, column, 2, 'x', 0x4F);
  const std::vector<std::string> lines =
      Lines(ScreenDumpText(cells.data(), false, ColourDepth::Sixteen, false, true));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[1], "\x1b[0;97;44m" + std::string(9, ' ') + "\x1b[0;97;41mxxx\x1b[0;97;44m" +
                          std::string(68, ' ') + "\x1b[0m");
}

}  // namespace
