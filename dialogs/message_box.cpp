#include "dialogs/message_box.h"

#include "dialogs/keyboard_flush.h"
#include "dialogs/screen_language.h"
#include "platform/dos/console.h"
#include "platform/window_kit/window_kit.h"
#include "screen/screen_writer.h"

std::uint8_t CentreColumn = 0;
std::uint8_t CentreRow = 0;
std::uint8_t BoxWidth = 0;
std::uint8_t BoxLeft = 0;
std::uint8_t BoxRight = 0;
std::uint8_t ShadeColour = 0;

namespace {

constexpr TranslatedText MessageTitle = Translations("Bitte Taste drücken !");
constexpr ScreenText CloseMark = Cp437("[■]");
constexpr std::uint8_t WidestBox = 78;
constexpr std::uint8_t SingleFrame = 1;
// Columns the window reaches beyond the message area on either side.
constexpr std::uint8_t WindowMargin = 5;

// The widest message area whose window still starts at column 1: wider
// ones would put the window's left edge off the screen, where its drawing
// wraps round into cells the window never saved.
std::uint8_t WidestFittingBox() {
  if (CentreColumn <= WindowMargin) return 0;
  return static_cast<std::uint8_t>(2 * (CentreColumn - WindowMargin - 1) + 1);
}

ScreenText Padded(const ScreenText& text) {
  ScreenText padded;
  padded.Append(' ');
  for (int pos = 1; pos <= text.length; ++pos) padded.Append(text.At(pos));
  padded.Append(' ');
  return padded;
}

ScreenText CutTo(ScreenText text, std::uint8_t length) {
  if (text.length > length) text.length = length;
  return text;
}

}  // namespace

void MessageWindow(std::uint8_t fore, std::uint8_t back, std::uint8_t min_width, ScreenText title,
                   ScreenText text) {
  // A background colour on a monochrome adapter would show as reverse or
  // underlined video.
  if (!ColourScreen()) back = 0;
  CentreColumn = static_cast<std::uint8_t>(ConsoleLastColumn / 2);
  CentreRow = static_cast<std::uint8_t>(ConsoleLastRow / 2);

  BoxWidth = static_cast<std::uint8_t>(title.length + 3);
  if (text.length > BoxWidth) BoxWidth = text.length;
  if (min_width > BoxWidth) BoxWidth = min_width;
  if (BoxWidth > WidestBox) BoxWidth = WidestBox;
  if (BoxWidth > WidestFittingBox()) BoxWidth = WidestFittingBox();

  BoxLeft = static_cast<std::uint8_t>(CentreColumn - BoxWidth / 2);
  BoxRight = static_cast<std::uint8_t>(BoxLeft + BoxWidth);
  ShadeColour = static_cast<std::uint8_t>(back ^ 15);

  const auto top = static_cast<std::uint8_t>(CentreRow - 2);
  OpenWindow(static_cast<std::uint8_t>(BoxLeft - WindowMargin), top,
             static_cast<std::uint8_t>(BoxRight + WindowMargin),
             static_cast<std::uint8_t>(CentreRow + 4), fore, back, SingleFrame);
  HiddenCursor();

  // The close mark sits on the top frame line; its middle blinks in the
  // background's contrast colour.
  const auto markColumn = static_cast<std::uint8_t>(BoxLeft - 3);
  PutTextAt(markColumn, top, fore, back, CloseMark);
  const auto blockColumn = static_cast<std::uint8_t>(markColumn + 1);
  PaintBlock(blockColumn, top, blockColumn, top, static_cast<std::uint8_t>(back ^ 15),
             static_cast<std::uint8_t>(back | 8));

  PutTextCentred(top, fore, back, Padded(title));
  PutTextCentred(CentreRow, ShadeColour, back, CutTo(text, BoxWidth));
}

void WaitMessage(std::uint8_t fore, std::uint8_t back, ScreenText text) {
  MessageWindow(fore, back, text.length, InScreenLanguage(MessageTitle), ScreenText{});
  // The caller's own background, even on a monochrome screen.
  PutTextCentred(static_cast<std::uint8_t>(CentreRow + 1), fore, back, CutTo(text, BoxWidth));

  // Keys typed before the box was complete, among them the key that
  // interrupted a fill, must not close it.
  FlushKeyboard();
  // An extended key comes as 0 and then its scan code: both are taken.
  while (NextKeyCode() == 0) {
  }
  CloseWindow();
}
