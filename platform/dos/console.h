// Console services: keys through the keyboard BIOS, a millisecond wait, the
// speaker, the screen's extent, and Ctrl+Break.
#pragma once

#include <cstdint>

// thread_local: each thread of a run over many images (--jobs) has its own.
// Last column and row of the screen counted from 0: 79 and 24 in 80 x 25.
extern thread_local std::uint8_t ConsoleLastColumn;
extern thread_local std::uint8_t ConsoleLastRow;

// Text mode, the screen's extent, the wait's reference and the Ctrl+Break
// check. Run once at start-up.
void InitConsole();
// Waits for a key and returns its character code; for an extended key it
// returns 0 and keeps the scan code, which the next call returns at once.
// A Ctrl+Break noted before or during the read ends the program here.
std::uint8_t NextKeyCode();
// True when a scan code is kept or the BIOS has a key; takes nothing.
bool KeyWaiting();
// Waits about count milliseconds; 0 returns at once.
void WaitMilliseconds(std::uint16_t count);
// The speaker sounds at frequency Hz until ToneOff; 18 Hz or less changes nothing.
void ToneOn(std::uint16_t frequency);
void ToneOff();

// Whether a Ctrl+Break has been noted and not yet acted on.
bool CtrlBreakNoted();
// The console's state back to power-on, for a new run on the same machine.
void ResetConsole();
