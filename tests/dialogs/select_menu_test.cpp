/*
 * Drives SelectMenu on a headless machine with scripted keys, mouse events and actions, and checks
 * the choice, the drawn cells and the cursor. A test starts the machine, queues its events and
 * calls the menu inside RunHeadless; the menu takes the events one after another as it waits. The
 * choice goes in as the starting item and comes back through the same variable. An event still
 * queued after the run shows that the menu ended before reading it, and the tests use this to tell
 * an immediate choice from a mere move of the bar.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/select_menu.h"
#include "input/command_input.h"
#include "platform/dos/console.h"
#include "platform/headless/headless.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/window_kit/window_kit.h"
#include "screen/screen_writer.h"

namespace {

// The main menu's two menus, as it passes them.
constexpr ScreenText DriveItems = Cp437("^_Laufwerk_A:__ _Laufwerk_B:__ _Programmende_ ");
// A leading ^ makes the menu vertical, blanks separate the items, and an underscore is drawn as a
// blank inside an item. The underscores at the ends pad all three items to 25 characters, so that
// the bar keeps its width as it moves.
constexpr ScreenText OperationItems =
    Cp437("^_Schreiben_Schutzfüllung_ _Löschen_Schutzfüllung___ _Erneuern_Schutzfüllung__");
constexpr ScreenText AnswerItems = Cp437("Ja Nein Ende");  // horizontal
// Ö is a single character in code page 437, with code 153, and lies outside the letters A to Z.
constexpr ScreenText AccentItems = Cp437("^_Ölfass_ _Ende_");

// What a and b mean depends on the kind: a character, a scan code, a distance in columns and rows,
// a button, or a cell's column and row.
struct Event {
  enum Kind { Key, Extended, Move, Click, ClickAt } kind;
  int a = 0, b = 0;
};
Event Key(int c) { return {Event::Key, c}; }
Event Ext(int scan) { return {Event::Extended, scan}; }
Event Move(int columns, int rows) { return {Event::Move, columns, rows}; }
Event Click(int button) { return {Event::Click, button}; }
// A left click on a cell of the screen, as a terminal reports it.
Event ClickAt(int column, int row) { return {Event::ClickAt, column, row}; }

const Event Enter = Key(13);
const Event Esc = Key(27);
const Event Tab = Key(9);
const Event Space = Key(32);
const Event ShiftTab = Ext(15);
const Event Up = Ext(72);
const Event Down = Ext(80);
const Event Left = Ext(75);
const Event Right = Ext(77);
// A move of two cells shifts the choice by one item in the cases below; negative values go up or
// left.
const Event MouseUp = Move(0, -2);
const Event MouseDown = Move(0, 2);
const Event MouseLeft = Move(-2, 0);
const Event MouseRight = Move(2, 0);
const Event LeftButton = Click(0);
const Event RightButton = Click(1);

// This only queues the event; nothing happens until the menu reads it. StartHeadless has to come
// first, as it does in each test here.
void Script(const Event& e) {
  switch (e.kind) {
    case Event::Key:
      ScriptKey(static_cast<std::uint8_t>(e.a));
      break;
    case Event::Extended:
      ScriptExtendedKey(static_cast<std::uint8_t>(e.a));
      break;
    case Event::Move:
      ScriptMouseMove(e.a, e.b);
      break;
    case Event::Click:
      ScriptMouseClick(e.a);
      break;
    case Event::ClickAt:
      // The 0 is the left button, numbered as in Click.
      ScriptMouseClickAt(0, e.a, e.b);
      break;
  }
}

// The start-up steps the menu needs, as the program entry runs them.
void StartUp() {
  InitConsole();
  InitScreenWriter();
  InitWindowKit();
  InitInput();
  InitMenuModule();
}

// Covers the screen with a pattern, so that a cell the menu leaves alone
// shows as one.
void FillScreen() {
  // Character 250 is the middle dot, and 0x1E is an attribute the menu does not use. An untouched
  // cell therefore reads as "·" with 1E in the texts that Cells returns.
  ScreenText dots;
  for (int i = 0; i < 80; ++i) dots.Append(250);
  for (int row = 1; row <= 25; ++row) PutText(1, static_cast<std::uint8_t>(row), 0x1E, dots);
}

// Characters and attributes of columns first..last of a row, as
// "text|attributes in hex, one per cell".
std::string Cells(int row, int first, int last) {
  ScreenText text;
  std::string attributes;
  static const char Hex[] = "0123456789ABCDEF";
  for (int column = first; column <= last; ++column) {
    text.Append(ScreenChar(column, row));
    if (!attributes.empty()) attributes += ' ';
    // The high digit is the background and the low one the text colour, so 0x70 is written as
    // "70".
    attributes += Hex[ScreenAttr(column, row) >> 4];
    attributes += Hex[ScreenAttr(column, row) & 0x0F];
  }
  return TextToUtf8(text) + "|" + attributes;
}

// The starting values are none that a completed run leaves behind.
struct MenuRun {
  int choice = -1;
  bool returned = false;
  int eventsLeft = -1;
};

MenuRun RunMenu(std::uint8_t column, std::uint8_t row, ScreenText prompt, ScreenText items,
                int start, const std::vector<Event>& events) {
  StartHeadless(MachineSetup{VideoAdapter::ColourVga, 0xFF, MouseSetup::Driver});
  // Queued between StartHeadless and RunHeadless: the machine must exist, and once the menu runs,
  // control does not come back here until it has ended.
  for (const Event& e : events) Script(e);
  MenuRun run;
  std::uint8_t choice = static_cast<std::uint8_t>(start);
  RunHeadless([&] {
    StartUp();
    SelectMenu(column, row, prompt, items, choice);
    run.returned = true;
  });
  run.choice = choice;
  run.eventsLeft = ScriptEventsLeft();
  return run;
}

TEST(SelectMenu, ActsOnEveryKeyAndEventOfItsTable) {
  // The order matters: the values index the arrays texts and names below.
  enum Menu { Drive, Operation, Answer, Accent };
  struct Case {
    const char* what;
    Menu menu;
    int start;
    std::vector<Event> events;  // Enter follows them
    int choice;
    // True where an event of the case itself ends the menu. The Enter added after it then stays in
    // the queue, and one event is left.
    bool endsBeforeEnter;
  };
  // The menu stands at column 13, so item texts start at column 14: the drive items fill 14 to 27,
  // and of the answers Ja fills 14 and 15, Nein 17 to 20 and Ende 22 to 25. Keys wrap at the ends,
  // while the mouse stops there. A hot letter matches capitals in an item, whichever case is
  // typed, and the lowest matching item wins: S is in all three operations and chooses the first.
  // Keys without effect leave the choice to the Enter that follows.
  const Case cases[] = {
      {"Enter keeps the choice", Drive, 2, {}, 2, false},
      {"choice 0 starts on item 1", Drive, 0, {}, 1, false},
      {"choice 4 starts on item 1", Drive, 4, {}, 1, false},
      {"choice 3 stays", Drive, 3, {}, 3, false},
      {"Down", Drive, 1, {Down}, 2, false},
      {"Down twice", Drive, 1, {Down, Down}, 3, false},
      {"Down wraps", Drive, 3, {Down}, 1, false},
      {"Right wraps", Drive, 3, {Right}, 1, false},
      {"Tab wraps", Drive, 3, {Tab}, 1, false},
      {"Space wraps", Drive, 3, {Space}, 1, false},
      {"Up", Drive, 3, {Up}, 2, false},
      {"Up wraps", Drive, 1, {Up}, 3, false},
      {"Left wraps", Drive, 1, {Left}, 3, false},
      {"Shift-Tab wraps", Drive, 1, {ShiftTab}, 3, false},
      {"Ctrl+F11 reads as Shift-Tab", Drive, 1, {Ext(137)}, 3, false},
      {"L: lowest of items 1 and 2", Drive, 3, {Key('L')}, 1, true},
      {"l as L", Drive, 3, {Key('l')}, 1, true},
      {"A: in items 1 and 2", Drive, 3, {Key('a')}, 1, true},
      {"B", Drive, 1, {Key('B')}, 2, true},
      {"b", Drive, 1, {Key('b')}, 2, true},
      {"P", Drive, 1, {Key('P')}, 3, true},
      {"U: only lower case in the items", Drive, 2, {Key('U')}, 2, false},
      {"r: only lower case in the items", Drive, 2, {Key('r')}, 2, false},
      {"Esc ignored", Drive, 2, {Esc}, 2, false},
      {"right button ignored", Drive, 2, {RightButton}, 2, false},
      {"digit ignored", Drive, 2, {Key('1')}, 2, false},
      {"F1 ignored", Drive, 2, {Ext(59)}, 2, false},
      {"Home ignored", Drive, 2, {Ext(71)}, 2, false},
      {"left button chooses", Drive, 2, {LeftButton}, 2, true},
      {"mouse down", Drive, 1, {MouseDown}, 2, false},
      {"mouse down stops at the last item", Drive, 3, {MouseDown}, 3, false},
      {"mouse up", Drive, 2, {MouseUp}, 1, false},
      {"mouse up stops at the first item", Drive, 1, {MouseUp}, 1, false},
      {"mouse left in a vertical menu", Drive, 2, {MouseLeft}, 2, false},
      {"mouse right in a vertical menu", Drive, 2, {MouseRight}, 2, false},
      {"a move and a key, then the button", Drive, 1, {MouseDown, Down, LeftButton}, 3, true},
      // The user sees the pointer: a click on an item's text chooses that
      // item, a click anywhere else the highlighted one.
      {"a click on another item", Drive, 1, {ClickAt(20, 23)}, 2, true},
      {"a click on the last item's last cell", Drive, 1, {ClickAt(27, 24)}, 3, true},
      {"a click on the first item's first cell", Drive, 3, {ClickAt(14, 22)}, 1, true},
      {"a click on the cursor's cell left of an item", Drive, 2, {ClickAt(13, 24)}, 2, true},
      {"a click right of an item", Drive, 2, {ClickAt(28, 22)}, 2, true},
      {"a click elsewhere", Drive, 2, {ClickAt(40, 13)}, 2, true},
      {"a click below the menu", Drive, 1, {ClickAt(20, 25)}, 1, true},
      {"a move, then a click on an item", Drive, 1, {MouseDown, ClickAt(15, 24)}, 3, true},
      {"a click on remove with write highlighted", Operation, 1, {ClickAt(30, 23)}, 2, true},
      {"S: in all three items", Operation, 3, {Key('S')}, 1, true},
      {"L", Operation, 1, {Key('L')}, 2, true},
      {"E", Operation, 1, {Key('e')}, 3, true},
      {"Down wraps", Operation, 3, {Down}, 1, false},
      {"Right", Answer, 1, {Right}, 2, false},
      {"Right wraps", Answer, 3, {Right}, 1, false},
      {"Left wraps", Answer, 1, {Left}, 3, false},
      {"Down wraps", Answer, 3, {Down}, 1, false},
      {"mouse right", Answer, 1, {MouseRight}, 2, false},
      {"mouse right stops at the last item", Answer, 3, {MouseRight}, 3, false},
      {"mouse left", Answer, 2, {MouseLeft}, 1, false},
      {"mouse left stops at the first item", Answer, 1, {MouseLeft}, 1, false},
      {"mouse down in a horizontal menu", Answer, 1, {MouseDown}, 1, false},
      {"mouse up in a horizontal menu", Answer, 2, {MouseUp}, 2, false},
      {"N", Answer, 1, {Key('N')}, 2, true},
      {"a click on Nein", Answer, 1, {ClickAt(18, 22)}, 2, true},
      {"a click on Ende's last cell", Answer, 1, {ClickAt(25, 22)}, 3, true},
      {"a click between two items", Answer, 3, {ClickAt(16, 22)}, 3, true},
      {"a click on the row above an item", Answer, 1, {ClickAt(18, 21)}, 1, true},
      {"E", Answer, 1, {Key('E')}, 3, true},
      {"Ö is no hot letter", Accent, 2, {Key(153)}, 2, false},
      {"O is not in Ölfass", Accent, 2, {Key('O')}, 2, false},
  };
  const ScreenText texts[] = {DriveItems, OperationItems, AnswerItems, AccentItems};
  const char* const names[] = {"drive menu", "operation menu", "answer menu", "accent menu"};
  for (const Case& c : cases) {
    std::vector<Event> events = c.events;
    // Gives each run a certain end, also where the events of the case do nothing or just move the
    // bar.
    events.push_back(Enter);
    const MenuRun run = RunMenu(13, 22, ScreenText{}, texts[c.menu], c.start, events);
    const std::string what = std::string(names[c.menu]) + ": " + c.what;
    EXPECT_TRUE(run.returned) << what;
    EXPECT_EQ(run.choice, c.choice) << what;
    EXPECT_EQ(run.eventsLeft, c.endsBeforeEnter ? 1 : 0) << what;
  }
}

TEST(SelectMenu, DrawsTheDriveMenuAndMovesTheBar) {
  StartHeadless(MachineSetup{VideoAdapter::ColourVga, 0xFF, MouseSetup::Driver});
  std::vector<std::string> shown;
  const auto showRows = [&shown] {
    // Columns 13 and 28 lie just outside the items, so drawing one cell too far would show.
    for (int row = 22; row <= 24; ++row) shown.push_back(Cells(row, 13, 28));
  };
  // The actions and keys alternate, so the rows are noted first as drawn on entry and then after
  // Down has moved the bar. The third picture is taken directly after the menu returns.
  ScriptAction(showRows);
  Script(Down);
  ScriptAction(showRows);
  Script(Key('P'));
  std::uint8_t choice = 2;
  RunHeadless([&] {
    StartUp();
    FillScreen();
    SelectMenu(13, 22, ScreenText{}, DriveItems, choice);
    showRows();
  });
  ASSERT_EQ(shown.size(), 9u);
  // Columns 13 and 28 stay as they were; the 14 cells between hold the item.
  const std::string normalA = "· Laufwerk A:  ·|1E 07 0F 07 07 07 07 07 07 07 07 0F 07 07 07 1E";
  const std::string normalB = "· Laufwerk B:  ·|1E 07 0F 07 07 07 07 07 07 07 07 0F 07 07 07 1E";
  const std::string normalP = "· Programmende ·|1E 07 0F 07 07 07 07 07 07 07 07 07 07 07 07 1E";
  const std::string barB = "· Laufwerk B:  ·|1E 70 78 70 70 70 70 70 70 70 70 78 70 70 70 1E";
  const std::string barP = "· Programmende ·|1E 70 78 70 70 70 70 70 70 70 70 70 70 70 70 1E";
  const std::vector<std::string> expected = {
      normalA, barB,    normalP,  // choice 2 on entry
      normalA, normalB, barP,     // Down: item 3
      normalA, normalB, barP,     // P chose item 3; the items stay drawn
  };
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(choice, 3);
}

TEST(SelectMenu, ShowsTheCursorLeftOfTheBarWhileWaitingAndHandsItBackHidden) {
  // The adapters differ in the scan lines of their normal cursor, and the menu has to show the one
  // that suits its adapter.
  struct Case {
    VideoAdapter adapter;
    int normalTop, normalBottom;
  };
  for (const Case c :
       {Case{VideoAdapter::ColourVga, 6, 7}, Case{VideoAdapter::Monochrome, 12, 13}}) {
    StartHeadless(MachineSetup{c.adapter, 0xFF, MouseSetup::Driver});
    std::vector<VideoCursor> waiting;
    const auto noteCursor = [&waiting] { waiting.push_back(CurrentVideoCursor()); };
    ScriptAction(noteCursor);
    Script(Up);
    ScriptAction(noteCursor);
    Script(Enter);
    std::uint8_t choice = 1;
    VideoCursor after;
    RunHeadless([&] {
      StartUp();
      // A place away from the menu, so that a cursor left beside the bar could not be taken for
      // one put back.
      PlaceCursor(5, 3);
      SetCursorShape(static_cast<std::uint8_t>(c.normalTop),
                     static_cast<std::uint8_t>(c.normalBottom));
      SelectMenu(43, 22, ScreenText{}, OperationItems, choice);
      after = CurrentVideoCursor();
    });
    ASSERT_EQ(waiting.size(), 2u);
    // Column 43, one left of the item, on the highlighted row (0-based).
    EXPECT_EQ(waiting[0].column, 42);
    // Rows count from 0 here: item 1 is on screen row 22. Up then wraps to item 3 on row 24, which
    // reads as 23.
    EXPECT_EQ(waiting[0].row, 21);
    EXPECT_EQ(waiting[1].column, 42);
    EXPECT_EQ(waiting[1].row, 23);
    for (const VideoCursor& w : waiting) {
      EXPECT_TRUE(w.Visible());
      EXPECT_EQ(w.top, c.normalTop);
      EXPECT_EQ(w.bottom, c.normalBottom);
    }
    EXPECT_EQ(choice, 3);
    EXPECT_EQ(after.column, 4);
    EXPECT_EQ(after.row, 2);
    EXPECT_FALSE(after.Visible());
    EXPECT_EQ(after.top, 14);
    EXPECT_EQ(after.bottom, 0);
    // This record counts from 1, as PlaceCursor does, so it holds 5 and 3 where the video cursor
    // reads 4 and 2.
    EXPECT_EQ(SavedMenuCursor.column, 5);
    EXPECT_EQ(SavedMenuCursor.row, 3);
    EXPECT_EQ(SavedMenuCursor.top, 14);
    EXPECT_EQ(SavedMenuCursor.bottom, 0);
  }
}

TEST(SelectMenu, DrawsTheOperationMenuWithItsHotCapitalsOnly) {
  StartHeadless(MachineSetup{VideoAdapter::ColourVga, 0xFF, MouseSetup::NoDriver});
  // Enter alone ends the menu with its bar still on item 1. The rows can be read after the run
  // because the items stay drawn.
  Script(Enter);
  std::uint8_t choice = 1;
  RunHeadless([&] {
    StartUp();
    FillScreen();
    SelectMenu(43, 22, ScreenText{}, OperationItems, choice);
  });
  // ö and ü are no capitals; the items fill columns 44 to 68.
  EXPECT_EQ(Cells(22, 43, 69),
            "· Schreiben Schutzfüllung ·|1E 70 78 70 70 70 70 70 70 70 70 70 78 70 70 70 70 70 70 "
            "70 70 70 70 70 70 70 1E");
  // Item 2 is shorter than item 1, and its padding is drawn in the item's own attribute up to
  // column 68.
  EXPECT_EQ(Cells(23, 43, 69),
            "· Löschen Schutzfüllung   ·|1E 07 0F 07 07 07 07 07 07 07 0F 07 07 07 07 07 07 07 07 "
            "07 07 07 07 07 07 07 1E");
  EXPECT_EQ(Cells(24, 43, 69),
            "· Erneuern Schutzfüllung  ·|1E 07 0F 07 07 07 07 07 07 07 07 0F 07 07 07 07 07 07 07 "
            "07 07 07 07 07 07 07 1E");
}

TEST(SelectMenu, DrawsAnAccentedCapitalInThePlainAttribute) {
  StartHeadless(MachineSetup{VideoAdapter::ColourVga, 0xFF, MouseSetup::NoDriver});
  Script(Enter);
  // Starting on item 2 keeps the bar off Ölfass, whose Ö then has to show 07 like the letters
  // after it. That agrees with the keyboard, where Ö chooses nothing.
  std::uint8_t choice = 2;
  RunHeadless([&] {
    StartUp();
    FillScreen();
    SelectMenu(1, 1, ScreenText{}, AccentItems, choice);
  });
  EXPECT_EQ(Cells(1, 1, 10), "· Ölfass ·|1E 07 07 07 07 07 07 07 07 1E");
  EXPECT_EQ(Cells(2, 1, 8), "· Ende ·|1E 70 78 70 70 70 70 1E");
}

TEST(SelectMenu, PlacesAHorizontalMenuAfterItsPrompt) {
  // Prompt in columns 10 to 12; items at their places in the text, one
  // column right of the prompt: "Ja" at 14 and 15, "Nein" at 17 to 20.
  StartHeadless(MachineSetup{VideoAdapter::ColourVga, 0xFF, MouseSetup::NoDriver});
  std::vector<std::string> rows;
  std::vector<int> cursorColumns;
  const auto note = [&] {
    rows.push_back(Cells(5, 9, 21));
    // The video cursor counts from 0; adding 1 makes it comparable with the columns given to
    // SelectMenu.
    cursorColumns.push_back(CurrentVideoCursor().column + 1);
  };
  // Each action notes the state and then stores the key that moves the menu on, so the first sees
  // the bar on Ja and the second on Nein.
  ScriptAction([&] {
    note();
    StoreKey(KeyWord(0, 0x4D));  // Right
  });
  ScriptAction([&] {
    note();
    StoreKey(KeyWord(13, 0x1C));  // Enter
  });
  std::uint8_t choice = 1;
  RunHeadless([&] {
    StartUp();
    FillScreen();
    SelectMenu(10, 5, Cp437("Wo:"), Cp437("Ja Nein"), choice);
  });
  EXPECT_EQ(choice, 2);
  ASSERT_EQ(rows.size(), 2u);
  // The gaps keep 1E: the prompt and the items are drawn one by one, and the blanks between them
  // are not written. The bar covers just the two cells of "Ja", the J as a hot capital with 78.
  EXPECT_EQ(rows[0], "·Wo:·Ja·Nein·|1E 0F 0F 0F 1E 78 70 1E 0F 07 07 07 1E");
  EXPECT_EQ(rows[1], "·Wo:·Ja·Nein·|1E 0F 0F 0F 1E 0F 07 1E 78 70 70 70 1E");
  // One column left of the highlighted item: 13 for Ja at 14, and 16 for Nein at 17.
  EXPECT_EQ(cursorColumns, (std::vector<int>{13, 16}));
}

TEST(SelectMenu, ReturnsAtOnceWithFewerThanTwoItems) {
  // The ^ alone is no item, and blanks around a single word do not make more of them, so all six
  // texts have fewer than two items.
  for (const ScreenText& items :
       {Cp437(""), Cp437("^"), Cp437("eins"), Cp437("^eins"), Cp437("  eins  "), Cp437("^ ")}) {
    StartHeadless(MachineSetup{VideoAdapter::ColourVga, 0xFF, MouseSetup::Driver});
    Script(Enter);
    // 7 is no valid item. A menu that got as far as choosing its starting item would replace it,
    // as 0 and 4 become 1 in the table above.
    std::uint8_t choice = 7;
    std::vector<std::uint8_t> before, after;
    VideoCursor cursor;
    bool returned = false;
    RunHeadless([&] {
      StartUp();
      FillScreen();
      PlaceCursor(20, 10);
      // Taken after the pattern and compared after the call: not even the prompt may be drawn.
      before = ScreenBytes();
      SelectMenu(13, 22, Cp437("Wahl:"), items, choice);
      after = ScreenBytes();
      cursor = CurrentVideoCursor();
      returned = true;
    });
    const std::string what = "\"" + TextToUtf8(items) + "\"";
    EXPECT_TRUE(returned) << what;
    // The Enter must still be queued, since the menu is to return before it reads any input.
    EXPECT_EQ(ScriptEventsLeft(), 1) << what << ": it waited for input";
    EXPECT_EQ(choice, 7) << what;
    EXPECT_EQ(after, before) << what << ": it drew";
    EXPECT_FALSE(cursor.Visible()) << what;
    // Column 20 and row 10 counted from 0: the cursor has not moved.
    EXPECT_EQ(cursor.column, 19) << what;
    EXPECT_EQ(cursor.row, 9) << what;
  }
}

TEST(SelectMenu, CutsItsItemsToEightyCharacters) {
  // "^", 77 x, a space, then "BC D": only the "B" is left of the second
  // word, and "D" is gone.
  ScreenText items = Cp437("^");
  // With the ^ that makes 78 characters. The blank is then the 79th and B the 80th, while C, the
  // next blank and D fall beyond the limit.
  for (int i = 0; i < 77; ++i) items.Append('x');
  constexpr ScreenText tail = Cp437(" BC D");
  // At counts from 1 up to and including the length.
  for (int pos = 1; pos <= tail.length; ++pos) items.Append(tail.At(pos));
  ASSERT_EQ(items.length, 83);
  struct Case {
    int key, choice;
    int eventsLeft;
    const char* secondItem;
  };
  // C and D match nothing that is left, so Enter is read and keeps item 1. B chooses item 2 at
  // once and leaves the Enter queued. The expected cells show B with the plain hot attribute 0F in
  // the first two cases and under the bar with 78 in the last.
  for (const Case c : {Case{'C', 1, 0, "·B·|1E 0F 1E"}, Case{'D', 1, 0, "·B·|1E 0F 1E"},
                       Case{'B', 2, 1, "·B·|1E 78 1E"}}) {
    StartHeadless(MachineSetup{VideoAdapter::ColourVga, 0xFF, MouseSetup::NoDriver});
    ScriptKey(static_cast<std::uint8_t>(c.key));
    Script(Enter);
    std::uint8_t choice = 1;
    RunHeadless([&] {
      StartUp();
      FillScreen();
      SelectMenu(1, 1, ScreenText{}, items, choice);
    });
    EXPECT_EQ(choice, c.choice) << static_cast<char>(c.key);
    EXPECT_EQ(ScriptEventsLeft(), c.eventsLeft) << static_cast<char>(c.key);
    EXPECT_EQ(Cells(2, 1, 3), c.secondItem) << static_cast<char>(c.key);
  }
}

}  // namespace
