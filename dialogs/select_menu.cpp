/*
 * Runs a menu laid out along one row or down one column. SelectMenu splits the item text into
 * words, puts the state of the run into file-level variables, draws the items and hands over to
 * MenuKeyLoop, which moves the highlight until an exit key, a left click or a hot letter ends it.
 * Choice points at the caller's own variable, so a move shows there at once. Because this state is
 * shared, only one menu can run at a time. InitMenuModule has to come first: until then
 * MenuExitKeys is empty and Enter does not end the menu.
 */
#include "dialogs/select_menu.h"

#include "dialogs/word_list.h"
#include "input/command_input.h"
#include "platform/window_kit/window_kit.h"
#include "screen/screen_writer.h"

std::uint8_t MenuHighlightFore = 0;
std::uint8_t MenuHighlightBack = 7;
std::uint8_t MenuNormalFore = 7;
std::uint8_t MenuNormalBack = 0;
std::uint8_t MenuPromptFore = 15;
std::uint8_t MenuPromptBack = 0;
std::bitset<256> MenuExitKeys;
MenuCursorState SavedMenuCursor;

namespace {

constexpr std::uint8_t EnterKey = 13;
constexpr std::uint8_t TabKey = 9;
constexpr std::uint8_t SpaceKey = 32;
constexpr std::uint8_t ShiftTabCode = 143;
constexpr std::uint8_t UpArrowCode = 200;
constexpr std::uint8_t LeftArrowCode = 203;
constexpr std::uint8_t RightArrowCode = 205;
constexpr std::uint8_t DownArrowCode = 208;
constexpr std::uint8_t IntensityBit = 0x08;

// The menu being run: set by SelectMenu, used by the drawing and the loop.
std::uint8_t MenuColumn = 0;
std::uint8_t MenuRow = 0;
ScreenText MenuItems;
bool Vertical = false;
std::uint8_t ItemCount = 0;
std::uint8_t* Choice = nullptr;

bool IsCapital(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }

ScreenText WithoutFirstChar(const ScreenText& text) {
  ScreenText rest;
  for (int pos = 2; pos <= text.length; ++pos) rest.Append(text.At(pos));
  return rest;
}

void DrawMenuItem(std::uint8_t item, bool highlighted) {
  const TextAttr attribute = highlighted ? ColourAttr(MenuHighlightFore, MenuHighlightBack)
                                         : ColourAttr(MenuNormalFore, MenuNormalBack);
  std::uint8_t column = 0;
  std::uint8_t row = 0;
  if (Vertical) {
    column = MenuColumn;
    row = static_cast<std::uint8_t>(MenuRow + item - 1);
  } else {
    // One column left of the word, because PutHotText counts characters from 1. With MenuColumn 10
    // and a word at position 4 this gives 13, and the first character lands in column 14.
    column = static_cast<std::uint8_t>(MenuColumn - 1 + WordStart(item, MenuItems));
    row = MenuRow;
  }
  // Underscores become blanks only after the word is cut out; earlier, they would split one item
  // into two words.
  PutHotText(column, row, attribute, UnderscoresToSpaces(ExtractWords(item, 1, MenuItems)));
  // Just left of the item's first character, where the bar begins.
  if (highlighted) PlaceCursor(column, row);
}

void MoveTo(std::uint8_t item) {
  // The old item must be redrawn while Choice still names it, or its highlight would stay on the
  // screen.
  DrawMenuItem(*Choice, false);
  *Choice = item;
  DrawMenuItem(*Choice, true);
}

// The item whose text covers the cell (1-based), 0 for none.
std::uint8_t ItemAt(std::uint8_t column, std::uint8_t row) {
  for (int item = 1; item <= ItemCount; ++item) {
    const auto i = static_cast<std::uint8_t>(item);
    // The same base column as in DrawMenuItem, so the two must change together. Base 13 and length
    // 4 cover columns 14 to 17; the gaps between items belong to none.
    const int base = Vertical ? MenuColumn : MenuColumn - 1 + WordStart(i, MenuItems);
    const int itemRow = Vertical ? MenuRow + item - 1 : MenuRow;
    const int length = ExtractWords(i, 1, MenuItems).length;
    if (row == itemRow && column > base && column <= base + length) return i;
  }
  return 0;
}

// Both directions wrap: with 4 items, Next goes from 4 to 1 and Previous from 1 to 4.
void Next() { MoveTo(*Choice == ItemCount ? 1 : static_cast<std::uint8_t>(*Choice + 1)); }
void Previous() { MoveTo(*Choice == 1 ? ItemCount : static_cast<std::uint8_t>(*Choice - 1)); }

// Returns whether the letter chose an item (and so ends the menu). Only
// capitals in an item count; the lowest-numbered item that has the letter
// wins.
bool ChooseByHotLetter(std::uint8_t letter) {
  bool chosen = false;
  DrawMenuItem(*Choice, false);
  // Counts down without stopping at a match, so the last assignment comes from the lowest item.
  for (int item = ItemCount; item >= 1; --item)
    if (ExtractWords(static_cast<std::uint8_t>(item), 1, MenuItems).Contains(letter)) {
      *Choice = static_cast<std::uint8_t>(item);
      chosen = true;
    }
  DrawMenuItem(*Choice, true);
  return chosen;
}

void MenuKeyLoop() {
  for (;;) {
    std::uint8_t code = ReadCommandKey();
    // Tested before the switch and before the change to capitals, so an exit code wins over any
    // other meaning and a small letter is looked up as typed.
    if (MenuExitKeys.test(code)) return;
    if (code >= 'a' && code <= 'z') code = static_cast<std::uint8_t>(code - 32);

    switch (code) {
      case MouseLeftButton:
        // The user sees the pointer: a click on an item chooses that item,
        // a click elsewhere the highlighted one.
        if (const std::uint8_t item = ItemAt(LeftClickColumn, LeftClickRow); item != 0)
          MoveTo(item);
        return;
      case TabKey:
      case SpaceKey:
      case RightArrowCode:
      case DownArrowCode:
        Next();
        break;
      case ShiftTabCode:
      case UpArrowCode:
      case LeftArrowCode:
        Previous();
        break;
      // The mouse moves along the menu's own direction only, and stops at
      // its ends instead of wrapping.
      case MouseMovedDown:
        if (Vertical && *Choice < ItemCount) Next();
        break;
      case MouseMovedUp:
        if (Vertical && *Choice > 1) Previous();
        break;
      case MouseMovedRight:
        if (!Vertical && *Choice < ItemCount) Next();
        break;
      case MouseMovedLeft:
        if (!Vertical && *Choice > 1) Previous();
        break;
      default:
        if (IsCapital(code) && ChooseByHotLetter(code)) return;
        break;
    }
  }
}

}  // namespace

void InitMenuModule() {
  MenuHighlightFore = 0;
  MenuHighlightBack = 7;
  MenuNormalFore = 7;
  MenuNormalBack = 0;
  MenuPromptFore = 15;
  MenuPromptBack = 0;
  MenuExitKeys.reset();
  MenuExitKeys.set(EnterKey);
}

ScreenText UnderscoresToSpaces(ScreenText text) {
  for (int i = 0; i < text.length; ++i)
    if (text.chars[static_cast<std::size_t>(i)] == '_')
      text.chars[static_cast<std::size_t>(i)] = ' ';
  return text;
}

void PutHotText(std::uint8_t x, std::uint8_t y, TextAttr attribute, const ScreenText& text) {
  for (int j = 1; j <= text.length; ++j) {
    ScreenText cell;
    cell.Append(text.At(j));
    const auto cellAttribute =
        static_cast<TextAttr>(IsCapital(text.At(j)) ? attribute | IntensityBit : attribute);
    PutText(static_cast<std::uint8_t>(x + j), y, cellAttribute, cell);
  }
}

void SelectMenu(std::uint8_t column, std::uint8_t row, ScreenText prompt, ScreenText items,
                std::uint8_t& choice) {
  prompt = FirstEighty(prompt);
  items = FirstEighty(items);
  HiddenCursor();

  // The marker is removed before counting, so that it becomes no part of the first item: "^Open
  // Close" leaves "Open Close".
  Vertical = items.length > 0 && items.At(1) == '^';
  if (Vertical) items = WithoutFirstChar(items);
  ItemCount = WordCount(items);
  if (ItemCount < 2) return;

  // Taken after hiding, so the menu hands the cursor back hidden.
  SaveCursorState(SavedMenuCursor.column, SavedMenuCursor.row, SavedMenuCursor.top,
                  SavedMenuCursor.bottom);
  // Next and Previous compare only for equality with the ends, so the loop needs a start value
  // from 1 to ItemCount.
  if (choice == 0 || choice > ItemCount) choice = 1;

  MenuItems = items;
  MenuRow = row;
  MenuColumn = column;
  Choice = &choice;
  if (!prompt.Empty()) {
    PutText(column, row, ColourAttr(MenuPromptFore, MenuPromptBack), prompt);
    // Leaves one blank cell after the prompt: at column 10 with length 6 it ends in column 15,
    // MenuColumn becomes 16 and the first item starts in 17.
    MenuColumn = static_cast<std::uint8_t>(column + prompt.length);
  }

  for (int item = 1; item <= ItemCount; ++item)
    DrawMenuItem(static_cast<std::uint8_t>(item), false);
  NormalCursor();
  // Drawn last because highlighting also places the cursor.
  DrawMenuItem(choice, true);
  MenuKeyLoop();
  Choice = nullptr;

  PlaceCursor(SavedMenuCursor.column, SavedMenuCursor.row);
  SetCursorShape(SavedMenuCursor.top, SavedMenuCursor.bottom);
}
