// Started from the shell: with an operation (--status, --protect, --remove,
// --renew) the images are done one after the other without a terminal;
// otherwise the command line says what is in drive A: and drive B:, and the
// system runs full-screen on the terminal front end.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/disk/drives.h"
#include "platform/terminal/terminal_run.h"
#include "program/batch.h"
#include "program/command_line.h"
#include "program/image_path.h"
#include "program/language_choice.h"
#include "program/quit_note.h"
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
  if (line.operation != ImageOperation::None) return RunBatch(line, stdout, stderr);

  const std::string languageProblem =
      ChooseScreenLanguage(line.language, std::getenv("ZELBOR_LANG"));
  if (!languageProblem.empty()) {
    std::fprintf(stderr, "zelbor: %s\n", languageProblem.c_str());
    return 2;
  }

  // A typo is named now, not two screens later as a drive without a disk.
  for (const std::string* path : {&line.driveA, &line.driveB}) {
    const std::string problem = ImagePathProblem(*path);
    if (!problem.empty()) {
      std::fprintf(stderr, "zelbor: %s: %s\n", path->c_str(), problem.c_str());
      return 2;
    }
  }
  AssignDrive(1, line.driveA);
  AssignDrive(2, line.driveB);
  const int code = RunOnTerminal([] { ZelborProgram(); });
  std::fputs(QuitNote(code, line.driveA, line.driveB).c_str(), stderr);
  return code;
}
