#include "program/command_line.h"

#include "zelbor_version.h"

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument == "--help") {
      line.showHelp = true;
    } else if (!optionsEnded && argument == "--version") {
      line.showVersion = true;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      line.error = "unknown option '" + argument + "'";
      return line;
    } else {
      paths.push_back(argument);
    }
  }
  if (paths.size() > 2) {
    line.error = "at most two images: one for drive A: and one for drive B:";
    return line;
  }
  if (!paths.empty()) line.driveA = paths[0];
  if (paths.size() == 2) line.driveB = paths[1];
  return line;
}

std::string UsageText() {
  return "Usage: zelbor [IMAGE_A [IMAGE_B]]\n"
         "Protects FAT12/FAT16 floppy disks against viruses by filling their free space.\n"
         "\n"
         "  IMAGE_A   floppy image (.img, .ima, .vfd, .flp) or device (/dev/fd0) for drive A:\n"
         "  IMAGE_B   the same for drive B:\n"
         "            a missing or empty path means no disk in that drive\n"
         "  --help    show this text\n"
         "  --version show the version\n";
}

std::string VersionText() { return std::string("zelbor ") + ZELBOR_VERSION + "\n"; }
