/*
 * Checks the word functions for space-separated text, where underscores hold a menu item together
 * as one word. One test walks a table: each row names a call, its arguments and the expected
 * answer, and a switch passes them to the matching function. Positions count from 1, and 0 means
 * there is no such word. A second test builds its texts by hand to probe the greatest length and
 * bytes left behind the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "dialogs/word_list.h"

namespace {

constexpr ScreenText DriveItems = Cp437("_Laufwerk_A:__ _Laufwerk_B:__ _Programmende_ ");
constexpr ScreenText OperationItems =
    Cp437("_Schreiben_Schutzfüllung_ _Löschen_Schutzfüllung___ _Erneuern_Schutzfüllung__");

// The values index Names in Describe, so both lists must keep the same order.
enum Call { Count, Start, StartFrom, Extract };

struct Case {
  Call call;
  int a, b;  // N; Start and N; M and K
  ScreenText text;
  // Holds an int for the three counting and position calls and a text for Extract. A row with the
  // wrong kind makes std::get throw.
  std::variant<int, ScreenText> expected;
};

std::string Describe(const Case& c) {
  static const char* const Names[] = {"WordCount", "WordStart", "WordStartFrom", "ExtractWords"};
  return std::string(Names[c.call]) + "(" + std::to_string(c.a) + ", " + std::to_string(c.b) +
         ", \"" + TextToUtf8(c.text) + "\")";
}

TEST(WordList, AnswersEveryCallOfTheTable) {
  // The table's positions rest on these lengths: 14 characters and a space put the second word at
  // 16 and the third at 31, and the trailing space is character 45.
  ASSERT_EQ(DriveItems.length, 45);
  // Each umlaut counts as one character here; as UTF-8 the same text would take 81 bytes.
  ASSERT_EQ(OperationItems.length, 77);
  const auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
  const Case cases[] = {
      {Count, 0, 0, DriveItems, 3},
      {Count, 0, 0, OperationItems, 3},
      {Count, 0, 0, Cp437(""), 0},
      {Count, 0, 0, Cp437("     "), 0},
      {Count, 0, 0, TextFromBytes("a\tb_c^d"), 1},  // only the space separates words
      {Count, 0, 0, Cp437(" a  b "), 2},
      {Start, 1, 0, DriveItems, 1},
      {Start, 2, 0, DriveItems, 16},
      {Start, 3, 0, DriveItems, 31},
      {Start, 4, 0, DriveItems, 0},
      {Start, 0, 0, DriveItems, 0},
      {Start, 1, 0, Cp437(" eins"), 2},
      {Start, 2, 0, Cp437("eins "), 0},  // a trailing space makes no word
      {Start, 1, 0, Cp437(""), 0},
      {StartFrom, 2, 1, DriveItems, 2},  // the rest of the first word counts
      {StartFrom, 16, 2, DriveItems, 31},
      {StartFrom, 15, 1, DriveItems, 16},
      {StartFrom, 45, 1, DriveItems, 0},  // only the trailing space is left
      {StartFrom, 46, 1, DriveItems, 0},  // beyond the text
      {StartFrom, 0, 1, DriveItems, 0},
      {StartFrom, 1, 0, DriveItems, 0},
      {Extract, 3, 1, DriveItems, Cp437("_Programmende_")},
      {Extract, 1, 1, DriveItems, Cp437("_Laufwerk_A:__")},
      {Extract, 1, 2, DriveItems, Cp437("_Laufwerk_A:__ _Laufwerk_B:__")},
      {Extract, 2, 5, DriveItems, Cp437("_Laufwerk_B:__ _Programmende_")},
      {Extract, 1, 255, DriveItems, Cp437("_Laufwerk_A:__ _Laufwerk_B:__ _Programmende_")},
      {Extract, 2, 1, OperationItems, Cp437("_Löschen_Schutzfüllung___")},
      {Extract, 1, 0, DriveItems, Cp437("")},
      {Extract, 0, 1, DriveItems, Cp437("")},
      {Extract, 4, 1, DriveItems, Cp437("")},
      {Extract, 1, 1, Cp437(""), Cp437("")},
      {Extract, 1, 2, Cp437("a  b"), Cp437("a  b")},
      {Extract, 2, 1, Cp437("  a   b   "), Cp437("b")},
  };
  for (const Case& c : cases) {
    switch (c.call) {
      case Count:
        EXPECT_EQ(WordCount(c.text), std::get<int>(c.expected)) << Describe(c);
        break;
      case Start:
        EXPECT_EQ(WordStart(u8(c.a), c.text), std::get<int>(c.expected)) << Describe(c);
        break;
      case StartFrom:
        EXPECT_EQ(WordStartFrom(u8(c.a), u8(c.b), c.text), std::get<int>(c.expected))
            << Describe(c);
        break;
      case Extract:
        EXPECT_EQ(TextToUtf8(ExtractWords(u8(c.a), u8(c.b), c.text)),
                  TextToUtf8(std::get<ScreenText>(c.expected)))
            << Describe(c);
        break;
    }
  }
}

// 255 characters hold at most 128 words, so the 8-bit counter never wraps;
// and a scan never reads past the text's length, whatever lies behind it.
TEST(WordList, HandlesTheLongestTextAndIgnoresBytesBeyondTheLength) {
  ScreenText full;
  // Even i appends an x, so word n starts at 2n - 1: word 128 at 255, the last character.
  for (int i = 0; i < 255; ++i) full.Append(i % 2 == 0 ? 'x' : ' ');
  EXPECT_EQ(WordCount(full), 128);
  EXPECT_EQ(WordStart(128, full), 255);
  EXPECT_EQ(WordStart(129, full), 0);
  EXPECT_EQ(TextToUtf8(ExtractWords(128, 1, full)), "x");

  ScreenText shortened = Cp437("ab cd ef");
  // Only the length changes. A scan that ran on to the old end would count 3 words, extract "cd"
  // and find a third word at 7.
  shortened.length = 4;  // "ab c", with "d ef" left behind in the array
  EXPECT_EQ(WordCount(shortened), 2);
  EXPECT_EQ(TextToUtf8(ExtractWords(2, 1, shortened)), "c");
  EXPECT_EQ(WordStart(3, shortened), 0);
}

}  // namespace
