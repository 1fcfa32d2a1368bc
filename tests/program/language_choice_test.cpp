// The full screen's language from --lang and ZELBOR_LANG: the option wins,
// an empty variable is no choice, and German is what is left.
#include <gtest/gtest.h>

#include "dialogs/screen_language.h"
#include "program/language_choice.h"

namespace {

TEST(LanguageChoice, OptionWinsOverTheEnvironmentAndGermanIsTheDefault) {
  struct Case {
    const char* option;
    const char* environment;  // nullptr: not set
    const char* language;     // what the screen shows then
    const char* error;        // a piece of the error; "" when there is none
  };
  const Case cases[] = {
      {"", nullptr, "de", ""},
      {"", "", "de", ""},
      {"", "en", "en", ""},
      {"", "de", "de", ""},
      {"en", nullptr, "en", ""},
      {"de", "en", "de", ""},
      {"en", "de", "en", ""},
      {"en", "fr", "en", ""},  // the variable is not looked at
      {"", "fr", "de", "unknown language 'fr' in ZELBOR_LANG; the languages are de, en"},
      {"", "en_GB.UTF-8", "de", "unknown language 'en_GB.UTF-8' in ZELBOR_LANG"},
  };
  for (const Case& c : cases) {
    const std::string label = std::string("--lang '") + c.option + "', ZELBOR_LANG " +
                              (c.environment ? "'" + std::string(c.environment) + "'" : "unset");
    ScreenLanguage = 1;  // whatever was before does not count
    const std::string error = ChooseScreenLanguage(c.option, c.environment);
    if (*c.error == '\0')
      EXPECT_EQ(error, "") << label;
    else
      EXPECT_NE(error.find(c.error), std::string::npos) << label << ": " << error;
    EXPECT_EQ(ScreenLanguage, ScreenLanguageNamed(c.language)) << label;
  }
  ScreenLanguage = 0;
}

TEST(LanguageChoice, KnowsTheLanguagesByTheirNamesGermanFirst) {
  EXPECT_EQ(ScreenLanguageNamed("de"), 0);
  EXPECT_GT(ScreenLanguageNamed("en"), 0);
  for (const char* name : {"", "DE", "english", "en ", "e"})
    EXPECT_EQ(ScreenLanguageNamed(name), -1) << name;
  EXPECT_EQ(ScreenLanguageNames().substr(0, 4), "de, ");
}

}  // namespace
