// The system's one starting point: the start-up of every module, the info
// screen, and the main menu loop.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

// Runs the whole program; it ends through EndProgram with its exit code.
[[noreturn]] void ZelborProgram();
// The start-up that the operations need when they run for the command line:
// the console, for the fill's key test. The command line's view of the
// operations draws nothing, so there is no screen writer, no info window,
// no menus and no mouse.
void StartBatchRun();
// The background of an info text's bar: green (2) for a text with a "*",
// red (4) for one with a ":", blue (1) otherwise.
std::uint8_t InfoBarColour(const ScreenText& text);
// Opens the info window over the whole screen and writes the info text.
void ShowInfoScreen();
