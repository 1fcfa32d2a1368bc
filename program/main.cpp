// Started from the shell: with an operation (--status, --protect, --remove,
// --renew) the images are done one after the other without a terminal;
// --drives lists the machine's floppy drives; otherwise the command line
// says what is in drive A: and drive B: (the machine's floppy drives where
// it says nothing), and the system runs full-screen on the terminal front
// end.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/shown_text.h"
#include "platform/disk/drives.h"
#include "platform/disk/host_media.h"
#include "platform/floppy_drives/floppy_drive_finder.h"
#include "platform/terminal/screen_painter.h"
#include "platform/terminal/terminal_host.h"
#include "platform/terminal/terminal_run.h"
#include "program/batch.h"
#include "program/command_line.h"
#include "program/device_access_hint.h"
#include "program/drive_letters.h"
#include "program/drive_list.h"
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

  FloppyDriveFinder finder(FloppyDriveFinder::RootFromEnvironment());
  if (line.listDrives) return ListDrives(finder, line.json, line.quiet, stdout, stderr);
  DrivesOnDemand found(finder);
  CommandLine run = line;
  std::vector<std::string*> named;
  if (run.operation != ImageOperation::None) {
    for (std::string& image : run.images) named.push_back(&image);
  } else {
    if (run.drivesNamed >= 1) named.push_back(&run.driveA);
    if (run.drivesNamed >= 2) named.push_back(&run.driveB);
  }
  const std::string unknownDrive = PutDevicesForLetters(named, found);
  if (!unknownDrive.empty()) {
    std::fprintf(stderr, "zelbor: %s\n", unknownDrive.c_str());
    return 2;
  }
  if (run.operation != ImageOperation::None) return RunBatch(run, stdout, stderr);

  const std::string languageProblem =
      ChooseScreenLanguage(run.language, std::getenv("ZELBOR_LANG"));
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
  for (const std::string* path : named) {
    const std::string problem = ImagePathProblem(*path);
    if (!problem.empty()) {
      const std::string hint = DeviceAccessHint(LookAtDeviceAccess(*path), false);
      const std::string text = ShownName(*path) + ": " + problem + (hint.empty() ? "" : "; " + hint);
      std::fprintf(stderr, "zelbor: %s\n", text.c_str());
      return 2;
    }
  }
  // An empty or forbidden drive found here is the full screen's drive
  // without a disk, not an error.
  if (run.drivesNamed < 2)
    PutFoundDrivesInPlace(run.driveA, run.driveB, run.drivesNamed, found.drives());
  AssignDrive(1, run.driveA);
  AssignDrive(2, run.driveB);
  const int code = RunOnTerminal([] { ZelborProgram(); });
  std::fputs(QuitNote(code, run.driveA, run.driveB).c_str(), stderr);
  // What the screen could not say: a drive the user may not read or write.
  for (const std::string* path : {&run.driveA, &run.driveB}) {
    const DeviceAccess access = LookAtDeviceAccess(*path);
    const std::string hint = DeviceAccessHint(access, access.mayRead);
    if (!hint.empty()) std::fprintf(stderr, "zelbor: %s\n", hint.c_str());
  }
  return code;
}
