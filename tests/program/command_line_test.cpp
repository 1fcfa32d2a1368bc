#include <gtest/gtest.h>

#include "program/command_line.h"

namespace {

struct Case {
  std::vector<std::string> arguments;
  std::string driveA, driveB;
  bool help, version, error;
};

TEST(CommandLine, DrivesOptionsAndErrors) {
  const Case cases[] = {
      {{}, "", "", false, false, false},
      {{"a.img"}, "a.img", "", false, false, false},
      {{"a.img", "b.ima"}, "a.img", "b.ima", false, false, false},
      {{"", "b.ima"}, "", "b.ima", false, false, false},  // empty A: means no disk there
      {{"--help"}, "", "", true, false, false},
      {{"--version"}, "", "", false, true, false},
      {{"--", "-odd.img"}, "-odd.img", "", false, false, false},
      {{"-"}, "-", "", false, false, false},
      {{"-x"}, "", "", false, false, true},
      {{"--helpme"}, "", "", false, false, true},
      {{"a", "b", "c"}, "", "", false, false, true},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    const std::string label = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(!line.error.empty(), c.error) << label;
    if (c.error) {
      EXPECT_EQ(line.error.find('\n'), std::string::npos) << "usage errors are one line";
      continue;
    }
    EXPECT_EQ(line.driveA, c.driveA) << label;
    EXPECT_EQ(line.driveB, c.driveB) << label;
    EXPECT_EQ(line.showHelp, c.help) << label;
    EXPECT_EQ(line.showVersion, c.version) << label;
  }
}

}  // namespace
