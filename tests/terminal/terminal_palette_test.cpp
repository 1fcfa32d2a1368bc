// Whether a 16-colour terminal's bright white stands out from its white,
// from what it answers about its palette, and so whether the intensified
// foregrounds (the hot letters) need bold as well.
#include <gtest/gtest.h>

#include <vector>

#include "platform/terminal/terminal_palette.h"

namespace {

TEST(TerminalPalette, BrightWhiteStandsOutOnlyFromADarkWhite) {
  struct Case {
    const char* palette;
    PaletteColour white, brightWhite;
    bool standsOut;
  };
  const Case cases[] = {
      {"the PC's", {0xAA, 0xAA, 0xAA}, {0xFF, 0xFF, 0xFF}, true},
      {"PuTTY's", {0xBB, 0xBB, 0xBB}, {0xFF, 0xFF, 0xFF}, true},
      {"the 256-colour table's system grey", {0xC0, 0xC0, 0xC0}, {0xFF, 0xFF, 0xFF}, true},
      {"xterm's and rxvt's", {0xE5, 0xE5, 0xE5}, {0xFF, 0xFF, 0xFF}, false},
      {"VTE's Tango", {0xD3, 0xD7, 0xCF}, {0xEE, 0xEE, 0xEC}, false},
      {"Windows Terminal's Campbell", {0xCC, 0xCC, 0xCC}, {0xF2, 0xF2, 0xF2}, false},
      {"the same colour", {0x80, 0x80, 0x80}, {0x80, 0x80, 0x80}, false},
      {"bright darker than white", {0xFF, 0xFF, 0xFF}, {0xAA, 0xAA, 0xAA}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(StandsOutFrom(c.brightWhite, c.white), c.standsOut) << c.palette;
}

ColourReport Answer(int index, int red, int green, int blue) { return {index, red, green, blue}; }

// The answers as terminals give them: with the entry, without it (tmux
// 3.3, which knows only entries 0 to 7 and answers only those), none at
// all; answers to questions not asked change nothing.
TEST(TerminalPalette, AnswersDecideWhetherIntensityNeedsBold) {
  struct Case {
    const char* terminal;
    std::vector<ColourReport> answers;
    bool bold;
  };
  const Case cases[] = {
      {"no answer: the common palettes", {}, true},
      {"xterm's palette", {Answer(7, 0xE5, 0xE5, 0xE5), Answer(15, 0xFF, 0xFF, 0xFF)}, true},
      {"the PC's palette", {Answer(7, 0xAA, 0xAA, 0xAA), Answer(15, 0xFF, 0xFF, 0xFF)}, false},
      {"answered in the other order", {Answer(15, 0xFF, 0xFF, 0xFF), Answer(7, 0xAA, 0xAA, 0xAA)}, false},
      {"a dark white and a dark bright white", {Answer(7, 0xAA, 0xAA, 0xAA), Answer(15, 0xB0, 0xB0, 0xB0)}, true},
      {"only white, a dark one (bright white taken as #FFFFFF)", {Answer(7, 0xAA, 0xAA, 0xAA)}, false},
      {"only white, a light one", {Answer(7, 0xE5, 0xE5, 0xE5)}, true},
      {"only bright white", {Answer(15, 0xFF, 0xFF, 0xFF)}, true},
      {"tmux 3.3: white without its entry", {Answer(-1, 0xAA, 0xAA, 0xAA)}, false},
      {"both without their entries, in order", {Answer(-1, 0xAA, 0xAA, 0xAA), Answer(-1, 0xB0, 0xB0, 0xB0)}, true},
      {"an entry not asked about", {Answer(1, 0x10, 0x10, 0x10)}, true},
      {"white answered twice: the first counts", {Answer(7, 0xAA, 0xAA, 0xAA), Answer(7, 0xE5, 0xE5, 0xE5)}, false},
      {"more answers than questions", {Answer(7, 0xAA, 0xAA, 0xAA), Answer(15, 0xFF, 0xFF, 0xFF), Answer(-1, 0xFF, 0xFF, 0xFF)}, false},
  };
  for (const Case& c : cases) {
    StartPaletteQuestions(1000);
    for (const ColourReport& answer : c.answers) TakePaletteAnswer(answer);
    EXPECT_EQ(IntensityNeedsBold(), c.bold) << c.terminal;
  }
}

// The questions go out as one write: both entries, then the device
// attributes, whose answer ends the wait for answers; until then they are
// due for a while after the questions.
TEST(TerminalPalette, TheDeviceAttributesEndTheWaitForAnswers) {
  EXPECT_EQ(PaletteQuestions(), "\x1b]4;7;?\x1b\\\x1b]4;15;?\x1b\\\x1b[c");
  StartPaletteQuestions(1000);
  EXPECT_EQ(PaletteAnswersDueUntil(), 1000 + PaletteAnswerWaitMs);
  TakePaletteAnswer(Answer(7, 0xAA, 0xAA, 0xAA));
  EXPECT_EQ(PaletteAnswersDueUntil(), 1000 + PaletteAnswerWaitMs);
  TakeDeviceAttributes();
  EXPECT_EQ(PaletteAnswersDueUntil(), 0u);
  // What the terminal says after its attributes is no answer.
  TakePaletteAnswer(Answer(-1, 0xFF, 0xFF, 0xFF));
  EXPECT_FALSE(IntensityNeedsBold());
  // A new start forgets what was known.
  StartPaletteQuestions(5000);
  EXPECT_TRUE(IntensityNeedsBold());
}

}  // namespace
