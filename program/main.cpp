// Started from the shell: with an operation (--status, --protect, --remove,
// --renew) the images are done one after the other without a terminal;
// otherwise the command line says what is in drive A: and drive B:, and the
// system runs full-screen on the terminal front end.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/disk/drives.h"
#include "platform/disk/host_media.h"
#include "platform/terminal/screen_painter.h"
#include "platform/terminal/terminal_host.h"
#include "platform/terminal/terminal_run.h"
#include "program/batch.h"
#include "program/command_line.h"
#include "program/image_path.h"
#include "program/language_choice.h"
#include "program/palette_choice.h"
#include "program/quit_note.h"
#include "program/size_notice_texts.h"
#include "protect/program_entry.h"

namespace {

// --help and --version: a text that does not reach its reader (a full disk,
// a closed pipe) is a failure, as for the report lines.
int PrintText(const std::string& text) {
  errno = 0;
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "zelbor: standard output: %s\n", HostErrorText(errno != 0 ? errno : EIO).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!line.error.empty()) {
    std::fprintf(stderr, "zelbor: %s\nTry 'zelbor --help' for more information.\n",
                 line.error.c_str());
    return 2;
  }
  if (line.showHelp) return PrintText(UsageText());
  if (line.showVersion) return PrintText(VersionText());
  if (line.operation != ImageOperation::None) return RunBatch(line, stdout, stderr);

  const std::string languageProblem =
      ChooseScreenLanguage(line.language, std::getenv("ZELBOR_LANG"));
  if (!languageProblem.empty()) {
    std::fprintf(stderr, "zelbor: %s\n", languageProblem.c_str());
    return 2;
  }
  bool keepTerminalPalette = false;
  const std::string paletteProblem =
      ChoosePalette(line.palette, std::getenv("ZELBOR_PALETTE"), keepTerminalPalette);
  if (!paletteProblem.empty()) {
    std::fprintf(stderr, "zelbor: %s\n", paletteProblem.c_str());
    return 2;
  }
  KeepTerminalPalette(keepTerminalPalette);
  SizeNoticeTexts notice = SizeNoticeInScreenLanguage();
  SetSizeNoticeTexts(std::move(notice.notice), std::move(notice.quit));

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
