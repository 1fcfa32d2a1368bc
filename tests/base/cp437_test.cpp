#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "platform/base/cp437.h"
#include "platform/base/types.h"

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

TEST(Utf8, LeadBytesGiveTheLengthOfTheirCharacter) {
  struct Case {
    unsigned char lead;
    std::size_t length;
  };
  const Case cases[] = {{0x00, 1}, {'A', 1},  {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2},
                        {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 0},
                        {0xFF, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Length(c.lead), c.length) << int(c.lead);
    EXPECT_EQ(IsUtf8Continuation(c.lead), c.lead >= 0x80 && c.lead < 0xC0) << int(c.lead);
  }
}

TEST(Utf8, OnlyWellFormedSequencesPassTheStrictCheck) {
  struct Case {
    std::string_view bytes;
    std::size_t length;
  };
  const Case cases[] = {
      {"A", 1},
      {"\xC3\xBC", 2},           // ü
      {"\xC2\x80", 2},           // the lowest two-byte character
      {"\xC0\x80", 0},           // overlong NUL
      {"\xC1\xBF", 0},           // overlong DEL
      {"\xE0\xA0\x80", 3},       // U+0800
      {"\xE0\x9F\xBF", 0},       // overlong U+07FF
      {"\xED\x9F\xBF", 3},       // U+D7FF, the last before the surrogates
      {"\xED\xA0\x80", 0},       // a surrogate
      {"\xEF\xBF\xBD", 3},       // U+FFFD
      {"\xF0\x90\x80\x80", 4},   // U+10000
      {"\xF0\x8F\xBF\xBF", 0},   // overlong U+FFFF
      {"\xF4\x8F\xBF\xBF", 4},   // U+10FFFF, the last character
      {"\xF4\x90\x80\x80", 0},   // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xE2\x96", 0},           // cut short by the end
      {"\xE2\x41\x80", 0},       // a letter where a continuation must be
      {"\x80", 0},
      {"\xFE", 0},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char b : c.bytes) shown += std::to_string(static_cast<unsigned char>(b)) + " ";
    EXPECT_EQ(WellFormedUtf8Length(c.bytes, 0), c.length) << shown;
  }
  // The check looks at the character at pos, not at the text's start.
  EXPECT_EQ(WellFormedUtf8Length("ab\xC3\xBC", 2), 2u);
  EXPECT_EQ(WellFormedUtf8Length("ab\xC3", 2), 0u);
}

TEST(Utf8, WriterAndReadersAgreeOnEveryCharacter) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates are no characters
    const auto code = static_cast<std::uint32_t>(c);
    std::string bytes;
    AppendUtf8(c, bytes);
    ASSERT_EQ(Utf8Length(static_cast<unsigned char>(bytes[0])), bytes.size()) << std::hex << code;
    ASSERT_EQ(WellFormedUtf8Length(bytes, 0), bytes.size()) << std::hex << code;
    for (std::size_t i = 1; i < bytes.size(); ++i)
      ASSERT_TRUE(IsUtf8Continuation(static_cast<unsigned char>(bytes[i]))) << std::hex << code;
    std::size_t pos = 0;
    ASSERT_EQ(DecodeUtf8(bytes, pos), c) << std::hex << code;
    ASSERT_EQ(pos, bytes.size());
  }
}

TEST(Utf8, TheLenientDecoderTakesOverlongFormsAsTheirValue) {
  // The screen's texts and the terminal's keys are read leniently: an
  // overlong A is still an A there (only the JSON reports are strict).
  std::size_t pos = 0;
  EXPECT_EQ(DecodeUtf8("\xC1\x81", pos), U'A');
  EXPECT_EQ(pos, 2u);
  pos = 0;
  EXPECT_EQ(DecodeUtf8("\xED\xA0\x80", pos), char32_t{0xD800});
  EXPECT_EQ(pos, 3u);
}

}  // namespace
