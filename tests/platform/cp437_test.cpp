#include <gtest/gtest.h>

#include <set>

#include "platform/cp437.h"
#include "platform/types.h"

namespace {

TEST(Cp437, EveryCodeHasItsOwnGlyphExceptTheBlanks) {
  // 0, 32 and 255 all look blank on a PC screen; every other code must map
  // to a distinct character, or a terminal would show two codes alike.
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    if (code == 0 || code == 32 || code == 255) continue;
    EXPECT_TRUE(seen.insert(Cp437Glyphs[static_cast<std::size_t>(code)]).second) << code;
  }
  EXPECT_EQ(Cp437Glyphs[8], U'\u25D8');   // inverse bullet, not backspace
  EXPECT_EQ(Cp437Glyphs[10], U'\u25D9');  // inverse circle, not line feed
  EXPECT_EQ(Cp437Glyphs[177], U'\u2592');
  EXPECT_EQ(Cp437Glyphs[254], U'\u25A0');
}

TEST(Cp437, GermanLettersRoundTrip) {
  struct Case {
    char32_t unicode;
    int code;
  };
  const Case cases[] = {{U'ü', 129}, {U'ä', 132}, {U'ö', 148}, {U'Ä', 142},
                        {U'Ö', 153}, {U'Ü', 154}, {U'ß', 225}, {U'\u00A0', 255},
                        {U'A', 65},  {U' ', 32},  {U'€', -1}};
  for (const Case& c : cases) EXPECT_EQ(Cp437FromUnicode(c.unicode), c.code) << c.code;
}

TEST(Cp437, CompileTimeTextsAreCodePage437) {
  constexpr ScreenText text = Cp437("Füllbytes ■");
  ASSERT_EQ(text.length, 11);
  EXPECT_EQ(text.At(2), 129);
  EXPECT_EQ(text.At(11), 254);
  EXPECT_EQ(TextToUtf8(text), "Füllbytes ■");
}

TEST(Cp437, MalformedUtf8AlwaysAdvances) {
  const std::string_view inputs[] = {"\xC3", "\xE2\x96", "\xFF", "\xC3\x41"};
  for (std::string_view input : inputs) {
    std::size_t pos = 0;
    EXPECT_EQ(DecodeUtf8(input, pos), U'\uFFFD');
    EXPECT_EQ(pos, 1u);
  }
}

}  // namespace
