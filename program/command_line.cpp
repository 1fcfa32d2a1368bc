#include "program/command_line.h"

#include "dialogs/screen_language.h"
#include "zelbor_version.h"

namespace {

// The value of --lang, when it names a language of the full screen.
bool TakeLanguage(const std::string& value, CommandLine& line) {
  if (ScreenLanguageNamed(value) < 0) {
    line.error =
        "unknown language '" + value + "' for --lang; the languages are " + ScreenLanguageNames();
    return false;
  }
  line.language = value;
  return true;
}

ImageOperation OperationOption(const std::string& argument) {
  if (argument == "--status") return ImageOperation::Status;
  if (argument == "--protect") return ImageOperation::Protect;
  if (argument == "--remove") return ImageOperation::Remove;
  if (argument == "--renew") return ImageOperation::Renew;
  return ImageOperation::None;
}

}  // namespace

const char* OperationName(ImageOperation operation) {
  switch (operation) {
    case ImageOperation::Status: return "status";
    case ImageOperation::Protect: return "protect";
    case ImageOperation::Remove: return "remove";
    case ImageOperation::Renew: return "renew";
    case ImageOperation::None: break;
  }
  return "";
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::vector<std::string> paths;
  bool optionsEnded = false;
  bool languageNext = false;
  for (const std::string& argument : arguments) {
    if (languageNext) {
      languageNext = false;
      if (!TakeLanguage(argument, line)) return line;
      continue;
    }
    const ImageOperation operation = optionsEnded ? ImageOperation::None : OperationOption(argument);
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
      line.showHelp = true;
    } else if (!optionsEnded && argument == "--version") {
      line.showVersion = true;
    } else if (operation != ImageOperation::None) {
      if (line.operation != ImageOperation::None && line.operation != operation) {
        line.error = "only one of --status, --protect, --remove and --renew at a time";
        return line;
      }
      line.operation = operation;
    } else if (!optionsEnded && argument == "--json") {
      line.json = true;
    } else if (!optionsEnded && argument == "--quiet") {
      line.quiet = true;
    } else if (!optionsEnded && argument == "--lang") {
      languageNext = true;
    } else if (!optionsEnded && argument.starts_with("--lang=")) {
      if (!TakeLanguage(argument.substr(7), line)) return line;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      line.error = "unknown option '" + argument + "'";
      return line;
    } else {
      paths.push_back(argument);
    }
  }
  if (languageNext) {
    line.error = "--lang needs a language: " + ScreenLanguageNames();
    return line;
  }
  if (line.showHelp || line.showVersion) return line;
  if (line.json && line.quiet) {
    line.error = "--json and --quiet exclude each other";
    return line;
  }
  if (line.operation != ImageOperation::None) {
    if (paths.empty()) {
      line.error = std::string("--") + OperationName(line.operation) + " needs at least one image";
      return line;
    }
    line.images = std::move(paths);
    return line;
  }
  if (line.json || line.quiet) {
    line.error = std::string(line.json ? "--json" : "--quiet") +
                 " goes with one of --status, --protect, --remove and --renew";
    return line;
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
  return "Usage: zelbor [--lang LANG] [IMAGE_A [IMAGE_B]]\n"
         "       zelbor --status|--protect|--remove|--renew [--json|--quiet] IMAGE...\n"
         "Protects FAT12/FAT16 floppy disks against viruses by filling their free space\n"
         "with one protection file.\n"
         "\n"
         "Without an operation, zelbor runs full-screen (80 x 25, German by default):\n"
         "  --lang LANG   the full screen's language, German (de) by default; one of\n"
         "                " +
         ScreenLanguageNames() +
         ". ZELBOR_LANG=LANG in the environment does the same;\n"
         "                --lang wins over it\n"
         "  IMAGE_A       floppy image (.img, .ima, .vfd, .flp) or device (/dev/fd0) for\n"
         "                drive A:\n"
         "  IMAGE_B       the same for drive B:\n"
         "                an empty path (\"\") means no disk in that drive\n"
         "\n"
         "With an operation, zelbor needs no terminal and does each IMAGE in turn, one\n"
         "line of English on standard output for each:\n"
         "  --status      tell whether the image is protected, and its free space\n"
         "  --protect     protect the image (the menu's \"Schreiben Schutzfüllung\")\n"
         "  --remove      remove the protection (\"Löschen Schutzfüllung\"); also takes\n"
         "                away a protection file that an interrupted fill left behind\n"
         "  --renew       remove the protection and write it again (\"Erneuern\n"
         "                Schutzfüllung\"), for a protected image that gained free space\n"
         "  --json        one JSON object per image instead of the line of text\n"
         "  --quiet       print nothing; the exit code tells\n"
         "\n"
         "  -h, --help    show this text\n"
         "  --version     show the version\n"
         "  --            end of the options: every argument after it is an image\n"
         "\n"
         "Exit codes:\n"
         "  0      every image ended as asked (--status: every image could be read)\n"
         "  1      an image failed; its line says why\n"
         "  2      a bad command line, or an image of the full-screen program that does\n"
         "         not exist or cannot be read\n"
         "  128+N  ended by signal N: 130 Ctrl+C, 143 SIGTERM, 129 SIGHUP; a protection\n"
         "         being written is taken away first\n"
         "The full-screen program ends with 255 after Ctrl+C, and with the DOS error\n"
         "number after a disk error (\"Runtime error NNN at ...\").\n"
         "\n"
         "Example: zelbor --protect floppies/*.img\n";
}

std::string VersionText() { return std::string("zelbor ") + ZELBOR_VERSION + "\n"; }
