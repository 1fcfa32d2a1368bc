// The program's command line: the images or devices in the drives for the
// full-screen program, or an operation to run on many images without a
// terminal. The system itself reads no command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What the command line asks to be done to each of its images; None runs
// the full-screen program.
enum class ImageOperation : std::uint8_t { None, Status, Protect, Remove, Renew };

struct CommandLine {
  std::string driveA;  // empty: no disk in drive A:
  std::string driveB;
  // How many of driveA and driveB the command line named ("" included):
  // the drives it leaves out get the machine's floppy drives.
  std::size_t drivesNamed = 0;
  // --drives: list the machine's floppy drives instead.
  bool listDrives = false;
  ImageOperation operation = ImageOperation::None;
  std::vector<std::string> images;  // with an operation: the images, in order
  // --files0-from: the images were read from this file ("-": standard
  // input), NUL-separated; none there is no error.
  bool namesFromFile = false;
  std::string files0From;
  bool json = false;   // one JSON object per image instead of a line of text
  bool quiet = false;  // nothing on standard output
  // --dry-run: each image read only; what the operation would do is said,
  // nothing is written.
  bool dryRun = false;
  // --jobs N (-j N): the images done side by side, N at a time; 0: one for
  // each core. Every image is still held alone.
  unsigned jobs = 1;
  std::string language;  // --lang: the full screen's language ("en"); empty when not given
  std::string palette;   // --palette: "pc" or "terminal"; empty when not given
  bool showHelp = false;
  bool showVersion = false;
  std::string error;  // a one-line usage error; empty when the line is good
};

// Parses as getopt_long does (a long option by any beginning that names
// no other, --opt=value, the options before, among and after the images,
// "--" ending them), with getopt_long's own words for a bad option.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
// One option of the command line: its long name (without the dashes), its
// short letter (0: none), whether it takes a value, and its lines in --help
// ("{languages}" stands for the full screen's languages).
struct CommandOption {
  const char* name;
  char letter;
  bool takesValue;
  const char* help;
};
// Every option the parser takes, in the order getopt_long is given them:
// what the parser, the help text and the tests of the shell completion use.
std::span<const CommandOption> CommandOptions();
// The options as getopt_long takes them (the long ones, ending in an entry
// of zeros, and the short ones, led by ":"), made from CommandOptions: what
// the tests hold the parser's words against.
const struct option* LongOptionTable();
const char* ShortOptionLetters();
// The option's name: "status", "protect", "remove", "renew" ("" for None).
const char* OperationName(ImageOperation operation);
// The text of --help.
std::string UsageText();
std::string VersionText();
