// The system's one starting point: the start-up of every module, the info
// screen, and the main menu loop.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

// Runs the whole program; it ends through EndProgram with its exit code.
[[noreturn]] void ZelborProgram();
// The start-up that the operations need when they run for the command line
// (BatchRun set): the console, for the fill's key test. Nothing is drawn in
// such a run, so there is no screen writer, no info window, no menus and
// no mouse.
void StartBatchRun();
// Ends such a run: BatchRun is cleared again.
void EndBatchRun();
// The background of an info text's bar: green (2) for a text with a "*",
// red (4) for one with a ":", blue (1) otherwise.
std::uint8_t InfoBarColour(const ScreenText& text);
// Opens the info window over the whole screen and writes the info text.
void ShowInfoScreen();
