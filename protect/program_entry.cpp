#include "protect/program_entry.h"

#include "dialogs/select_menu.h"
#include "input/command_input.h"
#include "platform/dos/console.h"
#include "platform/dos/program_exit.h"
#include "platform/window_kit/window_kit.h"
#include "protect/info_text.h"
#include "protect/main_menu.h"
#include "screen/screen_writer.h"

namespace {

constexpr std::uint8_t EscKey = 27;

}  // namespace

std::uint8_t InfoBarColour(const ScreenText& text) {
  std::uint8_t background = 1;
  if (text.Contains(':')) background = 4;
  // Tested second, so that a "*" wins over a ":".
  if (text.Contains('*')) background = 2;
  return background;
}

void ShowInfoScreen() {
  OpenWindow(1, 1, 80, 25, 15, 1, 2);
  PutTextCentred(1, 0, 3, InfoTitleInLanguage());
  for (int row = 2; row <= 24; ++row) {
    const ScreenText text = InfoTextOfRow(row);
    PutTextCentred(static_cast<std::uint8_t>(row), 15, InfoBarColour(text), text);
  }
}

void ZelborProgram() {
  // The disk services never put a critical error to the user: every failed
  // call comes back with its code, so the platform needs no handler here.
  InitConsole();
  InitScreenWriter();
  InitInput();
  // The kit reads the writer's segment and cursor, so it starts after it.
  InitWindowKit();
  InitMenuModule();

  ShowInfoScreen();
  // An extended key reads as 0 here and leaves its scan code for the drive
  // menu's first read.
  if (NextKeyCode() != EscKey) MainMenu();
  CloseWindow();
  EndProgram(0);
}

void StartBatchRun() { InitConsole(); }
