// Started from the shell: the command line says what is in drive A: and
// drive B:; the rest is the system running on the terminal front end.
#include <cstdio>
#include <string>
#include <vector>

#include "program/command_line.h"
#include "platform/disk/drives.h"
#include "platform/terminal/terminal_run.h"
#include "protect/program_entry.h"

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!line.error.empty()) {
    std::fprintf(stderr, "zelbor: %s (try 'zelbor --help')\n", line.error.c_str());
    return 2;
  }
  if (line.showHelp) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (line.showVersion) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  AssignDrive(1, line.driveA);
  AssignDrive(2, line.driveB);
  return RunOnTerminal([] { ZelborProgram(); });
}
