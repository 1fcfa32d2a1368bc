/*
 * Checks the info screen from two sides: the stored texts with their colour rule, and the screen
 * the whole program draws on a headless machine. Each screen test starts a fresh machine, queues
 * its keys if it needs some, runs the program and then reads cells, cursor or sleeps. With no key
 * queued, the run stops at the first key read and leaves the info screen to be examined.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless.h"
#include "platform/pc/video_adapter.h"
#include "protect/info_text.h"
#include "protect/program_entry.h"
#include "tests/fixtures/golden.h"

namespace {

// The columns of a row that are not the window's blank blue, as "first..last".
std::string BarSpan(int row) {
  // Zero can stand for "nothing found" because the scan starts at column 2, inside the frame.
  int first = 0, last = 0;
  for (int column = 2; column <= 79; ++column)
    if (ScreenAttr(column, row) != 0x1F || ScreenChar(column, row) != ' ') {
      if (first == 0) first = column;
      last = column;
    }
  return first == 0 ? "none" : std::to_string(first) + ".." + std::to_string(last);
}

// Runs the program up to the info screen's key read and stops there.
void ShowInfoScreenAndStop(VideoAdapter adapter = VideoAdapter::ColourVga) {
  StartHeadless(MachineSetup{adapter});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_TRUE(result.scriptRanOut) << "the program must wait for a key on the info screen";
}

TEST(InfoText, FixedRowsHaveTheirLengthsAndWordedRowsKeepTheirRules) {
  EXPECT_EQ(InfoTitle.length, 28);
  const int fixedLengths[][2] = {{2, 62},  {3, 73},  {4, 75},  {5, 69},  {6, 66},
                                 {7, 62},  {8, 0},   {9, 52},  {12, 75}, {13, 75},
                                 {14, 75}, {15, 75}, {16, 75}, {17, 0},  {18, 46}};
  for (const auto& [row, length] : fixedLengths) EXPECT_EQ(InfoTextOfRow(row).length, length) << row;

  // These rows are checked by rule, not by length: without a colon or star, InfoBarColour gives
  // them 1.
  for (int row : {10, 11, 19, 20, 21, 23}) {
    const ScreenText text = InfoTextOfRow(row);
    EXPECT_GT(text.length, 0) << row;
    EXPECT_FALSE(text.Contains(':')) << row << " must stay a blue bar";
    EXPECT_FALSE(text.Contains('*')) << row << " must stay a blue bar";
  }
  EXPECT_EQ(InfoTextOfRow(10).At(1), '1');
  EXPECT_EQ(InfoTextOfRow(10).At(2), '.');
  // Index 3 within the first four characters means exactly three leading blanks.
  EXPECT_EQ(TextBytes(InfoTextOfRow(11)).substr(0, 4).find_first_not_of(' '), 3u);
  for (int row : {22, 24}) {
    const std::string text = TextBytes(InfoTextOfRow(row));
    EXPECT_EQ(text.substr(0, 3), " * ") << row;
    EXPECT_EQ(text.substr(text.size() - 3), " * ") << row;
  }
  // slot[0] holds the length and the text follows from index 1, so the tail starts at slot[0] + 1.
  for (const InfoTextSlot& slot : InfoText) {
    ASSERT_LE(slot[0], 80);
    for (std::size_t i = slot[0] + 1u; i < slot.size(); ++i) EXPECT_EQ(slot[i], 0) << "slot tail";
  }
}

TEST(InfoText, ColourRuleLooksAtTheWholeText) {
  struct Case {
    ScreenText text;
    int colour;
  };
  // A star outranks a colon wherever it stands: "a: * b" gives 2, not 4. Empty text falls to 1.
  const Case cases[] = {{Cp437("plain"), 1},  {Cp437("a : b"), 4}, {Cp437("* x *"), 2},
                        {Cp437("a: * b"), 2}, {Cp437(""), 1},      {Cp437("end:"), 4}};
  for (const Case& c : cases) EXPECT_EQ(InfoBarColour(c.text), c.colour) << TextToUtf8(c.text);
}

TEST(InfoScreen, TitleBarsAndBlankRows) {
  ShowInfoScreenAndStop();
  EXPECT_EQ(ScreenRowText(1).substr(0, 3), "╔");
  EXPECT_EQ(ScreenChar(26, 1), 205);
  EXPECT_EQ(ScreenChar(27, 1), ' ');
  EXPECT_EQ(ScreenChar(28, 1), 'O');
  // The 28 characters of the title fill columns 27 to 54, its outer blanks included.
  EXPECT_EQ(ScreenAttr(27, 1), 0x30);
  EXPECT_EQ(ScreenAttr(54, 1), 0x30);
  EXPECT_EQ(ScreenAttr(55, 1), 0x1F);
  EXPECT_EQ(ScreenChar(80, 25), 188);

  // Red and green bars are exactly as wide as their texts.
  struct Bar {
    int row;
    std::string span;
    std::uint8_t attribute;
  };
  // Spans follow from centring: row 2 has 62 characters, (80 - 62) / 2 = 9 columns stay free on
  // the left, so it covers 10 to 71.
  const Bar bars[] = {{2, "10..71", 0x4F}, {9, "15..66", 0x4F}, {18, "18..63", 0x4F},
                      {22, "5..76", 0x2F},  {24, "8..73", 0x2F}};
  for (const Bar& bar : bars) {
    EXPECT_EQ(BarSpan(bar.row), bar.span) << "row " << bar.row;
    // stoi stops at the first dot, so "10..71" yields 10.
    const int first = std::stoi(bar.span);
    EXPECT_EQ(ScreenAttr(first, bar.row), bar.attribute) << "row " << bar.row;
  }
  EXPECT_EQ(ScreenChar(10, 2), ' ') << "the red bar is one blank wider than its words";
  EXPECT_EQ(ScreenChar(11, 2), 'V');
  EXPECT_EQ(ScreenChar(15, 9), ' ');
  EXPECT_EQ(ScreenChar(16, 9), 'D');
  EXPECT_EQ(ScreenChar(19, 18), 'S');
  // Rows 12 to 16 start at column 3; the second line of each point is
  // indented by three blanks.
  for (int row : {12, 14, 16}) EXPECT_EQ(ScreenChar(4, row), '.') << row;
  for (int row : {13, 15}) {
    EXPECT_EQ(ScreenChar(5, row), ' ') << row;
    EXPECT_NE(ScreenChar(6, row), ' ') << row;
  }
  EXPECT_EQ(BarSpan(8), "none");
  EXPECT_EQ(BarSpan(17), "none");
  EXPECT_EQ(ScreenChar(1, 8), 186);
}

TEST(InfoScreen, WholeScreenMatchesTheGolden) {
  ShowInfoScreenAndStop();
  ExpectGolden("protect/golden/info_screen.txt", ScreenDump());
  ExpectGolden("protect/golden/info_screen.attributes.txt", AttributeDump());
}

TEST(InfoScreen, EscGivesBackTheScreenAndTheCursor) {
  for (VideoAdapter adapter : {VideoAdapter::ColourVga, VideoAdapter::Monochrome}) {
    StartHeadless(MachineSetup{adapter});
    // Screen and cursor must be saved before the run, which draws over them.
    const auto screen = ScreenBytes();
    const VideoCursor cursor = CurrentVideoCursor();
    ScriptKey(27);
    const HeadlessResult result = RunHeadless(ZelborProgram);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.released);
    EXPECT_EQ(ScreenBytes(), screen);
    EXPECT_EQ(CurrentVideoCursor().column, cursor.column);
    EXPECT_EQ(CurrentVideoCursor().row, cursor.row);
    EXPECT_EQ(CurrentVideoCursor().top, cursor.top);
    EXPECT_EQ(CurrentVideoCursor().bottom, cursor.bottom);
  }
}

TEST(InfoScreen, CtrlBreakAsTheFirstKeyEndsWith255AndLeavesTheWindow) {
  StartHeadless();
  ScriptCtrlBreak();
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(ScreenChar(28, 1), 'O') << "the info window stays on the screen";
}

TEST(InfoScreen, GrowsOpenWithTheFullScreenSteps) {
  StartHeadless();
  ScriptKey(27);
  RunHeadless(ZelborProgram);
  // Parentheses matter: this is 38 sleeps of 10 each, while braces would make a list of two
  // numbers. Comparing the whole list also rules out further sleeps.
  EXPECT_EQ(HeadlessSleeps(), std::vector<unsigned>(38, 10));
}

}  // namespace
