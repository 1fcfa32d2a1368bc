/*
 * Runs a full-screen window from opening to closing with one scripted key, checking that the
 * screen bytes end as they began.
 */
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/headless.h"
#include "platform/window_kit.h"
#include "screen/boxes.h"
#include "screen/screen_writer.h"

TEST(Smoke, WindowGrowsAndRestores) {
  StartHeadless();
  ScriptKey('x');
  const auto before = ScreenBytes();
  std::uint8_t key = 0;
  const HeadlessResult result = RunHeadless([&] {
    InitConsole();
    InitScreenWriter();
    InitWindowKit();
    OpenWindow(1, 1, 80, 25, 15, 1, 2);
    key = NextKeyCode();
    EXPECT_EQ(ScreenChar(1, 1), 201);
    EXPECT_EQ(ScreenAttr(40, 12), 0x1F);
    CloseWindow();
  });
  EXPECT_EQ(key, 'x');
  // Growing from column 39 to 1 takes 38 steps with one wait each; closing adds none.
  EXPECT_EQ(HeadlessSleeps().size(), 38u);
  EXPECT_EQ(ScreenBytes(), before);
  EXPECT_FALSE(result.scriptRanOut);
}
