#include "program/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <string_view>

#include "dialogs/screen_language.h"
#include "platform/base/shown_text.h"
#include "program/file_names_input.h"
#include "program/palette_choice.h"
#include "zelbor_version.h"

namespace {

// The value of --lang, when it names a language of the full screen.
bool TakeLanguage(const std::string& value, CommandLine& line) {
  if (ScreenLanguageNamed(value) < 0) {
    line.error =
        "unknown language " + ShownQuoted(value) + " for --lang; the languages are " + ScreenLanguageNames();
    return false;
  }
  line.language = value;
  return true;
}

// The value of --palette, when it names one.
bool TakePalette(const std::string& value, CommandLine& line) {
  if (!IsPaletteName(value)) {
    line.error = "unknown palette " + ShownQuoted(value) + " for --palette; the palettes are " + PaletteNames;
    return false;
  }
  line.palette = value;
  return true;
}

// Every option, in the order getopt_long is given them, which is the order
// in which an ambiguous beginning names its possibilities. Each help is
// the option's lines in --help as they stand there; UsageText places them.
constexpr CommandOption Options[] = {
    {"status", 0, false, "  --status      tell whether the image is protected, and its free space\n"},
    {"protect", 0, false, "  --protect     protect the image (the menu's \"Schreiben Schutzfüllung\")\n"},
    {"remove", 0, false,
     "  --remove      remove the protection (\"Löschen Schutzfüllung\"); also takes\n"
     "                away a protection file that an interrupted fill left behind\n"},
    {"renew", 0, false,
     "  --renew       remove the protection and write it again (\"Erneuern\n"
     "                Schutzfüllung\"), for a protected image that gained free space\n"},
    {"dry-run", 0, false,
     "  --dry-run     open each image read-only and say what the operation would\n"
     "                write or free, or why it would fail; nothing is written\n"},
    {"json", 0, false, "  --json        one JSON object per image instead of the line of text\n"},
    {"quiet", 0, false, "  --quiet       print nothing on standard output; the exit code tells\n"},
    {"lang", 0, true,
     "  --lang LANG   the full screen's language, German (de) by default; one of\n"
     "                {languages}. ZELBOR_LANG=LANG in the environment does the same;\n"
     "                --lang wins over it\n"},
    {"files0-from", 0, true,
     "  --files0-from=FILE  the images are the names in FILE, each ended by a NUL\n"
     "                byte; - reads them from standard input\n"},
    {"palette", 0, true,
     "  --palette pc|terminal\n"
     "                the colours: pc (the default) draws the PC's own 16 colours\n"
     "                where the terminal can show them exactly (256 colours, or\n"
     "                COLORTERM=truecolor); terminal keeps the terminal's own 16.\n"
     "                ZELBOR_PALETTE=terminal in the environment does the same;\n"
     "                --palette wins over it\n"},
    {"help", 'h', false, "  -h, --help    show this text\n"},
    {"version", 0, false, "  --version     show the version\n"},
    {"drives", 0, false,
     "  --drives      list the floppy drives found (the floppy controller's, then\n"
     "                USB floppy drives), one line each: letter, device, kind and\n"
     "                medium; with --json one object each; exit code 1 when none.\n"
     "                ZELBOR_SYSFS=DIR looks in DIR instead of /sys\n"},
    {"jobs", 'j', true,
     "  -j, --jobs N  do N images side by side (1 by default; 0: one for each core);\n"
     "                each image is still held alone, the lines keep the order of\n"
     "                the images\n"},
};

// What getopt_long returns for an option: a value of its own above the
// characters for every long option, --help too (an error names the option
// by that value, and "--help=x" must not read as the short -h), and the
// letter for a short one.
constexpr int FirstOptionValue = 256;

// A name the table lacks stops the build: the throw is no constant.
constexpr int ValueOf(std::string_view name) {
  for (std::size_t i = 0; i < std::size(Options); ++i)
    if (Options[i].name == name) return FirstOptionValue + static_cast<int>(i);
  throw "an option the table lacks";
}

enum OptionValue : int {
  OptionStatus = ValueOf("status"),
  OptionProtect = ValueOf("protect"),
  OptionRemove = ValueOf("remove"),
  OptionRenew = ValueOf("renew"),
  OptionDryRun = ValueOf("dry-run"),
  OptionJson = ValueOf("json"),
  OptionQuiet = ValueOf("quiet"),
  OptionLang = ValueOf("lang"),
  OptionFiles0From = ValueOf("files0-from"),
  OptionPalette = ValueOf("palette"),
  OptionHelp = ValueOf("help"),
  OptionVersion = ValueOf("version"),
  OptionDrives = ValueOf("drives"),
  OptionJobs = ValueOf("jobs"),
};

// The table as getopt_long takes it, ending in an entry of zeros. Made
// when the program is built: nothing of it is written at run time.
constexpr std::array<option, std::size(Options) + 1> MakeLongOptions() {
  std::array<option, std::size(Options) + 1> options{};
  for (std::size_t i = 0; i < std::size(Options); ++i)
    options[i] = {Options[i].name, Options[i].takesValue ? required_argument : no_argument, nullptr,
                  FirstOptionValue + static_cast<int>(i)};
  options.back() = {nullptr, 0, nullptr, 0};
  return options;
}
constexpr auto LongOptions = MakeLongOptions();

// The short options, led by ":" so that getopt_long tells a missing
// argument from an unknown option; each letter that takes a value is
// followed by ":".
constexpr std::size_t ShortOptionsLength() {
  std::size_t length = 1;
  for (const CommandOption& entry : Options)
    if (entry.letter != 0) length += entry.takesValue ? 2 : 1;
  return length;
}

constexpr std::array<char, ShortOptionsLength() + 1> MakeShortOptions() {
  std::array<char, ShortOptionsLength() + 1> letters{};
  std::size_t at = 0;
  letters[at++] = ':';
  for (const CommandOption& entry : Options) {
    if (entry.letter == 0) continue;
    letters[at++] = entry.letter;
    if (entry.takesValue) letters[at++] = ':';
  }
  letters[at] = '\0';
  return letters;
}
constexpr auto ShortOptions = MakeShortOptions();

// What getopt_long returned, with a short option's letter taken as its
// long option's value: the parser knows each option by that alone.
int LongValueOf(int returned) {
  for (std::size_t i = 0; i < std::size(Options); ++i)
    if (Options[i].letter != 0 && Options[i].letter == returned)
      return FirstOptionValue + static_cast<int>(i);
  return returned;
}

// The option's lines in --help.
std::string HelpOf(OptionValue value) {
  std::string help = Options[value - FirstOptionValue].help;
  constexpr std::string_view Languages = "{languages}";
  if (const std::size_t at = help.find(Languages); at != std::string::npos)
    help.replace(at, Languages.size(), ScreenLanguageNames());
  return help;
}

}  // namespace

std::span<const CommandOption> CommandOptions() { return Options; }
const option* LongOptionTable() { return LongOptions.data(); }
const char* ShortOptionLetters() { return ShortOptions.data(); }

namespace {

const option* OptionOfValue(int value) {
  for (const option* entry = LongOptionTable(); entry->name != nullptr; ++entry)
    if (entry->val == value) return entry;
  return nullptr;
}

// The name of a long option as typed, without its dashes and its "=value".
std::string TypedName(const std::string& word) {
  const std::string name = word.substr(word.starts_with("--") ? 2 : 0);
  return name.substr(0, name.find('='));
}

// getopt_long's own messages, in its words, without the program's name:
// they are built here rather than printed by getopt_long, so that they stay
// English in every locale and the parser prints nothing itself. word is
// the argument that getopt_long refused.
std::string OptionError(int returned, int wrongOption, const std::string& word) {
  if (returned == ':') {
    const option* entry = OptionOfValue(wrongOption);
    if (entry == nullptr)
      return "option requires an argument -- " +
             ShownQuoted(std::string(1, static_cast<char>(wrongOption)));
    std::string text = std::string("option '--") + entry->name + "' requires an argument";
    if (wrongOption == OptionLang) text += " (the languages are " + ScreenLanguageNames() + ")";
    if (wrongOption == OptionPalette) text += std::string(" (the palettes are ") + PaletteNames + ")";
    return text;
  }
  if (wrongOption >= OptionStatus) {
    return std::string("option '--") + OptionOfValue(wrongOption)->name +
           "' doesn't allow an argument";
  }
  if (wrongOption != 0)
    return "invalid option -- " + ShownQuoted(std::string(1, static_cast<char>(wrongOption)));
  // A long option that no name begins with, or that several begin with.
  const std::string typed = TypedName(word);
  std::string possibilities;
  for (const option* entry = LongOptionTable(); entry->name != nullptr; ++entry)
    if (std::string_view(entry->name).starts_with(typed))
      possibilities += std::string(" '--") + entry->name + "'";
  if (!typed.empty() && std::count(possibilities.begin(), possibilities.end(), ' ') > 1)
    return "option " + ShownQuoted(word) + " is ambiguous; possibilities:" + possibilities;
  return "unrecognized option " + ShownQuoted(word);
}

// The value of --jobs: a whole number, 0 for one job a core. More jobs than
// images start no more threads; a number past any machine's cores is
// refused rather than a thousand threads started.
constexpr unsigned MostJobs = 1024;

bool TakeJobs(const std::string& value, CommandLine& line) {
  const bool digits = !value.empty() && value.size() <= 5 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  const unsigned long jobs = digits ? std::stoul(value) : 0;
  if (!digits || jobs > MostJobs) {
    line.error = "invalid number of jobs " + ShownQuoted(value) +
                 " for --jobs: a whole number from 0 (one for each core) to " + std::to_string(MostJobs);
    return false;
  }
  line.jobs = static_cast<unsigned>(jobs);
  return true;
}

bool TakeOperation(ImageOperation operation, CommandLine& line) {
  if (line.operation != ImageOperation::None && line.operation != operation) {
    line.error = "only one of --status, --protect, --remove and --renew at a time";
    return false;
  }
  line.operation = operation;
  return true;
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
  // getopt_long works on an argv of its own, whose order it may change
  // (the options before the images); the strings stay where they are.
  std::vector<std::string> words;
  words.reserve(arguments.size() + 1);
  words.emplace_back("zelbor");
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  // 0 starts getopt_long afresh, as for a new program: each parse is one.
  optind = 0;
  opterr = 0;
  int returned;
  bool jobsGiven = false;
  while ((returned = getopt_long(argc, argv.data(), ShortOptionLetters(), LongOptionTable(),
                                 nullptr)) != -1) {
    bool good = true;
    switch (LongValueOf(returned)) {
      case OptionStatus: good = TakeOperation(ImageOperation::Status, line); break;
      case OptionProtect: good = TakeOperation(ImageOperation::Protect, line); break;
      case OptionRemove: good = TakeOperation(ImageOperation::Remove, line); break;
      case OptionRenew: good = TakeOperation(ImageOperation::Renew, line); break;
      case OptionDryRun: line.dryRun = true; break;
      case OptionJson: line.json = true; break;
      case OptionQuiet: line.quiet = true; break;
      case OptionLang: good = TakeLanguage(optarg, line); break;
      case OptionFiles0From:
        line.files0From = optarg;
        line.namesFromFile = true;
        break;
      case OptionPalette: good = TakePalette(optarg, line); break;
      case OptionJobs: good = TakeJobs(optarg, line); jobsGiven = true; break;
      case OptionHelp: line.showHelp = true; break;
      case OptionVersion: line.showVersion = true; break;
      case OptionDrives: line.listDrives = true; break;
      default:
        line.error = OptionError(returned, optopt, argv[static_cast<std::size_t>(optind - 1)]);
        good = false;
        break;
    }
    if (!good) return line;
  }
  std::vector<std::string> paths(argv.begin() + optind, argv.end() - 1);

  if (line.showHelp || line.showVersion) return line;
  if (line.json && line.quiet) {
    line.error = "--json and --quiet exclude each other";
    return line;
  }
  if (line.dryRun && line.operation != ImageOperation::Protect &&
      line.operation != ImageOperation::Remove && line.operation != ImageOperation::Renew) {
    line.error = std::string("--dry-run goes with one of --protect, --remove and --renew") +
                 (line.operation == ImageOperation::Status ? "; --status writes nothing anyway" : "");
    return line;
  }
  if (line.listDrives) {
    if (line.operation != ImageOperation::None || line.dryRun || !line.language.empty() ||
        !line.palette.empty() || line.namesFromFile || jobsGiven)
      line.error = "--drives goes with --json or --quiet alone";
    else if (!paths.empty())
      line.error = "--drives takes no image";
    return line;
  }
  if (line.namesFromFile) {
    if (line.operation == ImageOperation::None) {
      line.error = "--files0-from goes with one of --status, --protect, --remove and --renew";
      return line;
    }
    if (!paths.empty()) {
      line.error = "extra operand " + ShownQuoted(paths[0]) +
                   "\nfile operands cannot be combined with --files0-from";
      return line;
    }
    line.error = ReadNamesFrom(line.files0From, line.images);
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
  if (line.json || line.quiet || jobsGiven) {
    line.error = std::string(line.json ? "--json" : line.quiet ? "--quiet" : "--jobs") +
                 (jobsGiven && !line.json && !line.quiet
                      ? " goes with one of --status, --protect, --remove and --renew"
                      : " goes with one of --status, --protect, --remove, --renew and --drives");
    return line;
  }
  if (paths.size() > 2) {
    line.error = "at most two images: one for drive A: and one for drive B:";
    return line;
  }
  line.drivesNamed = paths.size();
  if (!paths.empty()) line.driveA = paths[0];
  if (paths.size() == 2) line.driveB = paths[1];
  return line;
}

std::string UsageText() {
  return "Usage: zelbor [--lang LANG] [--palette pc|terminal] [IMAGE_A [IMAGE_B]]\n"
         "       zelbor --status [--jobs N] [--json | --quiet] IMAGE...\n"
         "       zelbor --protect|--remove|--renew [--dry-run] [--jobs N]\n"
         "              [--json | --quiet] IMAGE...\n"
         "       zelbor --drives [--json | --quiet]\n"
         "       zelbor OPERATION [OPTION]... --files0-from=FILE\n"
         "Protects FAT12/FAT16 floppy disks against viruses by filling their free space\n"
         "with one protection file.\n"
         "\n"
         "Without an operation, zelbor runs full-screen (80 x 25, German by default):\n" +
         HelpOf(OptionLang) + HelpOf(OptionPalette) +
         "  IMAGE_A       floppy image (.img, .ima, .vfd, .flp, .dsk) or device\n"
         "                (/dev/fd0) for drive A:\n"
         "  IMAGE_B       the same for drive B:\n"
         "                a drive named by no image gets the machine's floppy drive:\n"
         "                the first found in A:, the second in B:; an empty path (\"\")\n"
         "                means no disk in that drive\n"
         "\n"
         "With an operation, zelbor needs no terminal and does each IMAGE in turn, one\n"
         "line of English on standard output for each:\n" +
         HelpOf(OptionStatus) + HelpOf(OptionProtect) + HelpOf(OptionRemove) + HelpOf(OptionRenew) +
         HelpOf(OptionDryRun) + HelpOf(OptionJobs) + HelpOf(OptionJson) + HelpOf(OptionQuiet) +
         HelpOf(OptionFiles0From) +
         "A run over more than one image ends with a summary on standard error.\n"
         "\n"
         "a: and b: (either case) name the machine's first and second floppy drive\n"
         "wherever an image is taken (zelbor --protect a:); a file of that name is ./a:.\n" +
         HelpOf(OptionDrives) +
         "\n" +
         HelpOf(OptionHelp) + HelpOf(OptionVersion) +
         "  --            end of the options: every argument after it is an image\n"
         "A long option may be shortened to any beginning that names no other.\n"
         "\n"
         "Exit codes:\n"
         "  0      every image ended as asked (--status: every image could be read)\n"
         "  1      an image failed (or would fail, with --dry-run); its line says why;\n"
         "         --drives found no floppy drive\n"
         "  2      a bad command line, a: or b: with no such floppy drive, or an image\n"
         "         of the full-screen program that does not exist or cannot be read\n"
         "  128+N  ended by signal N: 130 Ctrl+C, 143 SIGTERM, 129 SIGHUP; a protection\n"
         "         being written is taken away first\n"
         "The full-screen program ends with 255 after Ctrl+C, and with the DOS error\n"
         "number after a disk error (\"Runtime error NNN at ...\").\n"
         "\n"
         "Example: zelbor --protect floppies/*.img\n";
}

std::string VersionText() { return std::string("zelbor ") + ZELBOR_VERSION + "\n"; }
