// The reading of the screen's PO files: what a PO file of plain texts may
// hold, what is refused, and that the reading agrees with gettext's own
// (msgfmt and msgunfmt) on every translation the program is built with.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "dialogs/screen_language.h"
#include "platform/base/translation_catalogue.h"
#include "tests/fixtures/disk_images.h"

namespace {

// The catalogue as source -> translation, both in UTF-8.
std::map<std::string, std::string> Entries(const TranslationCatalogue& catalogue) {
  // A map compares equal whatever order the entries came in, which the last test needs: msgunfmt
  // writes its entries sorted, while the PO files keep their own order.
  std::map<std::string, std::string> entries;
  for (std::size_t i = 0; i < catalogue.count; ++i)
    entries[TextToUtf8(catalogue.entries[i].source)] = TextToUtf8(catalogue.entries[i].translation);
  return entries;
}

// The entry with the empty msgid carries the file's metadata and must not become a translation: a
// file of just this header is expected to give an empty map. Its msgstr ends in the escape \n,
// which in an ordinary text is refused.
const std::string Header =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\n";

TEST(TranslationCatalogue, ReadsWhatAPoFileOfPlainTextsHolds) {
  // The whole map is compared, so an entry too many fails a case as surely as a lost one.
  struct Case {
    const char* what;
    std::string po;
    std::map<std::string, std::string> entries;
  };
  // The split character puts the byte C3 at the end of one string and BC at the start of the next.
  // Together they are the UTF-8 form of ü, so strings have to be joined as bytes before anything
  // is decoded; decoding line by line would meet two broken characters.
  const Case cases[] = {
      {"one entry after the header", Header + "msgid \"Ja\"\nmsgstr \"Yes\"\n", {{"Ja", "Yes"}}},
      {"blanks at either end count",
       Header + "msgid \" Funktionsauswahl: \"\nmsgstr \" Choose: \"\n",
       {{" Funktionsauswahl: ", " Choose: "}}},
      {"continuation lines, joined",
       Header + "msgid \"\"\n\"Keine Diskette \"\n\"im Laufwerk !\"\n"
                "msgstr \"No disk \"\n  \"in the drive!\"\n",
       {{"Keine Diskette im Laufwerk !", "No disk in the drive!"}}},
      {"a character split between two lines",
       "msgid \"Sch\xC3\"\n\"\xBCtz\"\nmsgstr \"x\"\n", {{"Schütz", "x"}}},
      {"escaped quotes and backslashes",
       Header + "msgid \"als \\\"Zel-bor!\\\"\"\nmsgstr \"than \\\"Zel-bor!\\\" \\\\ ok\"\n",
       {{"als \"Zel-bor!\"", "than \"Zel-bor!\" \\ ok"}}},
      {"umlauts become code page 437 and back",
       Header + "msgid \"Füllbytes wieder entfernt !\"\nmsgstr \"Fill bytes removed!\"\n",
       {{"Füllbytes wieder entfernt !", "Fill bytes removed!"}}},
      {"comments of every kind, and entries without a blank line between",
       Header + "# translator\n#. extracted\n#: main_menu.cpp:1\nmsgid \"A\"\nmsgstr \"1\"\n"
                "#, c-format\nmsgid \"B\"\nmsgstr \"2\"\n",
       {{"A", "1"}, {"B", "2"}}},
      {"a fuzzy entry is no translation yet",
       Header + "#, fuzzy\nmsgid \"A\"\nmsgstr \"1\"\n\nmsgid \"B\"\nmsgstr \"2\"\n",
       {{"B", "2"}}},
      {"nor is an empty msgstr", Header + "msgid \"A\"\nmsgstr \"\"\n\nmsgid \"B\"\nmsgstr \"2\"\n",
       {{"B", "2"}}},
      {"obsolete entries are comments",
       Header + "#~ msgid \"Alt\"\n#~ msgstr \"Old\"\nmsgid \"B\"\nmsgstr \"2\"\n", {{"B", "2"}}},
      {"Windows line ends, no line end at the end",
       "msgid \"A\"\r\nmsgstr \"1\"\r\n\r\nmsgid \"B\"\r\nmsgstr \"2\"", {{"A", "1"}, {"B", "2"}}},
      {"only the header", Header, {}},
      {"nothing at all", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Entries(ParseCatalogue(c.po)), c.entries) << c.what;
}

TEST(TranslationCatalogue, RefusesWhatItDoesNotKnowRatherThanMisreadIt) {
  // Some of these are valid PO, such as contexts, plurals and octal escapes. They have to throw
  // all the same, because skipping them would leave a text untranslated or wrong without notice.
  const std::pair<const char*, std::string> cases[] = {
      {"a context", "msgctxt \"menu\"\nmsgid \"A\"\nmsgstr \"1\"\n"},
      {"a plural", "msgid \"A\"\nmsgid_plural \"As\"\nmsgstr[0] \"1\"\nmsgstr[1] \"2\"\n"},
      {"a msgid without msgstr", "msgid \"A\"\n\nmsgid \"B\"\nmsgstr \"2\"\n"},
      {"a msgid at the end without msgstr", "msgid \"A\"\n"},
      {"a msgstr without msgid", "msgstr \"1\"\n"},
      {"a msgid twice", "msgid \"A\"\nmsgstr \"1\"\n\nmsgid \"A\"\nmsgstr \"2\"\n"},
      {"an escape screen texts do not use", "msgid \"A\"\nmsgstr \"\\x41\"\n"},
      {"an octal escape", "msgid \"Sch\\303\\274tz\"\nmsgstr \"x\"\n"},
      {"a string without its closing quote", "msgid \"A\nmsgstr \"1\"\n"},
      {"more after the closing quote", "msgid \"A\" x\nmsgstr \"1\"\n"},
      {"a string that continues nothing", "\"A\"\nmsgid \"A\"\nmsgstr \"1\"\n"},
      {"a line of something else", "msgid \"A\"\nmsgstr \"1\"\nnonsense\n"},
      {"a control character the screen has no glyph for", "msgid \"A\"\nmsgstr \"1\\n2\"\n"},
      {"a character code page 437 lacks", "msgid \"A\"\nmsgstr \"5 \xE2\x82\xAC\"\n"},
  };
  // Any exception type will do: the test fixes that the file is refused, not how the refusal is
  // worded.
  for (const auto& [what, po] : cases) EXPECT_ANY_THROW(ParseCatalogue(po)) << what;

  std::string many;
  // The bound is inclusive, so the text holds CatalogueCapacity + 1 entries. Numbering the msgids
  // keeps them distinct; otherwise the rule against a msgid twice would throw first and the
  // capacity would go untested.
  for (std::size_t i = 0; i <= CatalogueCapacity; ++i)
    many += "msgid \"" + std::to_string(i) + "\"\nmsgstr \"x\"\n\n";
  EXPECT_ANY_THROW(ParseCatalogue(many)) << "more entries than a catalogue holds";
}

TEST(TranslationCatalogue, LooksUpEveryTextButTheEmptyOne) {
  const TranslationCatalogue catalogue = ParseCatalogue(Header + "msgid \"Ja\"\nmsgstr \"Yes\"\n");
  EXPECT_EQ(TextToUtf8(TranslationOf(catalogue, Cp437("Ja"))), "Yes");
  // The empty text has no entry in the catalogue, yet looking it up must return an empty text,
  // where other unknown texts throw.
  EXPECT_EQ(TranslationOf(catalogue, ScreenText{}).length, 0) << "an empty text stays empty";
  EXPECT_ANY_THROW(TranslationOf(catalogue, Cp437("Nein"))) << "a text without translation";
  EXPECT_ANY_THROW(TranslationOf(catalogue, Cp437("ja"))) << "the source as written, case and all";
}

// gettext's own tools read each PO file of the build, and what they make
// of it is what the program makes of it: msgfmt compiles the file (leaving
// out the fuzzy and untranslated entries), msgunfmt writes it out again in
// its own form (its line breaks, its escapes, sorted).
TEST(TranslationCatalogue, AgreesWithGettextOnEveryLanguage) {
  // The two lookups are joined with &&, so the exit code is 0 just when both tools are found.
  ASSERT_EQ(RunCommand("command -v msgfmt && command -v msgunfmt").exitCode, 0)
      << "gettext's msgfmt and msgunfmt are needed (scripts/install-deps.sh installs them)";
  ScratchDir dir;
  // The loop below starts at 1. With a single language it would not run at all, and the test would
  // pass without comparing anything.
  ASSERT_GT(ScreenLanguageCount, 1u);
  for (std::size_t language = 1; language < ScreenLanguageCount; ++language) {
    const std::string name(TranslationSources[language].language);
    const std::string po = std::string(ZELBOR_SOURCE_DIR) + "/po/" + name + ".po";
    // Binary mode keeps the line ends as they are on disk, which the byte-for-byte comparison with
    // the embedded text relies on.
    std::ifstream in(po, std::ios::binary);
    ASSERT_TRUE(in.good()) << po;
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_EQ(file.str(), TranslationSources[language].po)
        << "the build embeds " << po << " as it stands";

    const std::string mo = dir / (name + ".mo");
    // With --check msgfmt also verifies the header and the format strings, so a PO file can fail
    // here before the two readings are compared.
    RunOrFail("msgfmt --check -o " + ShellQuote(mo) + " " + ShellQuote(po));
    const std::string again = RunOrFail("msgunfmt " + ShellQuote(mo));
    // Both sides go through ParseCatalogue, so differences of mere form, such as line breaks and
    // sorting, drop out and the texts themselves are compared.
    const auto ours = Entries(ParseCatalogue(TranslationSources[language].po));
    EXPECT_EQ(Entries(ParseCatalogue(again)), ours) << name;
    // Two empty maps would also be equal; this lower bound shows that the agreement above covers
    // real entries.
    EXPECT_GT(ours.size(), 30u) << name << ": every text of the screen";
  }
}

}  // namespace
