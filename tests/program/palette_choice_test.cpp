// The full screen's palette from --palette and ZELBOR_PALETTE: the option
// wins, an empty variable is no choice, and the PC's palette is the default.
#include <gtest/gtest.h>

#include "program/command_line.h"
#include "program/palette_choice.h"

namespace {

TEST(PaletteChoice, OptionWinsOverTheEnvironmentAndThePcsPaletteIsTheDefault) {
  struct Case {
    const char* option;
    const char* environment;  // nullptr: not set
    bool keep;                // the terminal's own palette kept
    const char* error;        // a piece of the error; "" when there is none
  };
  const Case cases[] = {
      {"", nullptr, false, ""},
      {"", "", false, ""},
      {"", "terminal", true, ""},
      {"", "pc", false, ""},
      {"terminal", nullptr, true, ""},
      {"pc", "terminal", false, ""},
      {"terminal", "vga", true, ""},  // the variable is not looked at
      {"", "vga", false, "unknown palette 'vga' in ZELBOR_PALETTE; the palettes are pc, terminal"},
      {"", "Terminal", false, "unknown palette 'Terminal' in ZELBOR_PALETTE"},
  };
  for (const Case& c : cases) {
    const std::string label = std::string("--palette '") + c.option + "', ZELBOR_PALETTE " +
                              (c.environment ? "'" + std::string(c.environment) + "'" : "unset");
    bool keep = !c.keep;  // whatever was before does not count
    const std::string error = ChoosePalette(c.option, c.environment, keep);
    if (*c.error == '\0')
      EXPECT_EQ(error, "") << label;
    else
      EXPECT_NE(error.find(c.error), std::string::npos) << label << ": " << error;
    EXPECT_EQ(keep, c.keep) << label;
  }
}

TEST(PaletteChoice, TheCommandLineTakesOnlyThePalettesThereAre) {
  EXPECT_EQ(ParseCommandLine({"--palette", "terminal", "a.img"}).palette, "terminal");
  EXPECT_EQ(ParseCommandLine({"--palette=pc"}).palette, "pc");
  EXPECT_EQ(ParseCommandLine({"--pal", "pc"}).palette, "pc");
  EXPECT_EQ(ParseCommandLine({"--palette", "vga"}).error,
            "unknown palette 'vga' for --palette; the palettes are pc, terminal");
  EXPECT_EQ(ParseCommandLine({"--palette"}).error,
            "option '--palette' requires an argument (the palettes are pc, terminal)");
}

}  // namespace
