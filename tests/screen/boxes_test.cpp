/*
 * Draws boxes on a headless 80 by 25 text screen and reads the cells back to check which ones
 * changed. Each test restarts the screen filled with '#' in attribute 0x07, so a stray write shows
 * in either the character or the colour. For the growing box, a sleep hook samples the screen at
 * every wait and reduces it to a rectangle, and the tests then assert on that sequence. The frame
 * tests look at single glyphs instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos/console.h"
#include "platform/headless/headless.h"
#include "screen/boxes.h"
#include "screen/screen_writer.h"

namespace {

// Edges are 1-based and inclusive, so 10,10-13,13 is four cells each way.
struct Rect {
  int left, top, right, bottom;
  friend bool operator==(const Rect&, const Rect&) = default;
};

std::string Show(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

void StartWriter() {
  StartHeadless();
  InitConsole();
  InitScreenWriter();
  // A background that every box write shows up against.
  for (int row = 1; row <= 25; ++row)
    PutText(1, static_cast<std::uint8_t>(row), 0x07, CharRun(80, '#'));
}

// The smallest rectangle holding every cell in the attribute.
Rect CellsInAttribute(std::uint8_t attribute) {
  // Starts inside out so the first match sets all four edges; with no match it comes back as
  // 81,26-0,0, which equals no real box.
  Rect r{81, 26, 0, 0};
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      if (ScreenAttr(column, row) == attribute) {
        r.left = std::min(r.left, column);
        r.top = std::min(r.top, row);
        r.right = std::max(r.right, column);
        r.bottom = std::max(r.bottom, row);
      }
  return r;
}

// Relies on the '#' and 0x07 fill from StartWriter, so it only means something on a screen
// prepared there.
bool OutsideUntouched(const Rect& target) {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const bool inside = column >= target.left && column <= target.right && row >= target.top &&
                          row <= target.bottom;
      if (!inside && (ScreenChar(column, row) != '#' || ScreenAttr(column, row) != 0x07))
        return false;
    }
  return true;
}

// The boxes an ExpandBox draws, as seen at each of its waits, then the
// final one.
std::vector<Rect> GrowthOf(const Rect& target) {
  StartWriter();
  std::vector<Rect> boxes;
  bool stayedInside = true;
  // Runs inside ExpandBox at each wait. Earlier boxes may leave cells in 0x1F (15 on 1), so the
  // measured rectangle is the newest box only because boxes never shrink.
  SetSleepHook([&](unsigned ms) {
    EXPECT_EQ(ms, 10u);
    boxes.push_back(CellsInAttribute(0x1F));
    // Once false it stays false, so a stray write that a later step covers up still fails the
    // test.
    stayedInside = stayedInside && OutsideUntouched(target);
  });
  ExpandBox(static_cast<std::int16_t>(target.left), static_cast<std::int16_t>(target.top),
            static_cast<std::int16_t>(target.right), static_cast<std::int16_t>(target.bottom), 15,
            1, 2);
  // The last box is drawn after the last wait, so the hook never sees it; this is also why there
  // is one sleep fewer than boxes.
  boxes.push_back(CellsInAttribute(0x1F));
  EXPECT_TRUE(stayedInside && OutsideUntouched(target)) << "wrote outside " << Show(target);
  EXPECT_EQ(HeadlessSleeps().size(), boxes.size() - 1) << "one wait between two boxes";
  return boxes;
}

// The number of the first box (1-based) that satisfies pred.
template <typename Pred>
int FirstBox(const std::vector<Rect>& boxes, Pred pred) {
  for (std::size_t i = 0; i < boxes.size(); ++i)
    if (pred(boxes[i])) return static_cast<int>(i) + 1;
  // Zero means no box matched, which can't be mistaken for a 1-based number.
  return 0;
}

TEST(ExpandBox, FullScreenGrowsOneColumnAStep) {
  const Rect target{1, 1, 80, 25};
  const auto boxes = GrowthOf(target);
  // The left edge goes from 39 to 1 in 38 steps, which makes 39 boxes. Asserted before the
  // indexing below, which would otherwise run past the end.
  ASSERT_EQ(boxes.size(), 39u);
  EXPECT_EQ(boxes[0], (Rect{39, 12, 42, 15}));
  EXPECT_EQ(boxes[1], (Rect{38, 11, 43, 16}));
  EXPECT_EQ(FirstBox(boxes, [](const Rect& r) { return r.top == 1 && r.bottom == 25; }), 12)
      << "rows reach 1 to 25 after 11 steps";
  EXPECT_EQ(boxes[37], (Rect{2, 1, 79, 25}));
  EXPECT_EQ(boxes[38], target);
}

TEST(ExpandBox, TallNarrowBoxGrowsTwoColumnsAStep) {
  const Rect target{30, 5, 40, 20};
  const auto boxes = GrowthOf(target);
  ASSERT_EQ(boxes.size(), 7u);
  EXPECT_EQ(boxes[0], (Rect{34, 11, 37, 14}));
  EXPECT_EQ(boxes[1], (Rect{32, 10, 39, 15}));
  // The left edge goes 34, 32, 30 and the right 37, 39, 40: the last step is cut short at the
  // target instead of reaching 41.
  EXPECT_EQ(FirstBox(boxes, [](const Rect& r) { return r.left == 30 && r.right == 40; }), 3);
  // Rows still move one at a time, 11 to 5 and 14 to 20, so height sets the count: six steps,
  // seven boxes.
  EXPECT_EQ(FirstBox(boxes, [](const Rect& r) { return r.top == 5 && r.bottom == 20; }), 7);
}

TEST(ExpandBox, WideLowBoxStopsEachEdgeAtItsTarget) {
  const Rect target{20, 10, 60, 16};
  const auto boxes = GrowthOf(target);
  // The left edge needs 19 steps (39 to 20) but the right only 18 (42 to 60), so the right waits
  // at its target for the final step.
  ASSERT_EQ(boxes.size(), 20u);
  EXPECT_EQ(boxes[0], (Rect{39, 12, 42, 15}));
  EXPECT_EQ(FirstBox(boxes, [](const Rect& r) { return r.top == 10; }), 3);
  EXPECT_EQ(FirstBox(boxes, [](const Rect& r) { return r.bottom == 16; }), 2);
  EXPECT_EQ(boxes[19], target);
}

TEST(ExpandBox, SmallTargetIsDrawnWaitedForAndDrawnAgain) {
  // None is larger than four by four, the size of the first box elsewhere, so there is nothing to
  // grow.
  for (const Rect& target : {Rect{10, 10, 13, 13}, Rect{5, 5, 6, 5}, Rect{7, 3, 9, 6}}) {
    const auto boxes = GrowthOf(target);
    ASSERT_EQ(boxes.size(), 2u) << Show(target);
    EXPECT_EQ(boxes[0], target);
    EXPECT_EQ(boxes[1], target);
  }
}

TEST(FrameBox, DoubleLineFrame) {
  StartWriter();
  FrameBox(10, 5, 20, 8, 15, 1, 2);
  auto glyphs = [](int row, int from, int to) {
    std::string s;
    // Glyphs above 127 may turn negative as char; the expected strings use the same cast, so both
    // sides agree.
    for (int column = from; column <= to; ++column) s += static_cast<char>(ScreenChar(column, row));
    return s;
  };
  EXPECT_EQ(ScreenChar(10, 5), 201);
  EXPECT_EQ(glyphs(5, 11, 19), std::string(9, static_cast<char>(205)));
  EXPECT_EQ(ScreenChar(20, 5), 187);
  for (int row : {6, 7}) {
    EXPECT_EQ(ScreenChar(10, row), 186);
    EXPECT_EQ(ScreenChar(20, row), 186);
    EXPECT_EQ(glyphs(row, 11, 19), std::string(9, '#')) << "a frame leaves the inside alone";
  }
  EXPECT_EQ(ScreenChar(10, 8), 200);
  EXPECT_EQ(glyphs(8, 11, 19), std::string(9, static_cast<char>(205)));
  EXPECT_EQ(ScreenChar(20, 8), 188);
  EXPECT_EQ(CellsInAttribute(0x1F), (Rect{10, 5, 20, 8}));
}

TEST(FrameBox, EveryStyleHasItsSixCharacters) {
  struct Case {
    int style;
    int topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
  };
  // Styles 1 to 4 are line sets and 0 is blanks. Any other value here is itself the character for
  // all six pieces, cut to its low byte: 0x141 gives 0x41, which is 65.
  const Case cases[] = {
      {0, 32, 32, 32, 32, 32, 32},       {1, 218, 191, 192, 217, 196, 179},
      {2, 201, 187, 200, 188, 205, 186}, {3, 214, 183, 211, 189, 196, 186},
      {4, 213, 184, 212, 190, 205, 179}, {5, 5, 5, 5, 5, 5, 5},
      {65, 65, 65, 65, 65, 65, 65},      {0x141, 65, 65, 65, 65, 65, 65},
  };
  for (const Case& c : cases) {
    StartWriter();
    FrameBox(3, 3, 6, 6, 7, 0, static_cast<std::int16_t>(c.style));
    EXPECT_EQ(ScreenChar(3, 3), c.topLeft) << c.style;
    EXPECT_EQ(ScreenChar(6, 3), c.topRight) << c.style;
    EXPECT_EQ(ScreenChar(3, 6), c.bottomLeft) << c.style;
    EXPECT_EQ(ScreenChar(6, 6), c.bottomRight) << c.style;
    EXPECT_EQ(ScreenChar(4, 3), c.horizontal) << c.style;
    EXPECT_EQ(ScreenChar(5, 6), c.horizontal) << c.style;
    EXPECT_EQ(ScreenChar(3, 4), c.vertical) << c.style;
    EXPECT_EQ(ScreenChar(6, 5), c.vertical) << c.style;
  }
}

// Top and bottom share the cells when there is one row, so the result depends on drawing order:
// 192 and 217 replace the top corners 218 and 191.
TEST(FrameBox, DegenerateRectanglesKeepTheLaterPieces) {
  StartWriter();
  FrameBox(10, 4, 14, 4, 15, 1, 1);  // one row: the bottom line wins
  EXPECT_EQ(ScreenChar(10, 4), 192);
  EXPECT_EQ(ScreenChar(12, 4), 196);
  EXPECT_EQ(ScreenChar(14, 4), 217);

  FrameBox(20, 4, 21, 6, 15, 1, 1);  // two columns: corners side by side
  EXPECT_EQ(ScreenChar(20, 4), 218);
  EXPECT_EQ(ScreenChar(21, 4), 191);
  EXPECT_EQ(ScreenChar(20, 5), 179);
  EXPECT_EQ(ScreenChar(21, 5), 179);
  EXPECT_EQ(ScreenChar(20, 6), 192);
  EXPECT_EQ(ScreenChar(21, 6), 217);
  // With no columns between the corners, the horizontal run must be empty and not spill to the
  // right.
  EXPECT_EQ(ScreenChar(22, 4), '#');
}

TEST(FrameAndBlank, StyleZeroBlanksTheWholeRectangle) {
  StartWriter();
  FrameAndBlank(2, 2, 79, 24, 0, 1, 0);
  for (int row = 2; row <= 24; ++row)
    for (int column = 2; column <= 79; ++column) {
      // ASSERT stops at the first bad cell, where EXPECT could report up to 1794 of them.
      ASSERT_EQ(ScreenChar(column, row), ' ') << column << "," << row;
      ASSERT_EQ(ScreenAttr(column, row), 0x10) << column << "," << row;
    }
  EXPECT_TRUE(OutsideUntouched(Rect{2, 2, 79, 24}));
}

}  // namespace
