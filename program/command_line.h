// The command line of the platform layer: the images or devices in the
// drives. The system itself reads no command line.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  std::string driveA;  // empty: no disk in drive A:
  std::string driveB;
  bool showHelp = false;
  bool showVersion = false;
  std::string error;  // a one-line usage error; empty when the line is good
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
// The text of --help.
std::string UsageText();
std::string VersionText();
