// The full screen in each of its languages, on the headless machine: the
// screens of one protection against their goldens, the message of every
// outcome, the hot letters of both menus, and the layout rules that every
// language keeps to (the info screen's bars and alignment, the menus' item
// widths and hot letters, the message boxes' widths).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "dialogs/screen_language.h"
#include "platform/dos/dos_services.h"
#include "platform/pc/keyboard_bios.h"
#include "protect/program_entry.h"
#include "protect/state.h"
#include "tests/fixtures/disk_images.h"
#include "tests/protect/scenario_support.h"
#include "tests/fixtures/golden.h"
#include "tests/support/test_media.h"

namespace {

// A fresh 720 KB floppy with one file, so that the map shows files, free
// space and the fill side by side.
std::string FloppyWithAFile(const ScratchDir& dir, const std::string& name) {
  const std::string image = dir / name;
  MakeFloppy(image, 720);
  PutPatternFile(image, "GAME.EXE", 90000, 1);
  return image;
}

// Each case shows the screen in its language; the next test finds the
// system's default, German, again.
class LanguageTest {
 protected:
  void UseLanguage(const std::string& name) {
    const int language = ScreenLanguageNamed(name);
    ASSERT_GE(language, 0) << "no language " << name;
    ScreenLanguage = static_cast<std::uint8_t>(language);
  }
  void ResetLanguage() { ScreenLanguage = 0; }
};

class InLanguage : public ::testing::TestWithParam<std::string>, protected LanguageTest {
 protected:
  void SetUp() override {
    UseLanguage(GetParam());
    StartScenarioMachine();
    ForgetLooks();
    AssignImageDrive(1, "");
    AssignImageDrive(2, "");
  }
  void TearDown() override {
    ResetDosServices();
    SetKeyPollHook(nullptr);
    ResetLanguage();
  }

  ScratchDir dir_;
};

// The rules hold for every language the build has.
std::vector<std::string> AllLanguages() {
  std::vector<std::string> names;
  for (const TranslationSource& source : TranslationSources) names.emplace_back(source.language);
  return names;
}

// What the screen shows in each language. The order of the messages is the
// order in which MessagesOfEveryOutcome meets them.
struct LanguageTexts {
  const char* language;
  const char* boxTitle;
  std::vector<std::string> messages;
};
const LanguageTexts Texts[] = {
    {"de",
     "Bitte Taste drücken !",
     {NoDisk, NotProtected, Renewed, AccessError, Removed, Aborted, Protected}},
    {"en",
     "Press any key",
     {"No disk in the drive!", "Disk not protected with fill bytes!",
      "Disk protected anew with fill bytes!", "Error accessing the disk!", "Fill bytes removed!",
      "Operation aborted!", "Disk protected with fill bytes!"}},
};
const std::uint8_t MessageColours[] = {Failure, Failure, Success, Failure, Success, Abort, Success};

// A view, not a std::string: a case's const char* would otherwise become a
// temporary string, and a reference returned from a call on a temporary is
// what GCC 14's -Wdangling-reference warns about.
const LanguageTexts& TextsOf(std::string_view language) {
  for (const LanguageTexts& texts : Texts)
    if (texts.language == language) return texts;
  throw std::runtime_error("no texts for the language " + std::string(language));
}

// The code points of one row of a screen dump (rows from 1).
std::u32string DumpRow(const std::string& dump, int row) {
  std::size_t start = 0;
  for (int i = 1; i < row; ++i) start = dump.find('\n', start) + 1;
  const std::string line = dump.substr(start, dump.find('\n', start) - start);
  std::u32string cells;
  for (std::size_t pos = 0; pos < line.size();) cells += DecodeUtf8(line, pos);
  return cells;
}

std::size_t CharacterCount(const std::string& text) {
  std::size_t length = 0;
  for (std::size_t pos = 0; pos < text.size(); ++length) DecodeUtf8(text, pos);
  return length;
}

// --- The screens of one protection against their goldens. ---

struct GoldenCase {
  const char* screen;
  const char* language;
  const char* golden;  // under tests/, without ".txt"
};
void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.screen << "_" << c.language; }

// The German info screen is the one the info screen's own test keeps.
const GoldenCase GoldenCases[] = {
    {"info", "de", "protect/golden/info_screen"},
    {"info", "en", "protect/golden/info_screen.en"},
    {"operation_menu", "de", "protect/golden/operation_menu.de"},
    {"operation_menu", "en", "protect/golden/operation_menu.en"},
    {"protected", "de", "protect/golden/protected.de"},
    {"protected", "en", "protect/golden/protected.en"},
};

class ScreenInLanguage : public ::testing::TestWithParam<GoldenCase>, protected LanguageTest {
 protected:
  void SetUp() override { UseLanguage(GetParam().language); }
  void TearDown() override {
    ResetDosServices();
    ResetLanguage();
  }
  ScratchDir dir_;
};

TEST_P(ScreenInLanguage, MatchesItsGolden) {
  const GoldenCase& c = GetParam();
  const std::string image = FloppyWithAFile(dir_, "golden-720k.img");
  StartScenarioMachine();
  AssignImageDrive(1, image);
  AssignImageDrive(2, "");

  std::map<std::string, std::pair<std::string, std::string>> shots;
  const auto take = [&shots](const std::string& name) {
    ScriptAction([&shots, name] { shots[name] = {ScreenDump(), AttributeDump()}; });
  };
  take("info");
  ScriptKeyWord(KeySpace);
  ScriptKeyWord(KeyEnter);  // drive A:
  take("operation_menu");
  ScriptKeyWord(KeyEnter);  // the highlighted operation: write
  take("protected");
  ScriptKeyWord(KeySpace);
  ScriptKeyWord(KeyEnter);  // the end, highlighted after the first pass
  const HeadlessResult result = RunHeadless(ZelborProgram);
  ASSERT_EQ(result.exitCode, 0);
  ASSERT_EQ(shots.count(c.screen), 1u) << "the run never reached " << c.screen;

  ExpectGolden(std::string(c.golden) + ".txt", shots[c.screen].first);
  ExpectGolden(std::string(c.golden) + ".attributes.txt", shots[c.screen].second);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenInLanguage, testing::ValuesIn(GoldenCases),
                         testing::PrintToStringParamName());

// --- The rules of the info screen, which every translation keeps. ---

// The columns of the row's cells in the attribute, as "first..last".
std::string Span(int row, std::uint8_t attribute) {
  int first = 0, last = 0;
  for (int column = 1; column <= 80; ++column)
    if (ScreenAttr(column, row) == attribute) {
      if (first == 0) first = column;
      last = column;
    }
  return first == 0 ? "none" : std::to_string(first) + ".." + std::to_string(last);
}

// Whether every cell of the row from column first to last has the attribute.
bool AllCellsIn(int row, int first, int last, std::uint8_t attribute) {
  for (int column = first; column <= last; ++column)
    if (ScreenAttr(column, row) != attribute) return false;
  return true;
}

int FirstWordColumn(int row) {
  for (int column = 2; column <= 79; ++column)
    if (ScreenChar(column, row) != ' ') return column;
  return 0;
}

TEST_P(InLanguage, InfoScreenKeepsItsBarsAndAlignment) {
  StartScenarioMachine();
  ASSERT_TRUE(RunHeadless(ZelborProgram).scriptRanOut) << "the info screen waits for its key";

  // The title: a black-on-cyan bar on the top frame line, a blank at
  // either end of its words.
  const std::string title = Span(1, 0x30);
  ASSERT_NE(title, "none");
  const int titleFirst = std::stoi(title);
  const int titleLast = std::stoi(title.substr(title.find("..") + 2));
  EXPECT_EQ(ScreenChar(titleFirst, 1), ' ');
  EXPECT_NE(ScreenChar(titleFirst + 1, 1), ' ');
  EXPECT_EQ(ScreenChar(titleLast, 1), ' ');
  EXPECT_NE(ScreenChar(titleLast - 1, 1), ' ');
  EXPECT_EQ(titleFirst - 1, (80 - (titleLast - titleFirst + 1)) / 2) << "centred: " << title;

  // The same bars in every language: the headings red, the payment lines
  // green, every other row white on the window's blue.
  const std::map<int, std::uint8_t> bars = {
      {2, 0x4F}, {9, 0x4F}, {18, 0x4F}, {22, 0x2F}, {24, 0x2F}};
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(ScreenChar(1, row), 186) << "row " << row << " leaves the frame alone";
    EXPECT_EQ(ScreenChar(80, row), 186) << "row " << row << " leaves the frame alone";
    const auto bar = bars.find(row);
    if (bar == bars.end()) {
      EXPECT_TRUE(AllCellsIn(row, 1, 80, 0x1F)) << "row " << row << " is blue";
      continue;
    }
    const std::string span = Span(row, bar->second);
    ASSERT_NE(span, "none") << "row " << row << " has no bar";
    const int first = std::stoi(span);
    const int last = std::stoi(span.substr(span.find("..") + 2));
    // A bar is exactly as wide as its text: one blank, the words, one
    // blank (two where a "*" stands at either end).
    EXPECT_EQ(ScreenChar(first, row), ' ') << "row " << row;
    EXPECT_NE(ScreenChar(first + 1, row), ' ') << "row " << row;
    EXPECT_EQ(ScreenChar(last, row), ' ') << "row " << row;
    EXPECT_NE(ScreenChar(last - 1, row), ' ') << "row " << row;
    EXPECT_TRUE(AllCellsIn(row, first, last, bar->second)) << "row " << row;
    EXPECT_TRUE(AllCellsIn(row, 1, first - 1, 0x1F)) << "row " << row;
    EXPECT_TRUE(AllCellsIn(row, last + 1, 80, 0x1F)) << "row " << row;
  }
  EXPECT_EQ(FirstWordColumn(8), 0) << "row 8 stays blank";
  EXPECT_EQ(FirstWordColumn(17), 0) << "row 17 stays blank";
  for (int row : {22, 24}) {
    const int first = FirstWordColumn(row);
    EXPECT_EQ(ScreenChar(first, row), '*') << "row " << row << " begins with \" * \"";
  }

  // The four notes start in one column, their second lines three blanks in.
  const int notes = FirstWordColumn(10);
  for (int row = 10; row <= 16; ++row) {
    const bool numbered = row % 2 == 0;
    EXPECT_EQ(FirstWordColumn(row), numbered ? notes : notes + 3) << "row " << row;
    if (numbered) {
      EXPECT_EQ(ScreenChar(notes, row), '1' + (row - 10) / 2) << "row " << row;
      EXPECT_EQ(ScreenChar(notes + 1, row), '.') << "row " << row;
    }
  }
}

// --- The menus: one width per menu, and a hot letter for every item. ---

struct MenuItem {
  int width = 0;
  std::string capitals;  // the intensified capitals, the hot letters
};

// The items of the menu whose first column is given, as the screen shows
// them on rows 22 to 24: normal (07h, hot 0Fh) or highlighted (70h, 78h).
std::vector<MenuItem> MenuItems(int firstColumn) {
  std::vector<MenuItem> items;
  for (int row = 22; row <= 24; ++row) {
    MenuItem item;
    for (int column = firstColumn; column <= 79; ++column) {
      const std::uint8_t attribute = ScreenAttr(column, row);
      if (attribute != 0x07 && attribute != 0x0F && attribute != 0x70 && attribute != 0x78) break;
      ++item.width;
      const std::uint8_t c = ScreenChar(column, row);
      if ((attribute & 0x08) != 0 && c >= 'A' && c <= 'Z') item.capitals += static_cast<char>(c);
    }
    items.push_back(item);
  }
  return items;
}

TEST_P(InLanguage, MenusHaveOneWidthAndAHotLetterForEveryItem) {
  AssignImageDrive(1, FloppyWithAFile(dir_, "menus-720k.img"));
  std::vector<MenuItem> drive, operation;
  ScriptKeyWord(KeySpace);
  ScriptKeyWord(KeyEnter);
  ScriptAction([&] {
    drive = MenuItems(14);
    operation = MenuItems(44);
  });
  ScriptKeyWord(KeyEsc);
  RunHeadless(ZelborProgram);

  // The menu's cursor stands in the column left of its items: the drive
  // menu ends before the operation menu's cursor column, and that menu
  // ends inside the frame.
  for (const auto& [name, items, cursorColumn, lastColumn] :
       {std::tuple{"drive", drive, 13, 42}, std::tuple{"operation", operation, 43, 79}}) {
    ASSERT_EQ(items.size(), 3u) << name;
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_GT(items[i].width, 0) << name << " item " << i + 1;
      EXPECT_EQ(items[i].width, items[0].width) << name << " item " << i + 1;
      EXPECT_LE(cursorColumn + items[i].width, lastColumn) << name << " item " << i + 1;
      // The first item with the letter wins: an item is reachable by one
      // of its capitals that no item before it has.
      bool reachable = false;
      for (char letter : items[i].capitals) {
        bool earlier = false;
        for (std::size_t j = 0; j < i; ++j)
          if (items[j].capitals.find(letter) != std::string::npos) earlier = true;
        if (!earlier) reachable = true;
      }
      EXPECT_TRUE(reachable) << name << " item " << i + 1 << " has no hot letter of its own ("
                             << items[i].capitals << ")";
    }
  }
}

// --- Every outcome's message, its colour and its box. ---

TEST_P(InLanguage, MessagesOfEveryOutcome) {
  const LanguageTexts& texts = TextsOf(GetParam());
  const std::string image = FloppyWithAFile(dir_, "outcomes-720k.img");
  AssignImageDrive(1, image);
  bool armed = false;
  SetKeyPollHook([&] {
    if (armed && InFillKeyTest()) {
      armed = false;
      StoreKey(KeyWord(' ', 0x39));
    }
  });
  // Only keys that mean the same in every language: the arrows and Enter.
  // Drive B: is empty; from the second pass on the end is highlighted, two
  // Ups go back to drive A:.
  Play({Space, Down, Enter, Message, Space});        // no disk in B:
  Play({Up, Up, Enter, Down, Enter, Message, Space});  // remove, none there
  Play({Up, Up, Enter, Up, Enter, Message, Space});    // renew an unprotected disk
  Play({Up, Up, Enter, Up, Enter, Message, Space});    // write on a protected disk
  Play({Up, Up, Enter, Enter, Message, Space});        // remove it
  Play({Up, Up, Enter});
  ScriptAction([&] { armed = true; });
  Play({Enter, Message, Space});                       // write, stopped by a key
  Play({Up, Up, Enter, Enter, Message, Space});        // write
  Play({Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);

  ASSERT_EQ(Messages().size(), texts.messages.size());
  for (std::size_t i = 0; i < texts.messages.size(); ++i) {
    const SeenMessage& seen = Messages()[i];
    EXPECT_EQ(seen.text, texts.messages[i]) << "message " << i + 1;
    EXPECT_EQ(seen.attribute, MessageColours[i]) << seen.text;

    // The box's width comes from the text, or from its title where that is
    // wider: the message area is the larger of the two (the title plus 3),
    // and the window reaches five columns beyond it on either side.
    const std::size_t length = CharacterCount(seen.text);
    EXPECT_LE(length, 67u) << seen.text << ": a box fits the screen up to 67";
    const std::size_t area = std::max(length, CharacterCount(texts.boxTitle) + 3);
    const std::u32string top = DumpRow(seen.screen, 10);
    const std::size_t left = top.find(U'┌');
    const std::size_t right = top.find(U'┐');
    ASSERT_NE(left, std::u32string::npos) << seen.text;
    ASSERT_NE(right, std::u32string::npos) << seen.text;
    EXPECT_EQ(right - left + 1, area + 11) << seen.text;
    EXPECT_EQ(left + 1, 39 - area / 2 - 5) << seen.text << ": the window's first column";
    std::string title;
    for (std::size_t pos = 0; pos < top.size(); ++pos) AppendUtf8(top[pos], title);
    EXPECT_NE(title.find(std::string(" ") + texts.boxTitle + " "), std::string::npos) << title;
  }
}

// --- The hot letters chose what they say, in each language. ---

struct HotLetterCase {
  const char* language;
  char letter;
  bool inDriveMenu;
  int item;  // the item it chooses; 0: none, and Enter then takes the highlighted one
};
void PrintTo(const HotLetterCase& c, std::ostream* out) {
  *out << c.language << "_" << (c.inDriveMenu ? "drive_" : "operation_") << c.letter;
}

// The drive menu: drive A:, drive B:, the end. The operation menu: write,
// remove, renew. L (German) and D (English) stand in both drive items,
// where the first wins, and in the operation menu's remove; a letter that
// no item has chooses nothing.
const HotLetterCase HotLetterCases[] = {
    {"de", 'L', true, 1},  {"de", 'A', true, 1},  {"de", 'B', true, 2},  {"de", 'P', true, 3},
    {"de", 'Q', true, 0},  {"de", 'S', false, 1}, {"de", 'L', false, 2}, {"de", 'E', false, 3},
    {"de", 'W', false, 0}, {"en", 'D', true, 1},  {"en", 'A', true, 1},  {"en", 'B', true, 2},
    {"en", 'Q', true, 3},  {"en", 'P', true, 0},  {"en", 'W', false, 1}, {"en", 'D', false, 2},
    {"en", 'R', false, 3}, {"en", 'S', false, 0},
};

class HotLetter : public ::testing::TestWithParam<HotLetterCase>, protected LanguageTest {
 protected:
  void SetUp() override {
    UseLanguage(GetParam().language);
    StartScenarioMachine();
    ForgetLooks();
  }
  void TearDown() override {
    ResetDosServices();
    ResetLanguage();
  }
  ScratchDir dir_;
};

TEST_P(HotLetter, ChoosesItsItem) {
  const HotLetterCase& c = GetParam();
  const LanguageTexts& texts = TextsOf(c.language);
  for (int drive : {1, 2}) {
    const std::string image = dir_ / ("drive" + std::to_string(drive) + "-360k.img");
    MakeFloppy(image, 360);
    AssignImageDrive(static_cast<std::uint8_t>(drive), image);
  }
  // The letter as the user types it, in lower case: the menu takes either.
  const Step letter = Letter(static_cast<char>(c.letter - 'A' + 'a'));
  if (c.inDriveMenu) {
    Play({Space, letter});
    if (c.item == 0) Play({Enter});
    Play({DriveMenu, Esc});
  } else {
    Play({Space, Enter, letter});
    if (c.item == 0) Play({Enter});
    Play({Message, Space, Enter});
  }
  const HeadlessResult result = RunHeadless(ZelborProgram);

  if (c.inDriveMenu && c.item == 3) {
    EXPECT_EQ(result.exitCode, 0) << "the end chosen at once";
    EXPECT_TRUE(HighlightedItems().empty());
  } else if (c.inDriveMenu) {
    ASSERT_EQ(HighlightedItems().size(), 1u);
    EXPECT_EQ(HighlightedItems()[0], c.item == 0 ? 1 : c.item);
  } else {
    // Each operation on an unprotected disk ends with its own message:
    // written, nothing to remove, renewed.
    const std::map<int, std::string> outcome = {{0, texts.messages[6]},
                                                {1, texts.messages[6]},
                                                {2, texts.messages[1]},
                                                {3, texts.messages[2]}};
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, outcome.at(c.item));
  }
}

INSTANTIATE_TEST_SUITE_P(Letters, HotLetter, testing::ValuesIn(HotLetterCases),
                         testing::PrintToStringParamName());

INSTANTIATE_TEST_SUITE_P(Languages, InLanguage, testing::ValuesIn(AllLanguages()),
                         [](const testing::TestParamInfo<std::string>& language) {
                           return language.param;
                         });

// Every language that the build has, and no other, has its expected texts
// in this test: a new po/LANG.po needs them in Texts.
TEST(ScreenLanguages, AreTheOnesTheTestsKnow) {
  ASSERT_EQ(ScreenLanguageCount, std::size(Texts));
  for (std::size_t i = 0; i < ScreenLanguageCount; ++i)
    EXPECT_EQ(TranslationSources[i].language, Texts[i].language);
}

}  // namespace
