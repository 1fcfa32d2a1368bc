/*
 * Checks on a headless machine that the window kit covers the screen and gives it back. Each test
 * starts from a helper that fills the screen with a known pattern and sets a known cursor. It then
 * opens and closes windows or changes the cursor, and compares screen bytes, single cells, cursor
 * lines or the noted error with the expected state. Closing takes the most recently opened window
 * first.
 */
#include <gtest/gtest.h>

#include "platform/dos/console.h"
#include "platform/headless/headless.h"
#include "platform/pc/ports.h"
#include "platform/pc/video_adapter.h"
#include "platform/window_kit/window_kit.h"
#include "screen/screen_writer.h"

namespace {

void StartKit(VideoAdapter adapter = VideoAdapter::ColourVga) {
  StartHeadless(MachineSetup{adapter});
  InitConsole();
  InitScreenWriter();
  InitWindowKit();
  // Something to cover and give back: a pattern in every cell.
  for (int row = 1; row <= 25; ++row) {
    ScreenText text;
    for (int column = 1; column <= 80; ++column)
      text.Append(static_cast<std::uint8_t>('A' + (row * 7 + column) % 26));
    PutText(1, static_cast<std::uint8_t>(row), static_cast<TextAttr>(row), text);
  }
  // This position and shape differ from what the tests set later, so a restored cursor can be told
  // apart.
  PlaceCursor(33, 7);
  SetCursorShape(3, 9);
}

struct CursorSnapshot {
  VideoCursor cursor;
  bool operator==(const CursorSnapshot& o) const {
    return cursor.column == o.cursor.column && cursor.row == o.cursor.row &&
           cursor.top == o.cursor.top && cursor.bottom == o.cursor.bottom;
  }
};

CursorSnapshot Cursor() { return {CurrentVideoCursor()}; }

TEST(WindowKit, CloseGivesBackTheScreenAndTheCursor) {
  for (VideoAdapter adapter : {VideoAdapter::ColourVga, VideoAdapter::ColourPlain,
                               VideoAdapter::Monochrome}) {
    StartKit(adapter);
    const auto screen = ScreenBytes();
    const CursorSnapshot cursor = Cursor();
    OpenWindow(1, 1, 80, 25, 15, 1, 2);
    OpenWindow(22, 10, 56, 16, 15, 4, 1);
    // Shape and position both change while the windows are open, so the final comparison shows
    // that closing restores both.
    HiddenCursor();
    PlaceCursor(1, 1);
    EXPECT_EQ(OpenWindowCount(), 2);
    EXPECT_EQ(ScreenChar(22, 10), 218);
    EXPECT_EQ(ScreenChar(1, 1), 201);
    CloseWindow();
    EXPECT_EQ(ScreenChar(22, 10), ' ') << "the inner window gives back the outer one's inside";
    // The outer window's background 1 and foreground 15 make 1 * 16 + 15 = 0x1F.
    EXPECT_EQ(ScreenAttr(22, 10), 0x1F);
    CloseWindow();
    EXPECT_EQ(ScreenBytes(), screen);
    EXPECT_TRUE(Cursor() == cursor);
    EXPECT_EQ(TakeWindowError(), WindowOk);
  }
}

TEST(WindowKit, AtMostTenWindowsAndErrorsOnlyNoted) {
  StartKit();
  // The tenth window spans 10, 10 to 49, 21, so all of them fit on the screen.
  for (int i = 0; i < 10; ++i)
    OpenWindow(static_cast<std::uint8_t>(1 + i), static_cast<std::uint8_t>(1 + i),
               static_cast<std::uint8_t>(40 + i), static_cast<std::uint8_t>(12 + i), 15, 1, 1);
  EXPECT_EQ(TakeWindowError(), WindowOk);
  const auto screen = ScreenBytes();
  OpenWindow(30, 5, 70, 20, 15, 2, 2);
  EXPECT_EQ(TakeWindowError(), WindowTooMany);
  EXPECT_EQ(TakeWindowError(), WindowOk) << "reading the code clears it";
  EXPECT_EQ(OpenWindowCount(), 10);
  EXPECT_EQ(ScreenBytes(), screen) << "a refused window draws nothing";
  for (int i = 0; i < 10; ++i) CloseWindow();
  // One close more than there are windows, which must be noted as an error.
  CloseWindow();
  EXPECT_EQ(TakeWindowError(), WindowNoneOpen);
}

TEST(WindowKit, ShadowStylesSaveTheShadowToo) {
  StartKit();
  const auto screen = ScreenBytes();
  OpenWindow(10, 5, 30, 12, 15, 1, 7);  // style 2 with a shadow
  EXPECT_EQ(ScreenChar(10, 5), 201) << "style 7 draws the frame of style 2";
  // The window takes rows 5 to 12, its shadow rows 6 to 13: one down and one to the left.
  for (int row = 6; row <= 13; ++row) {
    EXPECT_EQ(ScreenChar(9, row), 219) << row;
    EXPECT_EQ(ScreenAttr(9, row), 0x08) << row;
  }
  for (int column = 9; column <= 29; ++column) EXPECT_EQ(ScreenChar(column, 13), 219) << column;
  EXPECT_NE(ScreenChar(9, 5), 219) << "the shadow starts one row below the top";
  EXPECT_NE(ScreenChar(30, 13), 219) << "and ends one column left of the right edge";
  CloseWindow();
  EXPECT_EQ(ScreenBytes(), screen);

  // The shadow would need column 0, so the frame is drawn without one.
  OpenWindow(1, 5, 30, 12, 15, 1, 7);  // no room for a shadow in column 1
  EXPECT_EQ(ScreenChar(1, 5), 201);
  EXPECT_NE(ScreenChar(10, 13), 219);
  CloseWindow();
  EXPECT_EQ(ScreenBytes(), screen);
}

TEST(WindowKit, CursorOperations) {
  StartKit();
  std::uint8_t column = 0, row = 0, top = 0, bottom = 0;
  SaveCursorState(column, row, top, bottom);
  EXPECT_EQ(column, 33);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(top, 3);
  EXPECT_EQ(bottom, 9);
  HiddenCursor();
  // The start line lies below the end line, which makes the cursor invisible.
  EXPECT_EQ(CurrentVideoCursor().top, 14);
  EXPECT_EQ(CurrentVideoCursor().bottom, 0);
  EXPECT_FALSE(CurrentVideoCursor().Visible());
  NormalCursor();
  EXPECT_EQ(CurrentVideoCursor().top, 6);
  EXPECT_EQ(CurrentVideoCursor().bottom, 7);
  EXPECT_TRUE(CurrentVideoCursor().Visible());

  StartKit(VideoAdapter::Monochrome);
  NormalCursor();
  EXPECT_EQ(CurrentVideoCursor().top, 12);
  EXPECT_EQ(CurrentVideoCursor().bottom, 13);
}

TEST(WindowKit, SavesAndRestoresThroughTheRetraceWaitOnAPlainColourAdapter) {
  StartKit(VideoAdapter::ColourPlain);
  ASSERT_EQ(SnowCheck, 1);
  const auto screen = ScreenBytes();
  OpenWindow(5, 5, 9, 8, 15, 1, 1);
  // Read after the open, so that only the close's waits enter the difference: columns 5 to 9 by
  // rows 5 to 8.
  const std::uint64_t afterOpen = InterruptDisableCount();
  CloseWindow();
  // The close stores the 5 x 4 saved cells, each through one retrace wait.
  EXPECT_EQ(InterruptDisableCount() - afterOpen, 20u);
  EXPECT_EQ(ScreenBytes(), screen);
}

}  // namespace
