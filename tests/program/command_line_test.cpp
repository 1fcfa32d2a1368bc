/*
 * Feeds argument lists to ParseCommandLine and compares the CommandLine it returns with the
 * expected fields or the expected usage error. CommandOptions serves as the reference for the
 * option set: the help text, the getopt tables and the bash completion script are searched for its
 * entries, and the long option table and the script are also checked for options it lacks.
 * GetoptSays runs getopt_long itself on the same words with the parser's own tables, so that the
 * wording of errors can be compared. The tests create no disk image, just lists of file names and
 * captured stderr text in scratch directories.
 */
#include <gtest/gtest.h>

#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "program/command_line.h"
#include "program/file_names_input.h"
#include "tests/fixtures/disk_images.h"

namespace {

// One command line and its expected result. With error set, the drive and flag columns are not
// compared, so their values in such rows mean nothing.
struct Case {
  std::vector<std::string> arguments;
  std::string driveA, driveB;
  bool help, version, error;
};

TEST(CommandLine, DrivesOptionsAndErrors) {
  // The rows fix where options stop: "-" alone is a path, "--" turns "-odd.img" into one, and a
  // third path is an error because there are two drives. An empty first argument keeps its place,
  // so "b.ima" stays in drive B.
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
    // The row without arguments has no first element to read, so it gets a label of its own.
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

// As in Case, rows with error set leave the other columns unchecked: the one for "--status"
// without an image names Status, but nothing compares it.
struct OperationCase {
  std::vector<std::string> arguments;
  ImageOperation operation;
  std::vector<std::string> images;
  bool json, quiet;
  bool error;
};

TEST(CommandLine, OperationsOnImages) {
  using enum ImageOperation;
  // Repeating the same operation is accepted, while two different ones are an error. An empty name
  // stays in the list of images, so {"x", ""} must come back with both elements, and after "--"
  // even "--protect" is an image.
  const OperationCase cases[] = {
      {{"--status", "a.img"}, Status, {"a.img"}, false, false, false},
      {{"--protect", "a.img", "b.img", "c.img"}, Protect, {"a.img", "b.img", "c.img"}, false, false, false},
      {{"a.img", "--remove"}, Remove, {"a.img"}, false, false, false},  // options anywhere
      {{"--renew", "--json", "x"}, Renew, {"x"}, true, false, false},
      {{"--quiet", "--status", "x", ""}, Status, {"x", ""}, false, true, false},
      {{"--status", "--status", "x"}, Status, {"x"}, false, false, false},
      {{"--status", "--", "--protect", "-x"}, Status, {"--protect", "-x"}, false, false, false},
      {{"--status"}, Status, {}, false, false, true},                  // no image
      {{"--status", "--protect", "x"}, None, {}, false, false, true},  // two operations
      {{"--json", "a.img"}, None, {}, false, false, true},             // no operation
      {{"--quiet"}, None, {}, false, false, true},
      {{"--status", "--json", "--quiet", "x"}, None, {}, false, false, true},
      {{"--status", "-q", "x"}, None, {}, false, false, true},         // unknown option
  };
  for (const OperationCase& c : cases) {
    std::string label;
    // Many rows begin with the same option, so the label joins all the words to tell them apart in
    // a failure.
    for (const std::string& argument : c.arguments) label += argument + " ";
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(!line.error.empty(), c.error) << label << line.error;
    if (c.error) {
      EXPECT_EQ(line.error.find('\n'), std::string::npos) << "usage errors are one line";
      continue;
    }
    EXPECT_EQ(line.operation, c.operation) << label;
    EXPECT_EQ(line.images, c.images) << label;
    EXPECT_EQ(line.json, c.json) << label;
    EXPECT_EQ(line.quiet, c.quiet) << label;
    // Paths go to images or to the drives depending on whether an operation is given; an image
    // that also landed in driveA would be taken for a disk to insert.
    EXPECT_EQ(line.driveA, "") << "an operation's images are not drives";
  }
}

TEST(CommandLine, ShortHelpAndTheHelpText) {
  EXPECT_TRUE(ParseCommandLine({"-h"}).showHelp);
  EXPECT_TRUE(ParseCommandLine({"--status", "-h"}).showHelp) << "help wins over a missing image";
  const std::string help = UsageText();
  // A plain search for presence: it shows that the help mentions these words, not where or how
  // often. The test of the option table below checks the layout.
  for (const char* option : {"--status", "--protect", "--remove", "--renew", "--json", "--quiet",
                             "-h, --help", "--version", "Exit codes", "130", "143", "129", "--drives",
                             "a: and b:", "ZELBOR_SYSFS"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  std::size_t start = 0;
  // Walks the help line by line. Each step goes one past a newline, so a text that ends in a
  // newline brings start to exactly help.size() and ends the loop.
  while (start < help.size()) {
    const std::size_t end = help.find('\n', start);
    // The length leaves out the newline itself, so a line of exactly 80 characters passes.
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
}

// Each option of the table is in --help once, its lines led by its own
// name (and its letter), with the value it takes shown after it; and
// getopt_long takes it as the table says.
TEST(CommandLine, EveryOptionOfTheTableIsInTheHelpAsTheParserTakesIt) {
  const std::string help = UsageText();
  for (const CommandOption& entry : CommandOptions()) {
    const std::string name = entry.name;
    // Builds the start of the option's help line: two blanks, then "-h, --help" for an option with
    // a letter, or just "--status" for one without.
    std::string lead = "  ";
    if (entry.letter != 0) lead += std::string("-") + entry.letter + ", ";
    lead += "--" + name;
    // The newline in front ties the match to the start of a line, so a mention of the option
    // inside another one's description does not count. The same holds for the search for a second
    // entry.
    const std::size_t at = help.find("\n" + lead);
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_EQ(help.find("\n" + lead, at + 1), std::string::npos) << name << " twice";
    // Index of the first character behind the name; the 1 steps over the newline that the search
    // included.
    const std::size_t after = at + 1 + lead.size();
    // A value follows as " VALUE" or "=VALUE"; without one, the text or the
    // line's end follows after at least two blanks.
    if (entry.takesValue)
      EXPECT_TRUE((help[after] == ' ' || help[after] == '=') && help[after + 1] != ' ') << name;
    else
      EXPECT_TRUE(help.compare(after, 2, "  ") == 0 || help[after] == '\n') << name;

    // The table ends with an entry whose name is null, which stops the walk when the option is
    // missing. Since name is a std::string, the comparison is of the text and not of pointers.
    const option* long_option = LongOptionTable();
    while (long_option->name != nullptr && long_option->name != name) ++long_option;
    ASSERT_NE(long_option->name, nullptr) << name;
    EXPECT_EQ(long_option->has_arg, entry.takesValue ? required_argument : no_argument) << name;
    const std::string letters = ShortOptionLetters();
    if (entry.letter != 0) {
      const std::size_t letter = letters.find(entry.letter);
      ASSERT_NE(letter, std::string::npos) << name;
      // In getopt's notation a colon behind a letter means that it takes a value. For the last
      // letter the index equals size(), where std::string yields a NUL, which rightly counts as no
      // colon.
      EXPECT_EQ(letters[letter + 1] == ':', entry.takesValue) << name;
    }
  }
  // The table's long options and nothing else.
  std::size_t longOptions = 0;
  // The loop above found an entry for each option by its name, so equal counts leave no room for a
  // long option that CommandOptions does not list.
  for (const option* entry = LongOptionTable(); entry->name != nullptr; ++entry) ++longOptions;
  EXPECT_EQ(longOptions, CommandOptions().size());
}

// The shell completion offers every option of the table, as its long name
// and its letter, and knows which take a value (it completes or steps over
// --OPTION=VALUE for those alone); it offers no option the program lacks.
TEST(CommandLine, TheShellCompletionKnowsEveryOption) {
  std::ifstream in(std::string(ZELBOR_SOURCE_DIR) + "/scripts/completion/zelbor.bash");
  ASSERT_TRUE(in);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string listStart = "\n_zelbor_long_options=\"";
  const std::size_t list = script.find(listStart);
  ASSERT_NE(list, std::string::npos);
  // The search starts behind the opening quote, which is part of listStart, and so finds the
  // closing one. What lies between is split at white space, so the list may run over several
  // lines.
  const std::size_t listEnd = script.find('"', list + listStart.size());
  std::istringstream words(script.substr(list + listStart.size(), listEnd - list - listStart.size()));
  std::set<std::string> listed;
  for (std::string word; words >> word;) listed.insert(word);

  std::set<std::string> names;
  for (const CommandOption& entry : CommandOptions()) {
    const std::string name = std::string("--") + entry.name;
    names.insert(name);
    EXPECT_EQ(listed.count(name), 1u) << name << " is not in _zelbor_long_options";
    // Looks for the shell pattern that accepts the =VALUE form, such as "--jobs=*", and demands
    // that it be absent for options without a value.
    EXPECT_EQ(script.find(name + "=*") != std::string::npos, entry.takesValue)
        << name << (entry.takesValue ? ": its =VALUE form is not known" : ": takes no value");
    if (entry.letter != 0) {
      // The letter must stand alone: no dash, letter or digit may touch it on either side. "-h"
      // inside "--help" therefore does not count, as a dash comes before it and an "e" after it.
      const std::regex letter("(^|[^-[:alnum:]])-" + std::string(1, entry.letter) + "([^-[:alnum:]]|$)");
      EXPECT_TRUE(std::regex_search(script, letter)) << "-" << entry.letter << " is not in the script";
    }
  }
  // The opposite direction: a word left in the script after its option was dropped from the table
  // fails here.
  for (const std::string& word : listed) EXPECT_EQ(names.count(word), 1u) << word << " is no option";
}

struct LanguageCase {
  std::vector<std::string> arguments;
  std::string language;  // the parsed --lang; "" when not given
  std::string error;     // a piece of the usage error; "" when the line is good
};

TEST(CommandLine, LanguageOfTheFullScreen) {
  // Values must match exactly, in lower case, and all that follows the first "=" belongs to the
  // value, so "--lang=en=x" asks for the language "en=x".
  const LanguageCase cases[] = {
      {{"--lang", "en"}, "en", ""},
      {{"--lang=en", "a.img"}, "en", ""},
      {{"a.img", "--lang", "de", "b.img"}, "de", ""},
      {{"--lang", "en", "--lang=de"}, "de", ""},  // the last one counts
      {{"--lang", "en", "--status", "x"}, "en", ""},  // and the operations report in English
      {{"--", "--lang", "en"}, "", ""},  // two images after the end of the options
      {{"--lang", "a.img"}, "", "unknown language 'a.img' for --lang; the languages are de, en"},
      {{"--lang=fr"}, "", "unknown language 'fr' for --lang; the languages are de, en"},
      {{"--lang="}, "", "unknown language '' for --lang"},
      {{"--lang", "EN"}, "", "unknown language 'EN'"},
      {{"--lang"}, "", "option '--lang' requires an argument (the languages are de, en)"},
      {{"--help", "--lang"}, "", "option '--lang' requires an argument"},
      {{"--language", "en"}, "", "unrecognized option '--language'"},
      {{"--la", "en"}, "en", ""},  // a beginning that names only --lang
      {{"--lang=en=x"}, "", "unknown language 'en=x' for --lang"},
  };
  for (const LanguageCase& c : cases) {
    std::string label;
    for (const std::string& argument : c.arguments) label += argument + " ";
    const CommandLine line = ParseCommandLine(c.arguments);
    if (c.error.empty()) {
      EXPECT_EQ(line.error, "") << label;
      EXPECT_EQ(line.language, c.language) << label;
    } else {
      // The expected text may stand anywhere in the error, so rows can leave out the list of
      // languages that follows it.
      EXPECT_NE(line.error.find(c.error), std::string::npos) << label << ": " << line.error;
    }
  }
  EXPECT_EQ(ParseCommandLine({"--", "--lang", "en"}).driveA, "--lang");
  EXPECT_EQ(ParseCommandLine({"--lang", "en", "a.img"}).driveA, "a.img") << "the value is no image";
  EXPECT_NE(UsageText().find("--lang LANG"), std::string::npos);
  EXPECT_NE(UsageText().find("ZELBOR_LANG"), std::string::npos);
}

// What getopt_long itself says of the arguments (its first complaint, the
// way every GNU tool prints it), with the parser's own options.
std::string GetoptSays(const std::vector<std::string>& arguments, const std::string& scratch) {
  // getopt_long begins its messages with argv[0], hence the "zelbor: " that the caller puts before
  // the expected text.
  std::vector<std::string> words{"zelbor"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, which must not change from here on. getopt_long
  // may reorder the pointers, but leaves the strings in place.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::fflush(stderr);
  // Keeps a second descriptor for the real stderr, since descriptor 2 is about to be pointed at
  // the scratch file.
  const int saved = ::dup(2);
  std::FILE* capture = std::fopen(scratch.c_str(), "w");
  ::dup2(fileno(capture), 2);
  // Zero, not one, makes the GNU getopt_long start afresh; otherwise state left by an earlier
  // scan, the parser's own included, could carry over into this one.
  optind = 0;
  opterr = 1;
  int returned;
  // Without the leading ":" getopt_long prints a missing argument too.
  while ((returned = getopt_long(static_cast<int>(words.size()), argv.data(),
                                 ShortOptionLetters() + 1, LongOptionTable(), nullptr)) != -1)
    if (returned == '?') break;
  // Must come before descriptor 2 is restored, or text still buffered would go to the real stderr
  // instead of the file.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(capture);
  std::ifstream in(scratch);
  std::string line;
  std::getline(in, line);
  return line;
}

// Rows for errors stop after the second column; the defaults fill in the rest, which is not
// compared for them.
struct GnuCase {
  std::vector<std::string> arguments;
  std::string error;  // "" when the line is good
  ImageOperation operation = ImageOperation::None;
  bool dryRun = false;
};

// The conventions of GNU tools: any unambiguous beginning of a long
// option, --opt=value, and getopt_long's own words for a bad option, word
// for word, then the exit code 2 of every usage error.
TEST(CommandLine, FollowsGetoptLongAsEveryGnuTool) {
  using enum ImageOperation;
  // The messages differ in what they quote: an unknown option is repeated as typed, "--x=1", but
  // "--stat=1" is reported under its full name, "--status".
  const GnuCase cases[] = {
      {{"--stat", "a.img"}, "", Status},
      {{"--pro", "a.img"}, "", Protect},
      {{"--rem", "--dry", "a.img"}, "", Remove, true},
      {{"a.img", "--renew", "--dry-run"}, "", Renew, true},
      {{"--x"}, "unrecognized option '--x'"},
      {{"--status", "--x=1", "a.img"}, "unrecognized option '--x=1'"},
      {{"--re", "a.img"}, "option '--re' is ambiguous; possibilities: '--remove' '--renew'"},
      {{"--r=1", "a.img"}, "option '--r=1' is ambiguous; possibilities: '--remove' '--renew'"},
      {{"--json=yes", "--status", "a.img"}, "option '--json' doesn't allow an argument"},
      {{"--help=1"}, "option '--help' doesn't allow an argument"},
      {{"--stat=1", "a.img"}, "option '--status' doesn't allow an argument"},
      {{"-q"}, "invalid option -- 'q'"},
      {{"-hx"}, "invalid option -- 'x'"},
      {{"--status", "-"}, "", Status},  // "-" alone is a path
      {{"--lang"}, "option '--lang' requires an argument"},
  };
  ScratchDir dir;
  for (const GnuCase& c : cases) {
    std::string label;
    for (const std::string& argument : c.arguments) label += argument + " ";
    const CommandLine line = ParseCommandLine(c.arguments);
    if (c.error.empty()) {
      EXPECT_EQ(line.error, "") << label;
      EXPECT_EQ(line.operation, c.operation) << label;
      EXPECT_EQ(line.dryRun, c.dryRun) << label;
      continue;
    }
    // The parser's error need only begin with these words, as it may add help of its own: for
    // "--lang" it goes on with the list of languages. getopt_long's line, in contrast, must match
    // in full.
    EXPECT_EQ(line.error.rfind(c.error, 0), 0u) << label << ": " << line.error;
    EXPECT_EQ("zelbor: " + c.error, GetoptSays(c.arguments, dir / "stderr")) << label;
  }
}

TEST(CommandLine, DryRunGoesWithAnOperationThatWrites) {
  EXPECT_TRUE(ParseCommandLine({"--protect", "--dry-run", "a.img"}).dryRun);
  EXPECT_EQ(ParseCommandLine({"--dry-run", "a.img"}).error,
            "--dry-run goes with one of --protect, --remove and --renew");
  EXPECT_EQ(ParseCommandLine({"--status", "--dry-run", "a.img"}).error,
            "--dry-run goes with one of --protect, --remove and --renew; --status writes nothing "
            "anyway");
  EXPECT_EQ(ParseCommandLine({"--remove", "--dry-run"}).error, "--remove needs at least one image");
  EXPECT_NE(UsageText().find("--dry-run"), std::string::npos);
  EXPECT_NE(UsageText().find(".dsk"), std::string::npos);
  EXPECT_NE(UsageText().find("[--json | --quiet]"), std::string::npos);
}

// --files0-from: names that hold any byte but NUL, each ended by a NUL (the
// last one by the end of the file as well), as find -print0 writes them.
TEST(CommandLine, ImagesFromAFileOfNulSeparatedNames) {
  ScratchDir dir;
  const std::string list = dir / "list";
  // The explicit length keeps the NULs inside, where a plain literal would end at the first. The
  // names with their NULs take 6, 15, 14 and 1 bytes, and the last one, without a NUL, takes 9: 45
  // in all.
  const std::string names("a.img\0with space.img\0new\nline\x1b.img\0\0-dash.img", 45);
  std::ofstream(list, std::ios::binary) << names;
  const CommandLine line = ParseCommandLine({"--protect", "--files0-from=" + list});
  EXPECT_EQ(line.error, "");
  // The two NULs in a row give the empty fourth name, which is kept. "-dash.img" is a name here
  // and not an option, although no "--" precedes it.
  EXPECT_EQ(line.images, (std::vector<std::string>{"a.img", "with space.img", "new\nline\x1b.img",
                                                   "", "-dash.img"}));
  // One that ends in a NUL has no empty name after it; an empty file, no
  // image at all, which is no error: a find that found nothing.
  std::ofstream(list, std::ios::binary) << std::string("a.img\0", 6);
  EXPECT_EQ(ParseCommandLine({"--stat", "--files0-from", list}).images,
            std::vector<std::string>{"a.img"});
  std::ofstream(list, std::ios::binary | std::ios::trunc);
  EXPECT_EQ(ParseCommandLine({"--status", "--files0-from=" + list}).error, "");
  EXPECT_TRUE(ParseCommandLine({"--status", "--files0-from=" + list}).images.empty());

  EXPECT_EQ(ParseCommandLine({"--status", "--files0-from=" + list, "b.img"}).error,
            "extra operand 'b.img'\nfile operands cannot be combined with --files0-from");
  EXPECT_EQ(ParseCommandLine({"--files0-from=" + list}).error,
            "--files0-from goes with one of --status, --protect, --remove and --renew");
  // The escape byte in the path is expected as the four characters \033 inside $'...', so the raw
  // byte does not reach the terminal.
  EXPECT_EQ(ParseCommandLine({"--status", "--files0-from", dir / "none\x1b"}).error,
            "cannot read the file names in $'" + dir.path() +
                "/none\\033': No such file or directory");
  EXPECT_NE(UsageText().find("--files0-from=FILE"), std::string::npos);
}

// --jobs N, -j N: how many images side by side; 0 for one a core.
TEST(CommandLine, JobsGoWithAnOperation) {
  struct JobsCase {
    std::vector<std::string> arguments;
    unsigned jobs;
    std::string error;  // the start of the error; empty: none
  };
  const std::string badNumber = "invalid number of jobs '";
  // The bounds are tested from both sides: 1024 is accepted and 1025 refused. Without the option
  // jobs is 1, and 0 is passed on as it is. The number of twenty nines is too large for 64 bits
  // and must be refused, not wrapped into the valid range.
  const JobsCase cases[] = {
      {{"--status", "a.img"}, 1, ""},
      {{"--protect", "--jobs", "4", "a.img"}, 4, ""},
      {{"--protect", "--jobs=0", "a.img"}, 0, ""},
      {{"--remove", "-j", "8", "a.img", "b.img"}, 8, ""},
      {{"--renew", "-j3", "a.img"}, 3, ""},
      {{"a.img", "--status", "--jo", "2"}, 2, ""},
      {{"--status", "-j", "1024", "a.img"}, 1024, ""},
      {{"--status", "-j", "1025", "a.img"}, 1, badNumber + "1025'"},
      {{"--status", "-j", "-1", "a.img"}, 1, badNumber + "-1'"},
      {{"--status", "-j", "two", "a.img"}, 1, badNumber + "two'"},
      {{"--status", "--jobs=", "a.img"}, 1, badNumber + "'"},
      {{"--status", "--jobs", "99999999999999999999", "a.img"}, 1, badNumber},
      {{"--status", "a.img", "--jobs"}, 1, "option '--jobs' requires an argument"},
      {{"--status", "a.img", "-j"}, 1, "option requires an argument -- 'j'"},
      {{"--jobs", "2", "a.img"}, 1,
       "--jobs goes with one of --status, --protect, --remove and --renew"},
  };
  for (const JobsCase& c : cases) {
    std::string label;
    for (const std::string& word : c.arguments) label += word + " ";
    const CommandLine line = ParseCommandLine(c.arguments);
    if (c.error.empty()) {
      EXPECT_EQ(line.error, "") << label;
      EXPECT_EQ(line.jobs, c.jobs) << label;
    } else {
      EXPECT_EQ(line.error.rfind(c.error, 0), 0u) << label << ": " << line.error;
    }
  }
  EXPECT_NE(UsageText().find("-j, --jobs N"), std::string::npos);
}

}  // namespace
