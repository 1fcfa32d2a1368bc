/*
 * Runs the message box and the keyboard flush on a headless machine and checks what they do to the
 * screen, the cursor and the key buffer. A test sets up the machine, queues script events and then
 * runs the code inside RunHeadless. A queued action fires while the box waits for input, so it can
 * look at the open box before it stores the key that closes it. What it sees goes into locals
 * captured by reference, which are compared after the run. The events must be queued first, since
 * RunHeadless does not come back until the box has closed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/keyboard_flush.h"
#include "dialogs/message_box.h"
#include "input/command_input.h"
#include "platform/dos/console.h"
#include "platform/headless/headless.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/window_kit/window_kit.h"
#include "screen/screen_writer.h"
#include "tests/fixtures/golden.h"

namespace {

// The lengths count code page 437 characters, not the UTF-8 bytes of the source: ß and ü are one
// each. The 21-character text is shorter than the narrowest box, which is 24; the other two set
// the width themselves.
constexpr ScreenText AbortMessage = Cp437("Vorgang abgebrochen !");                        // 21
constexpr ScreenText ThirtyMessage = Cp437("Dreißig Zeichen lang, genau so");              // 30
constexpr ScreenText LongestMessage = Cp437("Keine mit Füllbytes geschützte Diskette !");  // 41

void StartMachine(VideoAdapter adapter = VideoAdapter::ColourVga,
                  MouseSetup mouse = MouseSetup::NoDriver) {
  StartHeadless(MachineSetup{adapter, 0xFF, mouse});
}

// Called inside RunHeadless, once StartMachine has set up the machine and before anything is drawn
// or read.
void StartUp() {
  InitConsole();
  InitScreenWriter();
  InitWindowKit();
  InitInput();
}

// A screen with a different character and attribute in nearly every cell,
// so that anything not given back shows.
void FillScreen() {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      ScreenText cell;
      // The codes run from 33 to 122, so no cell is a blank that a cleared cell could be mistaken
      // for. Row 1, column 1 gives 33 + 8 = 41, the character ")".
      cell.Append(static_cast<std::uint8_t>('!' + (row * 7 + column) % 90));
      // The mask clears bit 7, the blink bit of a text attribute. Neighbouring columns differ by
      // one, so a cell put back one column off shows in its colour as well.
      PutText(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row),
              static_cast<TextAttr>((row * 16 + column) & 0x7F), cell);
    }
}

// The piece is a string because a line character such as ─ takes three bytes in UTF-8 and does not
// fit a char.
std::string Repeat(const std::string& piece, int count) {
  std::string run;
  for (int i = 0; i < count; ++i) run += piece;
  return run;
}

// Both ends are included and columns count from 1. The characters are converted to UTF-8 so that
// they compare with the literals in this source.
std::string RowText(int row, int first, int last) {
  ScreenText text;
  for (int column = first; column <= last; ++column) text.Append(ScreenChar(column, row));
  return TextToUtf8(text);
}

// The corners of the 21-character message's box, while it is open.
bool SmallBoxShown() { return ScreenChar(22, 10) == 218 && ScreenChar(56, 16) == 217; }

TEST(WaitMessage, LaysOutTheBoxForEachMessageLength) {
  struct Case {
    ScreenText message;
    int back;
    // The value BoxWidth should have, which is not the window's width. The window is 11 columns
    // wider: 24 gives columns 22 to 56, which are 35.
    int boxWidth;
    int left, right;  // the window's columns
    int markColumn;   // the "[" of the close mark
    int textLeft, textRight;
    int blockAttr;  // the attribute of the close mark's middle
    const char* topRow;
    const char* messageRow;
  };
  // clang-format off: the rows as they stand on the screen
  const Case cases[] = {
      {AbortMessage, 5, 24, 22, 56, 24, 30, 50, 0xDA,
       "┌─[■]── Bitte Taste drücken ! ────┐",
       "│       Vorgang abgebrochen !     │"},
      {ThirtyMessage, 2, 30, 19, 59, 21, 26, 55, 0xAD,
       "┌─[■]───── Bitte Taste drücken ! ───────┐",
       "│      Dreißig Zeichen lang, genau so   │"},
      {LongestMessage, 4, 41, 14, 65, 16, 20, 60, 0xCB,
       "┌─[■]────────── Bitte Taste drücken ! ─────────────┐",
       "│     Keine mit Füllbytes geschützte Diskette !    │"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string what = TextToUtf8(c.message);
    StartMachine();
    std::vector<std::uint8_t> before;
    std::vector<std::string> rows;
    std::string messageCells;
    std::vector<std::uint8_t> attrs;
    // Starts as false, so that the check also fails when the action never ran.
    bool outsideUntouched = false;
    // The captured vector before is still empty here; the run fills it before the box opens and
    // this action fires.
    ScriptAction([&] {
      // One row more above and below than the box has, so rows[1] is its top border in row 10 and
      // rows[7] its bottom border in row 16.
      for (int row = 9; row <= 17; ++row) rows.push_back(RowText(row, c.left, c.right));
      messageCells = RowText(13, c.textLeft, c.textRight);
      // Collected row by row, left to right. The check after the run computes its index from this
      // order.
      for (int row = 10; row <= 16; ++row)
        for (int column = c.left; column <= c.right; ++column)
          attrs.push_back(ScreenAttr(column, row));
      // Everything outside the window's rectangle is as it was.
      const std::vector<std::uint8_t> now = ScreenBytes();
      outsideUntouched = true;
      for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
          if (row >= 10 && row <= 16 && column >= c.left && column <= c.right) continue;
          // A cell takes two bytes, the character and then the attribute, and rows and columns
          // count from 1. Row 2, column 1 is therefore at byte 160.
          const auto i = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
          if (now[i] != before[i] || now[i + 1] != before[i + 1]) outsideUntouched = false;
        }
      // Enter ends the wait. Without a key from the action the box would go on waiting and the run
      // would not finish.
      StoreKey(KeyWord(13, 0x1C));
    });
    RunHeadless([&] {
      StartUp();
      FillScreen();
      // Taken after the pattern is drawn and before the box opens; both the action and the checks
      // compare against this state.
      before = ScreenBytes();
      WaitMessage(15, static_cast<std::uint8_t>(c.back), c.message);
    });
    // The checks below index rows, so a run in which the action never fired has to stop here.
    ASSERT_EQ(rows.size(), 9u) << what;
    EXPECT_TRUE(outsideUntouched) << what;
    EXPECT_EQ(rows[1], c.topRow) << what;
    // The frame takes one column at either side: for columns 22 to 56 that leaves 33 blanks.
    const std::string blankRow = "│" + Repeat(" ", c.right - c.left - 1) + "│";
    EXPECT_EQ(rows[2], blankRow) << what;
    EXPECT_EQ(rows[3], blankRow) << what << ": the empty text's row";
    EXPECT_EQ(rows[4], c.messageRow) << what;
    EXPECT_EQ(rows[5], blankRow) << what;
    EXPECT_EQ(rows[6], blankRow) << what;
    EXPECT_EQ(rows[7], "└" + Repeat("─", c.right - c.left - 1) + "┘") << what;
    // The message's own columns.
    EXPECT_EQ(c.message.length, c.textRight - c.textLeft + 1) << what;
    EXPECT_EQ(messageCells, TextToUtf8(c.message)) << what;

    // Every cell of the box is white on the background but the mark's middle.
    const int width = c.right - c.left + 1;
    // The shift binds tighter than the |, so this is white in the low four bits and the background
    // above them: back 5 gives 0x5F.
    const auto boxAttr = static_cast<std::uint8_t>(0x0F | c.back << 4);
    for (int row = 10; row <= 16; ++row)
      for (int column = c.left; column <= c.right; ++column) {
        // The same order as the action used. In a window 35 columns wide, the first cell of row 11
        // has index 35.
        const std::size_t cell = static_cast<std::size_t>((row - 10) * width + column - c.left);
        const std::uint8_t attr = attrs[cell];
        // The block is one column right of the "[". Its attribute is the blink bit, the
        // background, and the background with its four bits inverted as the text colour: back 5
        // gives 0x80 + 0x50 + 0x0A = 0xDA.
        const bool block = row == 10 && column == c.markColumn + 1;
        EXPECT_EQ(attr, block ? c.blockAttr : boxAttr) << what << " at " << column << "," << row;
      }
    // These globals still hold the geometry after the box has closed. For the 21-character message
    // the left edge is 39 - 24 / 2 = 27 and the right one 27 + 24 = 51, five columns inside the
    // window at each side.
    EXPECT_EQ(CentreColumn, 39) << what;
    EXPECT_EQ(CentreRow, 12) << what;
    EXPECT_EQ(BoxWidth, c.boxWidth) << what;
    EXPECT_EQ(BoxLeft, c.left + 5) << what;
    EXPECT_EQ(BoxRight, c.right - 5) << what;
    EXPECT_EQ(ShadeColour, c.back ^ 15) << what;
  }
}

TEST(WaitMessage, BlinksTheCloseMarkInTheContrastOfItsBackground) {
  // The message has its own attribute because on a monochrome adapter it differs from the box's.
  // There the box's background is black, so the inverted colour is 15 and the block becomes 0x8F.
  struct Case {
    VideoAdapter adapter;
    int back;
    int blockAttr, boxAttr, messageAttr;
  };
  const Case cases[] = {
      {VideoAdapter::ColourVga, 2, 0xAD, 0x2F, 0x2F},
      {VideoAdapter::ColourVga, 4, 0xCB, 0x4F, 0x4F},
      {VideoAdapter::ColourVga, 5, 0xDA, 0x5F, 0x5F},
      {VideoAdapter::ColourPlain, 4, 0xCB, 0x4F, 0x4F},
      // A monochrome box is drawn on black; the message keeps its colours.
      {VideoAdapter::Monochrome, 4, 0x8F, 0x0F, 0x4F},
      {VideoAdapter::Monochrome, 2, 0x8F, 0x0F, 0x2F},
  };
  for (const Case& c : cases) {
    StartMachine(c.adapter);
    // No cell can hold -1, so a value the action never read cannot pass for a match.
    int block = -1, mark = -1, title = -1, frame = -1, message = -1, inside = -1, blockChar = -1;
    ScriptAction([&] {
      // The places are those of the 21-character message's box: the block at column 25, the "[" at
      // 24, the title from 29, the lower left corner, a blank inside and the message's first
      // letter.
      blockChar = ScreenChar(25, 10);
      block = ScreenAttr(25, 10);
      mark = ScreenAttr(24, 10);
      title = ScreenAttr(29, 10);
      frame = ScreenAttr(22, 16);
      inside = ScreenAttr(23, 12);
      message = ScreenAttr(30, 13);
      StoreKey(KeyWord(' ', 0x39));
    });
    RunHeadless([&] {
      StartUp();
      WaitMessage(15, static_cast<std::uint8_t>(c.back), AbortMessage);
    });
    const std::string what = "back " + std::to_string(c.back) + " adapter " +
                             std::to_string(static_cast<int>(c.adapter));
    // 254 is the ■ of code page 437.
    EXPECT_EQ(blockChar, 254) << what;
    EXPECT_EQ(block, c.blockAttr) << what;
    EXPECT_EQ(mark, c.boxAttr) << what;
    EXPECT_EQ(title, c.boxAttr) << what;
    EXPECT_EQ(frame, c.boxAttr) << what;
    EXPECT_EQ(inside, c.boxAttr) << what;
    EXPECT_EQ(message, c.messageAttr) << what;
  }
}

TEST(WaitMessage, ThrowsAwayKeysTypedBeforeTheBoxWasComplete) {
  // Typed ahead: the first of three keys is read before the box, the other
  // two wait in the buffer when it opens.
  StartMachine();
  // The Up key between the two letters is an extended one, which reads as two codes. Flushing has
  // to remove both, or the second could close the box.
  ScriptTypeAhead({KeyWord('a', 0x1E), KeyWord(0, 0x48), KeyWord('c', 0x2E)});
  bool shownAtItsKey = false;
  ScriptAction([&] {
    shownAtItsKey = SmallBoxShown();
    StoreKey(KeyWord('z', 0x2C));
  });
  bool returned = false;
  RunHeadless([&] {
    StartUp();
    // Takes just the first key, so that two are in the buffer when the box opens.
    EXPECT_EQ(NextKeyCode(), 'a');
    WaitMessage(15, 5, AbortMessage);
    returned = true;
  });
  EXPECT_TRUE(returned);
  EXPECT_TRUE(shownAtItsKey);
  // An action still queued would mean that the box closed before it waited for new input.
  EXPECT_EQ(ScriptEventsLeft(), 0) << "a key typed before closed the box";

  // Typed while the box grows open.
  StartMachine();
  int stored = 0;
  // The hook stores a key whenever the opening box sleeps, and counts the keys that the buffer
  // accepted.
  SetSleepHook([&](unsigned) {
    if (StoreKey(KeyWord('g', 0x22))) ++stored;
  });
  shownAtItsKey = false;
  ScriptAction([&] {
    shownAtItsKey = SmallBoxShown();
    StoreKey(KeyWord('z', 0x2C));
  });
  returned = false;
  RunHeadless([&] {
    StartUp();
    WaitMessage(15, 5, AbortMessage);
    returned = true;
  });
  // The hook refers to a local of this test, so it has to be gone before the test returns.
  SetSleepHook(nullptr);
  // With no key stored during the growth, the checks below would prove nothing about such keys.
  EXPECT_GT(stored, 0) << "the box grew without a wait";
  EXPECT_TRUE(returned);
  EXPECT_TRUE(shownAtItsKey);
  EXPECT_EQ(ScriptEventsLeft(), 0);
}

TEST(WaitMessage, TakesAnExtendedKeyWholeAndIgnoresTheMouse) {
  StartMachine(VideoAdapter::ColourVga, MouseSetup::Driver);
  bool shownAfterClick = false;
  // The click and the move come before the action. If either closed the box, the action would find
  // it gone or never fire.
  ScriptMouseClick(0);
  ScriptMouseMove(0, 5);
  ScriptAction([&] {
    shownAfterClick = SmallBoxShown();
    StoreKey(KeyWord(0, 0x48));  // Up
  });
  // Both start at values that fail, so that a run which never returns from the box is noticed.
  bool waiting = true;
  int stored = -1;
  RunHeadless([&] {
    StartUp();
    WaitMessage(15, 2, AbortMessage);
    // Two places are looked at, because a key can be left in either: a scan code kept after its
    // leading 0 was read, and the keyboard buffer itself.
    waiting = KeyWaiting();
    stored = StoredKeyCount();
  });
  EXPECT_TRUE(shownAfterClick) << "the mouse closed the box";
  EXPECT_EQ(ScriptEventsLeft(), 0);
  EXPECT_FALSE(waiting) << "the scan code was left behind";
  EXPECT_EQ(stored, 0);
}

TEST(WaitMessage, GivesBackTheScreenAndTheCursorAsTheyWere) {
  struct Case {
    VideoAdapter adapter;
    int column, row, top, bottom;
  };
  // Column and row count from 1; top and bottom are the scan lines of the cursor's shape. The last
  // case puts the cursor in the screen's lower right corner.
  const Case cases[] = {
      {VideoAdapter::ColourVga, 7, 20, 6, 7},
      {VideoAdapter::ColourVga, 40, 12, 14, 0},  // hidden, in the middle of the box
      {VideoAdapter::Monochrome, 80, 25, 12, 13},
  };
  for (const Case& c : cases) {
    StartMachine(c.adapter);
    VideoCursor inside;
    ScriptAction([&] {
      // The cursor has to be hidden while the box is open, even where it was visible before.
      inside = CurrentVideoCursor();
      StoreKey(KeyWord(13, 0x1C));
    });
    std::vector<std::uint8_t> before, after;
    VideoCursor cursorBefore, cursorAfter;
    RunHeadless([&] {
      StartUp();
      FillScreen();
      PlaceCursor(static_cast<std::uint8_t>(c.column), static_cast<std::uint8_t>(c.row));
      SetCursorShape(static_cast<std::uint8_t>(c.top), static_cast<std::uint8_t>(c.bottom));
      before = ScreenBytes();
      cursorBefore = CurrentVideoCursor();
      WaitMessage(15, 4, LongestMessage);
      after = ScreenBytes();
      cursorAfter = CurrentVideoCursor();
    });
    const std::string what = std::to_string(c.column) + "," + std::to_string(c.row);
    EXPECT_FALSE(inside.Visible()) << what;
    EXPECT_EQ(after, before) << what;
    EXPECT_EQ(cursorAfter.column, cursorBefore.column) << what;
    EXPECT_EQ(cursorAfter.row, cursorBefore.row) << what;
    EXPECT_EQ(cursorAfter.top, cursorBefore.top) << what;
    EXPECT_EQ(cursorAfter.bottom, cursorBefore.bottom) << what;
    // The video cursor counts from 0, so column 7 reads as 6. This shows that the cursor really
    // was where the case put it; the comparisons above would also hold for one that never moved.
    EXPECT_EQ(cursorBefore.column, c.column - 1) << what;
    EXPECT_EQ(OpenWindowCount(), 0) << what;
  }
}

// A message wider than 67 characters would put the box's left edge off
// the screen, where its drawing would wrap into cells the window never
// saved; the box is kept to the widest that fits, and the message to it.
TEST(WaitMessage, KeepsAnOverlongMessageInsideTheScreen) {
  // 67 is the widest message shown whole and 68 the first that is cut. All five lengths must give
  // the same box.
  for (int length : {67, 68, 75, 78, 80}) {
    ScreenText message;
    // Running letters show where the text was cut: one that lost its beginning would not start
    // with "a".
    for (int i = 0; i < length; ++i) message.Append(static_cast<std::uint8_t>('a' + i % 26));
    StartMachine();
    std::vector<std::uint8_t> before, open, after;
    std::string leftSide, rightSide, shown;
    ScriptAction([&] {
      open = ScreenBytes();
      leftSide = RowText(13, 1, 1);
      rightSide = RowText(13, 78, 78);
      // One column more at each side than the message fills, so that the blanks beside it are
      // checked too.
      shown = RowText(13, 6, 74);
      StoreKey(KeyWord(13, 0x1C));
    });
    RunHeadless([&] {
      StartUp();
      FillScreen();
      before = ScreenBytes();
      WaitMessage(15, 4, message);
      after = ScreenBytes();
    });
    const std::string what = std::to_string(length);
    ASSERT_EQ(open.size(), before.size()) << what;
    EXPECT_EQ(BoxWidth, 67) << what;
    EXPECT_EQ(BoxLeft, 6) << what;
    EXPECT_EQ(BoxRight, 73) << what;
    // The window spans columns 1 to 78 of rows 10 to 16; nothing else moves.
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column) {
        if (row >= 10 && row <= 16 && column <= 78) continue;
        const auto i = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
        EXPECT_EQ(open[i], before[i]) << what << " at " << column << "," << row;
        EXPECT_EQ(open[i + 1], before[i + 1]) << what << " at " << column << "," << row;
      }
    EXPECT_EQ(leftSide, "│") << what;
    EXPECT_EQ(rightSide, "│") << what;
    // Its first 67 characters, centred in columns 7 to 73.
    ScreenText cut = message;
    // Shortening the length is enough to cut the text, as the conversion goes by it.
    cut.length = 67;
    EXPECT_EQ(shown, " " + TextToUtf8(cut) + " ") << what;
    EXPECT_EQ(after, before) << what;
  }
}

TEST(WaitMessage, MatchesTheGoldenScreenOfTheLongestMessage) {
  // The screen is not filled with the pattern here, so the golden files hold the box on the screen
  // as StartUp leaves it.
  StartMachine();
  std::string screen, attributes;
  ScriptAction([&] {
    screen = ScreenDump();
    attributes = AttributeDump();
    StoreKey(KeyWord(13, 0x1C));
  });
  RunHeadless([&] {
    StartUp();
    WaitMessage(15, 4, LongestMessage);
  });
  ExpectGolden("dialogs/golden/message_box_41.txt", screen);
  ExpectGolden("dialogs/golden/message_box_41.attributes.txt", attributes);
}

TEST(FlushKeyboard, EmptiesTheBufferButKeepsAScanCodeAlreadyHalfRead) {
  StartMachine();
  // Down reads as 0 and then its scan code 0x50. The first read takes the 0, which leaves the key
  // half read when the flush comes.
  ScriptTypeAhead({KeyWord(0, 0x50), KeyWord('x', 0x2D), KeyWord('y', 0x15)});
  int first = -1, kept = -1, left = -1;
  RunHeadless([&] {
    StartUp();
    first = NextKeyCode();  // Down: 0, its scan code kept
    // x and y must go, but the scan code must stay: a caller that has just read the 0 would
    // otherwise take the next key's code for it.
    FlushKeyboard();
    left = StoredKeyCount();
    kept = NextKeyCode();
  });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(kept, 0x50);
}

}  // namespace
