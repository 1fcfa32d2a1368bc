// How the text buffer reaches the terminal: the glyph and attribute
// mapping as tables, and the painter's output through a real curses
// screen written into a file, where what is sent can be read and counted.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <curses.h>

#include "platform/terminal/cell_look.h"
#include "platform/terminal/narrow_glyph.h"
#include "platform/terminal/screen_painter.h"
#include "platform/pc/video_adapter.h"
#include "tests/terminal/curses_screen.h"
#include "tests/terminal/text_cells.h"
#include "tests/terminal/vt_screen.h"

namespace {

// Codes below 32 are glyphs here, not control codes: 8 must come out as ◘ and 10 as ◙, while 0 and
// 255 both come out blank. Passing such a byte through unmapped would move the terminal's cursor
// instead of drawing a cell.
TEST(CellLook, GlyphsOfTheCodePage) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0, U' '},      {1, U'☺'},      {8, U'◘'},      {10, U'◙'},     {13, U'♪'},
      {27, U'←'},     {32, U' '},     {65, U'A'},     {127, U'⌂'},    {129, U'ü'},
      {142, U'Ä'},    {176, U'░'},    {186, U'║'},    {201, U'╔'},    {205, U'═'},
      {219, U'█'},    {225, U'ß'},    {254, U'■'},    {255, U' '},
  };
  for (const Case& c : cases) EXPECT_EQ(CellGlyph(c.code), c.glyph) << int(c.code);
}

// With lineDrawing set, the character is a letter of the VT100 line-drawing set ('q' a horizontal
// line, 'x' a vertical one); without it, the character stands for itself. Single and double frames
// fall together, so 179 and 186 both give 'x', and umlauts lose their dots, so 129 gives 'u'. Both
// fields must be right: a 'q' without the flag would show as a letter in the middle of a frame.
TEST(CellLook, NarrowGlyphsKeepFramesAndLetters) {
  struct Case {
    std::uint8_t code;
    char character;
    bool lineDrawing;
  };
  const Case cases[] = {
      {0, ' ', false},   {8, '#', false},   {10, 'O', false},  {24, '-', true},
      {65, 'A', false},  {127, '^', false}, {129, 'u', false}, {132, 'a', false},
      {142, 'A', false}, {148, 'o', false}, {153, 'O', false}, {154, 'U', false},
      {176, 'h', true},  {177, 'a', true},  {179, 'x', true},  {186, 'x', true},
      {187, 'k', true},  {188, 'j', true},  {191, 'k', true},  {192, 'm', true},
      {196, 'q', true},  {199, 't', true},  {200, 'm', true},  {201, 'l', true},
      {205, 'q', true},  {206, 'n', true},  {217, 'j', true},  {218, 'l', true},
      {219, '0', true},  {223, '0', true},  {224, 'a', false}, {225, 's', false},
      {248, 'f', true},  {254, '#', false}, {255, ' ', false},
  };
  for (const Case& c : cases) {
    const NarrowGlyph glyph = NarrowGlyphFor(c.code);
    EXPECT_EQ(glyph.character, c.character) << int(c.code);
    EXPECT_EQ(glyph.lineDrawing, c.lineDrawing) << int(c.code);
  }
  // Every code gets a printable ASCII character.
  for (int code = 0; code < 256; ++code) {
    // The sweep covers the codes the table above leaves out. The bounds exclude control codes, DEL
    // and bytes above 127, none of which fill one cell in the C locale.
    const char character = NarrowGlyphFor(static_cast<std::uint8_t>(code)).character;
    EXPECT_TRUE(character >= 0x20 && character < 0x7F) << code;
  }
}

TEST(CellLook, PcColoursMapToCursesColours) {
  // The PC counts blue-green-red, curses red-green-blue.
  const int expected[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                           COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  // The two orders differ by swapping bit 0 and bit 2: PC 1 (blue) is curses 4, PC 3 (cyan, 011)
  // is curses 6 (110), and 0, 2, 5 and 7 stay as they are.
  for (int pc = 0; pc < 8; ++pc) {
    EXPECT_EQ(CursesColour(pc), expected[pc]) << pc;
    // Foreground and background alike, both depths, bright as +8 or bold.
    const auto asForeground = static_cast<std::uint8_t>(pc);
    // The background sits in bits 4 to 6. As pc stops at 7, the shift leaves bit 7 clear, which
    // would otherwise mean blink.
    const auto asBackground = static_cast<std::uint8_t>(pc << 4);
    EXPECT_EQ(ColourCellLook('x', asForeground, ColourDepth::Sixteen, false).foreground, expected[pc]);
    EXPECT_EQ(ColourCellLook('x', asBackground, ColourDepth::Sixteen, false).background, expected[pc]);
    // Adding 8 sets the intensity bit of the foreground. With 16 colours it becomes a colour
    // number 8 higher and bold stays off, because the last argument is false; with 8 colours there
    // is no such number, so the colour stays and bold carries the brightness.
    const CellLook bright16 = ColourCellLook('x', static_cast<std::uint8_t>(pc + 8), ColourDepth::Sixteen, false);
    EXPECT_EQ(bright16.foreground, expected[pc] + 8) << pc;
    EXPECT_FALSE(bright16.bold) << pc;
    const CellLook bright8 = ColourCellLook('x', static_cast<std::uint8_t>(pc + 8), ColourDepth::Eight, false);
    EXPECT_EQ(bright8.foreground, expected[pc]) << pc;
    EXPECT_TRUE(bright8.bold) << pc;
  }
}

// An attribute splits into blink (bit 7), background (bits 4 to 6) and foreground (bits 0 to 3).
// 0x9E is 1001 1110: blink on, background 1 (blue), foreground 14, which is 6 plus intensity and
// so COLOR_YELLOW + 8. The background has no bright form: 0xF1 gives plain white with blink, not a
// bright white.
TEST(CellLook, ColourAttributesWithBlink) {
  struct Case {
    std::uint8_t attribute;
    ColourDepth depth;
    int foreground, background;
    bool bold, blink;
  };
  const Case cases[] = {
      {0x1F, ColourDepth::Sixteen, COLOR_WHITE + 8, COLOR_BLUE, false, false},
      {0x4E, ColourDepth::Sixteen, COLOR_YELLOW + 8, COLOR_RED, false, false},
      {0x30, ColourDepth::Sixteen, COLOR_BLACK, COLOR_CYAN, false, false},
      {0x9E, ColourDepth::Sixteen, COLOR_YELLOW + 8, COLOR_BLUE, false, true},
      {0xF1, ColourDepth::Sixteen, COLOR_BLUE, COLOR_WHITE, false, true},
      {0x1F, ColourDepth::Eight, COLOR_WHITE, COLOR_BLUE, true, false},
      {0x08, ColourDepth::Eight, COLOR_BLACK, COLOR_BLACK, true, false},
      {0xCA, ColourDepth::Eight, COLOR_GREEN, COLOR_RED, true, true},
  };
  for (const Case& c : cases) {
    const CellLook look = ColourCellLook(205, c.attribute, c.depth, false);
    EXPECT_EQ(look.glyph, U'═');
    EXPECT_EQ(look.foreground, c.foreground) << int(c.attribute);
    EXPECT_EQ(look.background, c.background) << int(c.attribute);
    EXPECT_EQ(look.bold, c.bold) << int(c.attribute);
    EXPECT_EQ(look.blink, c.blink) << int(c.attribute);
    EXPECT_FALSE(look.underline || look.reverse) << int(c.attribute);
  }
}

// Only a few colour values matter here. Foreground 0 on background 0 is invisible, and intensity
// or blink do not bring it back (0x08, 0x80, 0x88). Foreground 0 on background 7 is reverse. Low
// foreground bits of 1 underline, even on background 7, so 0x71 is underlined and not reversed.
// Other combinations, such as 0x17 or 0x77, look like plain text. Where the cell is shown, bit 3
// adds bold and bit 7 adds blink.
TEST(CellLook, MonochromeRules) {
  struct Case {
    std::uint8_t attribute;
    bool shown, underline, reverse, bold, blink;
  };
  const Case cases[] = {
      {0x07, true, false, false, false, false},  {0x0F, true, false, false, true, false},
      {0x01, true, true, false, false, false},   {0x09, true, true, false, true, false},
      {0x71, true, true, false, false, false},   {0x70, true, false, true, false, false},
      {0x78, true, false, true, true, false},    {0xF0, true, false, true, false, true},
      {0x87, true, false, false, false, true},   {0x00, false, false, false, false, false},
      {0x08, false, false, false, false, false}, {0x80, false, false, false, false, false},
      {0x88, false, false, false, false, false}, {0x77, true, false, false, false, false},
      {0x17, true, false, false, false, false},  {0x10, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    const CellLook look = MonoCellLook('A', c.attribute);
    EXPECT_EQ(look.glyph, c.shown ? U'A' : U' ') << int(c.attribute);
    EXPECT_EQ(look.underline, c.underline) << int(c.attribute);
    EXPECT_EQ(look.reverse, c.reverse) << int(c.attribute);
    EXPECT_EQ(look.bold, c.bold) << int(c.attribute);
    EXPECT_EQ(look.blink, c.blink) << int(c.attribute);
    // -1 means that no colour is chosen, which keeps the monochrome look free of colour pairs.
    EXPECT_EQ(look.foreground, -1);
  }
}

// Both the colour and the pair count limit the depth, since a look needs its own pair: 8
// foregrounds on 8 backgrounds take 64, 16 on 8 take 128. So 16 colours with 64 pairs drop to
// Eight, and 8 colours with 32 pairs to None. An empty first argument counts as unset, while "1"
// turns colours off whatever the terminal can do. The -1 values are what tigetnum reports for a
// missing capability.
TEST(CellLook, DepthAndAdapterForTheTerminal) {
  struct Case {
    const char* noColor;
    bool hasColours;
    int colours, pairs;
    ColourDepth depth;
  };
  const Case cases[] = {
      {nullptr, true, 256, 65536, ColourDepth::Sixteen}, {nullptr, true, 16, 256, ColourDepth::Sixteen},
      {nullptr, true, 8, 64, ColourDepth::Eight},         {nullptr, true, 16, 64, ColourDepth::Eight},
      {nullptr, false, -1, -1, ColourDepth::None},        {nullptr, true, 8, 32, ColourDepth::None},
      {"1", true, 256, 65536, ColourDepth::None},         {"", true, 256, 65536, ColourDepth::Sixteen},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DepthForTerminal(c.noColor, c.hasColours, c.colours, c.pairs), c.depth)
        << (c.noColor ? c.noColor : "(unset)") << " " << c.colours << " " << c.pairs;
  EXPECT_EQ(AdapterForDepth(ColourDepth::None), VideoAdapter::Monochrome);
  EXPECT_EQ(AdapterForDepth(ColourDepth::Eight), VideoAdapter::ColourVga);
  EXPECT_EQ(AdapterForDepth(ColourDepth::Sixteen), VideoAdapter::ColourVga);
}

TEST(CellLook, EveryColourCombinationHasItsOwnPair) {
  for (ColourDepth depth : {ColourDepth::Eight, ColourDepth::Sixteen}) {
    const int foregrounds = depth == ColourDepth::Sixteen ? 16 : 8;
    // One counter per pair number. Together with the range checks below, a count of 1 everywhere
    // shows that no two combinations share a pair and that no number is wasted: a shared pair
    // would leave a 2 and a gap a 0.
    std::vector<int> seen(static_cast<std::size_t>(ColourPairsNeeded(depth)), 0);
    for (int background = 0; background < 8; ++background)
      for (int foreground = 0; foreground < foregrounds; ++foreground) {
        const int pair = ColourPairIndex(foreground, background, depth);
        ASSERT_GE(pair, 0);
        ASSERT_LT(pair, ColourPairsNeeded(depth));
        ++seen[static_cast<std::size_t>(pair)];
      }
    for (int count : seen) EXPECT_EQ(count, 1);
    // Curses itself holds pair 0 as white on black, so that combination has to land there. It also
    // lets the 64 combinations of 8 colours fit a terminal with exactly 64 pairs, numbers 0 to 63.
    EXPECT_EQ(ColourPairIndex(COLOR_WHITE, COLOR_BLACK, depth), 0);
  }
}

// The PC's palette where the terminal can show exact colours, the
// terminal's own elsewhere, when kept, and at other depths.
TEST(CellLook, PaletteForTheTerminal) {
  struct Case {
    ColourDepth depth;
    int colours, pairs;
    const char* colorterm;
    bool keep;
    ColourPalette palette;
  };
  // Keeping the terminal's colours wins over everything else. Otherwise "truecolor" or "24bit" is
  // enough for direct colours, even with 16 palette entries, while another value such as "yes"
  // counts as no promise and leaves the choice to the 256 entries. The row with 128 pairs falls
  // back because this palette leaves pair 0 alone: 128 combinations numbered from 1 need at least
  // 129 pairs.
  const Case cases[] = {
      {ColourDepth::Sixteen, 256, 65536, nullptr, false, ColourPalette::Vga256},
      {ColourDepth::Sixteen, 256, 65536, "truecolor", false, ColourPalette::VgaDirect},
      {ColourDepth::Sixteen, 16, 256, "24bit", false, ColourPalette::VgaDirect},
      {ColourDepth::Sixteen, 256, 65536, "yes", false, ColourPalette::Vga256},
      {ColourDepth::Sixteen, 16, 256, nullptr, false, ColourPalette::Terminal},
      {ColourDepth::Sixteen, 88, 7744, nullptr, false, ColourPalette::Terminal},  // rxvt-unicode
      {ColourDepth::Sixteen, 256, 128, nullptr, false, ColourPalette::Terminal},
      {ColourDepth::Sixteen, 256, 65536, nullptr, true, ColourPalette::Terminal},
      {ColourDepth::Sixteen, 256, 65536, "truecolor", true, ColourPalette::Terminal},
      {ColourDepth::Eight, 8, 64, "truecolor", false, ColourPalette::Terminal},
      {ColourDepth::None, 256, 65536, "truecolor", false, ColourPalette::Terminal},  // NO_COLOR
  };
  for (const Case& c : cases)
    EXPECT_EQ(PaletteForTerminal(c.depth, c.colours, c.pairs, c.colorterm, c.keep), c.palette)
        << c.colours << " " << c.pairs << " " << (c.colorterm ? c.colorterm : "(unset)") << " "
        << c.keep;
}

// Each PC colour's 256-colour entry is the one nearest its VGA colour among
// the entries terminals keep fixed (16 to 255), and the 16 are distinct.
TEST(CellLook, TheVgaColoursNearestEntriesOfTheFixedPalette) {
  // Rebuilds the standard 256-colour layout from 16 up: a 6x6x6 cube to 231, then a ramp of greys.
  // Entry 130 gives i = 114, so red is level 114 / 36 = 3 (175), green 19 % 6 = 1 (95) and blue
  // 114 % 6 = 0 (0). That is 175, 95, 0, close to the PC's brown of 170, 85, 0.
  const auto entry = [](int n) {
    if (n >= 232) {
      const int grey = 8 + 10 * (n - 232);
      return VgaColour{grey, grey, grey};
    }
    static constexpr int Levels[6] = {0, 95, 135, 175, 215, 255};
    const int i = n - 16;
    return VgaColour{Levels[i / 36], Levels[i / 6 % 6], Levels[i % 6]};
  };
  // The squared distance is enough, as only the order matters, and its greatest value, 3 * 255 *
  // 255, fits an int.
  const auto distance = [](const VgaColour& a, const VgaColour& b) {
    return (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
           (a.blue - b.blue) * (a.blue - b.blue);
  };
  std::vector<int> seen;
  for (int pc = 0; pc < 16; ++pc) {
    const VgaColour want = VgaTextColour(pc);
    int best = 16;
    for (int n = 16; n < 256; ++n)
      if (distance(entry(n), want) < distance(entry(best), want)) best = n;
    // Distances are compared rather than entry numbers, so another entry just as near would pass
    // too.
    EXPECT_EQ(distance(entry(Vga256Entry(pc)), want), distance(entry(best), want)) << pc;
    seen.push_back(Vga256Entry(pc));
  }
  std::sort(seen.begin(), seen.end());
  // std::unique sees only neighbouring duplicates, which is why the list is sorted first; it
  // returns the end when there were none.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(VgaTextColour(6).red, 0xAA);  // brown, not dark yellow
  EXPECT_EQ(VgaTextColour(6).green, 0x55);
  // The way back from curses numbers to PC numbers, with the +8 of a bright colour kept:
  // COLOR_BLUE + 8 is 12 in curses and 9 on the PC.
  EXPECT_EQ(PcColourOfCurses(COLOR_YELLOW), 6);
  EXPECT_EQ(PcColourOfCurses(COLOR_BLUE + 8), 9);
  std::vector<int> pairs;
  for (int background = 0; background < 8; ++background)
    for (int foreground = 0; foreground < 16; ++foreground)
      pairs.push_back(VgaPairIndex(foreground, background));
  std::sort(pairs.begin(), pairs.end());
  // These pairs begin at 1, unlike those of the terminal's own colours. Pair 0 keeps the
  // terminal's white on black, so light grey on black needs a pair of its own to get the PC's
  // shades.
  EXPECT_EQ(pairs.front(), 1);
  EXPECT_EQ(pairs.back(), VgaPairsNeeded - 1);
  EXPECT_EQ(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

// A curses screen of the given terminal type and size whose output goes
// into a file.
class PaintedTerminal : public ::testing::Test {
 public:
  // The order matters. The capabilities can be asked for only once curses has its terminal, and
  // the painter must write to the same file as curses, or TakeOutput would miss part of the
  // output. Forgetting the screen makes the first paint of a test a full one, and the last
  // TakeOutput drops the start-up sequences so that a test reads just its own output. The null
  // first argument keeps NO_COLOR in the tester's environment out of it.
  void Open(const char* term, int columns, int rows, const char* locale_name = "C.UTF-8") {
    ASSERT_TRUE(OpenCursesScreen(curses_, term, columns, rows, locale_name));
    depth_ = DepthForTerminal(nullptr, has_colors(), tigetnum("colors"), tigetnum("pairs"));
    SetPaintOutput(fileno(curses_.out));
    StartScreenPainter(depth_);
    ForgetPaintedScreen();
    TakeOutput();
  }
  // The painter goes back to standard output before the screen is closed, so it is not left with
  // the descriptor of a finished screen. Tests that open several screens call this themselves
  // between them and then set taken_ to 0, which is not done here.
  void TearDown() override {
    SetPaintOutput(STDOUT_FILENO);
    CloseCursesScreen(curses_);
  }

  // What curses sent since the last call.
  std::string TakeOutput() {
    // fstat sees only what has reached the file, so stdio's buffer has to be emptied first.
    std::fflush(curses_.out);
    struct stat info {};
    fstat(fileno(curses_.out), &info);
    const auto size = static_cast<std::size_t>(info.st_size);
    std::string text(size - taken_, '\0');
    if (!text.empty()) {
      // pread takes its own offset and leaves the file position alone. Curses writes through the
      // same descriptor, and a plain read with a seek would move the place where its next output
      // goes.
      const ssize_t n = pread(fileno(curses_.out), text.data(), text.size(), static_cast<off_t>(taken_));
      text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    taken_ = size;
    return text;
  }

  CursesScreen curses_;
  ColourDepth depth_ = ColourDepth::None;
  // How many bytes of the current file have been handed out, and so the offset of the next read.
  // It must go back to 0 with a new file: the subtraction in TakeOutput is unsigned and would wrap
  // if the new file were shorter than this.
  std::size_t taken_ = 0;
};

// A first line (14) below the last one (0) leaves no lines to draw, which the painter takes as a
// hidden cursor. Column and row count from 0 here, while PutCell counts from 1.
VideoCursor HiddenCursorAt(int column, int row) {
  VideoCursor cursor;
  cursor.column = static_cast<std::uint8_t>(column);
  cursor.row = static_cast<std::uint8_t>(row);
  cursor.top = 14;
  cursor.bottom = 0;
  return cursor;
}

TEST_F(PaintedTerminal, OnlyChangedCellsAreSent) {
  Open("xterm-256color", 80, 25);
  ASSERT_EQ(depth_, ColourDepth::Sixteen);
  // Text that curses cannot send as runs of one character.
  std::vector<std::uint8_t> cells = BlankCells(0x1F);
  // Neighbouring cells differ by one letter, so row 1 begins "cdef". With equal cells curses could
  // use a repeat or erase sequence, and the lower limit of 2000 bytes below would not hold.
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      PutCell(cells, column, row, static_cast<std::uint8_t>('a' + (row + column) % 26), 0x1F);
  const VideoCursor cursor = HiddenCursorAt(0, 0);

  // The return value counts the cells that differ from what was last painted. After Open nothing
  // is remembered, so it is all 80 * 25.
  EXPECT_EQ(PaintTextScreen(cells.data(), false, cursor), 2000);
  const std::string first = TakeOutput();
  EXPECT_GT(first.size(), 2000u);

  EXPECT_EQ(PaintTextScreen(cells.data(), false, cursor), 0);
  EXPECT_LE(TakeOutput().size(), 8u);

  PutCell(cells, 10, 5, 'A', 0x1F);
  PutCell(cells, 11, 5, 'B', 0x1F);
  // The last cell of the last row is a special case: on terminals with automatic margins, writing
  // there can scroll the screen, so curses has to treat it differently.
  PutCell(cells, 80, 25, 'Z', 0x1F);
  EXPECT_EQ(PaintTextScreen(cells.data(), false, cursor), 3);
  const std::string change = TakeOutput();
  // The two neighbours must arrive as one run, with no cursor move or colour sequence between
  // them.
  EXPECT_NE(change.find("AB"), std::string::npos);
  EXPECT_NE(change.find('Z'), std::string::npos);
  EXPECT_LT(change.size(), 100u);

  // A resize forgets everything: the whole buffer goes out again.
  ForgetPaintedScreen();
  EXPECT_EQ(PaintTextScreen(cells.data(), false, cursor), 2000);
}

// A cell whose character stays and whose attribute alone changes is sent
// again: the map's written units turn into the fill file's by their colour
// only, and a menu's highlight moves by colours alone.
TEST_F(PaintedTerminal, ACellWhoseColourAloneChangesIsSentAgain) {
  Open("xterm-256color", 80, 25);
  ASSERT_EQ(depth_, ColourDepth::Sixteen);
  struct Case {
    const char* what;
    std::uint8_t code;
    std::uint8_t before;
    std::uint8_t after;
  };
  const Case cases[] = {
      {"a written unit becomes the fill file's (yellow to light green)", 10, 0x1E, 0x1A},
      {"a free unit on another background (blue to green)", 177, 0x1F, 0x2F},
      {"a W starts blinking", 'W', 0x07, 0x87},
      {"a highlight's text turns bright (light grey to white)", 'S', 0x07, 0x0F},
  };
  const VideoCursor cursor = HiddenCursorAt(0, 0);
  // Each case starts from a forgotten screen and a fresh terminal. The first paint fills both, so
  // the second must return exactly 1, and feeding its output on top of the first shows whether
  // that small update is enough to bring the terminal to the new look.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> cells = BlankCells(0x1F);
    PutCell(cells, 30, 4, c.code, c.before);
    ForgetPaintedScreen();
    VtScreen terminal;
    PaintTextScreen(cells.data(), false, cursor);
    VtFeed(terminal, TakeOutput());
    PutCell(cells, 30, 4, c.code, c.after);
    EXPECT_EQ(PaintTextScreen(cells.data(), false, cursor), 1);
    VtFeed(terminal, TakeOutput());
    // The expected look comes from the mapping that the tables above check, so this test covers
    // the way to the terminal, not the mapping. The terminal counts from 0: column 30, row 4 is
    // At(3, 29).
    const CellLook look = ColourCellLook(c.code, c.after, ColourDepth::Sixteen, false);
    const VtCell& shown = terminal.At(3, 29);
    EXPECT_EQ(shown.glyph, look.glyph);
    EXPECT_EQ(shown.foreground, look.foreground);
    EXPECT_EQ(shown.background, look.background);
    EXPECT_EQ(shown.blink, look.blink);
  }
}

TEST_F(PaintedTerminal, GlyphsAndColoursReachTheTerminal) {
  Open("xterm-256color", 80, 25);
  std::vector<std::uint8_t> cells = BlankCells(0x07);
  PutCell(cells, 1, 1, 205, 0x4E);  // yellow on red
  PutCell(cells, 2, 1, 8, 0x9F);    // white on blue, blinking
  PutCell(cells, 3, 1, 10, 0x30);   // black on cyan
  PaintTextScreen(cells.data(), false, HiddenCursorAt(0, 0));
  const std::string out = TakeOutput();
  // The pieces are looked up one by one because curses chooses their order. This terminal type
  // sends foreground and background separately, plain colours as 30 to 37 and 40 to 47 and bright
  // foregrounds as 90 to 97, so 0x4E becomes 93 and 41.
  for (const char* piece : {"═", "◘", "◙", "\x1b[93m", "\x1b[41m", "\x1b[97m", "\x1b[44m",
                            "\x1b[30m", "\x1b[46m", "\x1b[37m", "\x1b[40m", "\x1b[?25l"}) {
    EXPECT_NE(out.find(piece), std::string::npos) << piece;
  }
  EXPECT_NE(out.find("5m"), std::string::npos);  // blink, alone or combined
  // No control code for ◘ and ◙: only escape sequences, text and line moves.
  EXPECT_EQ(out.find('\x08'), std::string::npos);
  EXPECT_EQ(out.find('\n'), std::string::npos);
}

// In the PC's palette every cell gets colours of its own, light grey on
// black too: the 256-colour entries nearest the VGA colours, or, with
// direct colour, the VGA colours themselves after curses' own sequence.
// The map's yellow marker stands on brown.
TEST_F(PaintedTerminal, ThePcPaletteReachesTheTerminal) {
  struct Case {
    ColourPalette palette;
    std::vector<const char*> pieces;
  };
  const Case cases[] = {
      {ColourPalette::Vga256, {"38;5;227m", "48;5;130m", "38;5;248m", "48;5;16m", "38;5;231m", "48;5;19m"}},
      {ColourPalette::VgaDirect,
       {"\x1b[38;2;255;255;85;48;2;170;85;0m", "\x1b[38;2;170;170;170;48;2;0;0;0m",
        "\x1b[38;2;255;255;255;48;2;0;0;170m"}},
  };
  for (const Case& c : cases) {
    Open("xterm-256color", 80, 25);
    // Starts the painter a second time, as Open started it with the default palette. The paint
    // memory and the output are cleared again, so what is read below comes from the chosen palette
    // alone.
    StartScreenPainter(depth_, c.palette);
    EXPECT_EQ(PaintPalette(), c.palette);
    ForgetPaintedScreen();
    TakeOutput();
    std::vector<std::uint8_t> cells = BlankCells(0x07);
    PutCell(cells, 1, 1, 'D', 0x6E);  // yellow on brown
    PutCell(cells, 2, 1, 'x', 0x1F);  // white on blue
    PaintTextScreen(cells.data(), false, HiddenCursorAt(0, 0));
    const std::string out = TakeOutput();
    for (const char* piece : c.pieces) EXPECT_NE(out.find(piece), std::string::npos) << piece;
    // No cell in the terminal's own 16.
    EXPECT_EQ(out.find("\x1b[33m"), std::string::npos);
    // Brown is COLOR_YELLOW in curses, so this is the background the first cell would get from the
    // terminal's own colours.
    EXPECT_EQ(out.find("\x1b[43m"), std::string::npos);
    TearDown();
    taken_ = 0;
  }
}

// In the C locale nothing but ASCII can be written: frames come from the
// terminal's line-drawing set, letters lose their accents, none is lost.
TEST_F(PaintedTerminal, TheCLocaleGetsLineDrawingAndAscii) {
  Open("xterm-256color", 80, 25, "C");
  std::vector<std::uint8_t> cells = BlankCells(0x1F);
  const std::uint8_t frame[] = {201, 205, 187, 177};
  const std::uint8_t text[] = {'D', 132, 8, 10, 154, 254};
  for (int i = 0; i < 4; ++i) PutCell(cells, 1 + i, 1, frame[i], 0x1F);
  for (int i = 0; i < 6; ++i) PutCell(cells, 1 + i, 2, text[i], 0x1F);
  PaintTextScreen(cells.data(), false, HiddenCursorAt(0, 0));
  const std::string out = TakeOutput();
  // xterm switches to the line-drawing set with ESC ( 0 and back with ESC ( B.
  const std::size_t frameAt = out.find("lqka");
  ASSERT_NE(frameAt, std::string::npos) << out;
  // Searching backwards from the text finds the last switch of character set before it, which is
  // the one in force there. The letters alone would prove nothing, since "lqka" in the ASCII set
  // would show as letters.
  EXPECT_EQ(out.substr(out.rfind("\x1b(", frameAt), 3), "\x1b(0") << out;
  const std::size_t textAt = out.find("Da#OU#");
  ASSERT_NE(textAt, std::string::npos) << out;
  EXPECT_EQ(out.substr(out.rfind("\x1b(", textAt), 3), "\x1b(B") << out;
  // char may be signed, and a byte such as 0xC3 would then be negative and pass the comparison,
  // hence the cast.
  for (const char byte : out) EXPECT_LT(static_cast<unsigned char>(byte), 0x80u);
}

TEST_F(PaintedTerminal, CursorFollowsTheMachineAndHides) {
  Open("xterm-256color", 80, 25);
  const std::vector<std::uint8_t> cells = BlankCells(0x07);
  VideoCursor cursor;
  cursor.column = 5;
  cursor.row = 3;
  PaintTextScreen(cells.data(), false, cursor);
  std::string out = TakeOutput();
  // The machine's cursor counts from 0 and the escape sequence from 1, row first: column 5, row 3
  // becomes 4;6.
  EXPECT_NE(out.find("\x1b[4;6H"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  PaintTextScreen(cells.data(), false, HiddenCursorAt(5, 3));
  out = TakeOutput();
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
}

// Where the terminal's bright colours hardly stand out, an intensified
// foreground keeps its bright colour and is bold as well, as with 8
// colours; the plain ones are not. Switching it draws every cell again.
TEST_F(PaintedTerminal, SixteenColoursDrawIntensityBoldAsWellWhenAsked) {
  Open("xterm-256color", 80, 25);
  ASSERT_EQ(depth_, ColourDepth::Sixteen);
  EXPECT_FALSE(IntensityBold()) << "off at the start";
  std::vector<std::uint8_t> cells = BlankCells(0x07);
  for (int background = 0; background < 8; ++background)
    for (int foreground = 0; foreground < 16; ++foreground)
      PutCell(cells, foreground + 1, background + 1, 'x',
              static_cast<std::uint8_t>(background << 4 | foreground));
  // Intensity starts off, so each of the three values is a real change and has to bring all 2000
  // cells again, including those that look the same either way. The last step checks that
  // switching on works a second time.
  for (const bool bold : {true, false, true}) {
    SetIntensityBold(bold);
    EXPECT_EQ(IntensityBold(), bold);
    EXPECT_EQ(PaintTextScreen(cells.data(), false, HiddenCursorAt(0, 0)), 2000) << bold;
    VtScreen terminal;
    VtFeed(terminal, TakeOutput());
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 16; ++column) {
        const VtCell& cell = terminal.At(row, column);
        // The column is the foreground number: its low three bits give the colour and bit 3 the +8
        // of the bright one. Column 14 is thus COLOR_YELLOW + 8, bold or not.
        EXPECT_EQ(cell.foreground, CursesColour(column & 7) + (column & 8)) << row << " " << column;
        EXPECT_EQ(cell.background, CursesColour(row)) << row << " " << column;
        EXPECT_EQ(cell.bold, bold && column >= 8) << row << " " << column;
      }
    // The same again changes nothing and sends nothing.
    SetIntensityBold(bold);
    EXPECT_EQ(PaintTextScreen(cells.data(), false, HiddenCursorAt(0, 0)), 0);
    TakeOutput();
  }
}

TEST_F(PaintedTerminal, EightColoursUseAllPairsAndBoldForBright) {
  Open("screen", 80, 25);
  ASSERT_EQ(depth_, ColourDepth::Eight);
  ASSERT_GE(COLOR_PAIRS, 64);
  // Every foreground/background pair, each cell on its own.
  std::vector<std::uint8_t> cells = BlankCells(0x07);
  // Rows 1 to 8 hold the backgrounds and columns 1 to 16 the foregrounds, so in the terminal's
  // count from 0 the position is the attribute itself. Backgrounds up to 7 keep the blink bit
  // clear.
  for (int background = 0; background < 8; ++background)
    for (int foreground = 0; foreground < 16; ++foreground)
      PutCell(cells, foreground + 1, background + 1, 'x',
          static_cast<std::uint8_t>(background << 4 | foreground));
  PaintTextScreen(cells.data(), false, HiddenCursorAt(0, 0));
  VtScreen terminal;
  VtFeed(terminal, TakeOutput());
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 16; ++column) {
      const VtCell& cell = terminal.At(row, column);
      EXPECT_EQ(cell.glyph, U'x') << row << " " << column;
      // Bright foregrounds keep the number of the plain colour here, so columns 1 and 9 are both
      // blue and differ in bold alone.
      EXPECT_EQ(cell.foreground, CursesColour(column & 7)) << row << " " << column;
      EXPECT_EQ(cell.background, CursesColour(row)) << row << " " << column;
      EXPECT_EQ(cell.bold, column >= 8) << row << " " << column;
    }
  // The rest of the screen is light grey on black, as the buffer says.
  EXPECT_EQ(terminal.At(8, 0).foreground, COLOR_WHITE);
  EXPECT_EQ(terminal.At(8, 0).background, COLOR_BLACK);
}

TEST_F(PaintedTerminal, MonochromeTerminalGetsAttributesOnly) {
  Open("vt100", 80, 25);
  ASSERT_EQ(depth_, ColourDepth::None);
  std::vector<std::uint8_t> cells = BlankCells(0x07);
  PutCell(cells, 1, 1, 'U', 0x01);
  PutCell(cells, 2, 1, 'R', 0x70);
  PutCell(cells, 3, 1, 'I', 0x00);
  PutCell(cells, 4, 1, 'B', 0x0F);
  PaintTextScreen(cells.data(), true, HiddenCursorAt(0, 0));
  VtScreen terminal;
  VtFeed(terminal, TakeOutput());
  EXPECT_EQ(terminal.At(0, 0).glyph, U'U');
  EXPECT_TRUE(terminal.At(0, 0).underline);
  EXPECT_EQ(terminal.At(0, 1).glyph, U'R');
  EXPECT_TRUE(terminal.At(0, 1).reverse);
  EXPECT_EQ(terminal.At(0, 2).glyph, U' ');
  EXPECT_EQ(terminal.At(0, 3).glyph, U'B');
  EXPECT_TRUE(terminal.At(0, 3).bold);
  // Attributes must end with their cell: a reset forgotten between neighbours would carry the
  // underline of U on to R.
  EXPECT_FALSE(terminal.At(0, 0).bold || terminal.At(0, 1).underline || terminal.At(0, 3).reverse);
  for (const VtCell& cell : terminal.cells) {
    EXPECT_EQ(cell.foreground, -1);
    EXPECT_EQ(cell.background, -1);
  }
}

// The notice as the terminal shows it, rows joined by "|".
std::string NoticeShown(const VtScreen& terminal) {
  // Trailing blanks and empty rows are dropped, so the result does not tell on which row the
  // notice stands. Leading blanks stay and would show up as a difference.
  std::string shown;
  for (int row = 0; row < terminal.rows; ++row) {
    std::string text = terminal.RowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty()) shown += text + "|";
  }
  return shown;
}

TEST_F(PaintedTerminal, SizeNoticeSaysWhatIsNeededAndWhatThereIs) {
  struct Case {
    int columns, rows;
    const char* shown;
  };
  // The notice and the quit line each begin a row: at 80 columns neither
  // is broken.
  const Case cases[] = {
      {80, 24,
       "zelbor needs a terminal of at least 80x25 characters; this one has 80x24.|"
       "Press q or Esc to quit.|"},
      {30, 10,
       "zelbor needs a terminal of at|least 80x25 characters; this|one has 30x10.|"
       "Press q or Esc to quit.|"},
      {120, 20,
       "zelbor needs a terminal of at least 80x25 characters; this one has 120x20.|"
       "Press q or Esc to quit.|"},
      {12, 3, "zelbor needs|a terminal|of at least|"},
      {5, 6, "zelbo|r|needs|a|termi|nal|"},
  };
  for (const Case& c : cases) {
    Open("xterm-256color", c.columns, c.rows);
    PaintSizeNotice(c.columns, c.rows);
    VtScreen terminal(c.columns, c.rows);
    VtFeed(terminal, TakeOutput());
    EXPECT_EQ(NoticeShown(terminal), c.shown) << c.columns << "x" << c.rows;
    // Filling the last row must not push the first one out, and the narrow sizes come close to
    // that.
    EXPECT_EQ(terminal.scrolled, 0) << c.columns << "x" << c.rows;
    EXPECT_FALSE(terminal.cursorVisible) << c.columns << "x" << c.rows;
    TearDown();
    taken_ = 0;
  }
}

// The texts the program gives, in the screen's language: UTF-8 counted as
// characters, the terminal's size where the text says {size}.
TEST_F(PaintedTerminal, SizeNoticeInTheTextsItIsGiven) {
  Open("xterm-256color", 40, 6);
  // {size} becomes 40x6. The second text is 41 characters long, one more than the row holds, so
  // its last word moves to a row of its own.
  SetSizeNoticeTexts("Größe: {size}, nötig 80x25.", "Mit q oder Esc wird das Programm beendet.");
  PaintSizeNotice(40, 6);
  VtScreen terminal(40, 6);
  VtFeed(terminal, TakeOutput());
  // The texts outlast the screen, as TearDown does not put them back, so the English ones are set
  // again for the tests that follow.
  SetSizeNoticeTexts("zelbor needs a terminal of at least 80x25 characters; this one has {size}.",
                     "Press q or Esc to quit.");
  EXPECT_EQ(NoticeShown(terminal), "Größe: 40x6, nötig 80x25.|Mit q oder Esc wird das Programm|beendet.|");
}

}  // namespace
