// The terminal as the machine's host: curses set up on the user's
// terminal, the HostInterface over it, and the hand-back.
#pragma once

#include <string>

#include "platform/pc/host.h"
#include "platform/pc/video_adapter.h"

// Takes over the terminal on stdin/stdout: the saved settings, curses,
// raw input (with ESCDELAY's wait for the rest of a key's sequence), the
// signal handlers, mouse reporting, the keypad's application mode, and on
// a terminal of 16 colours the question about its palette. False with a
// one-line reason when it cannot: no terminal, one that is not the
// controlling terminal, an unknown terminal type, or one that cannot place
// the cursor.
bool TakeTerminal(std::string& error);
// Whether the 16 colours are drawn in the terminal's own palette even where
// it could show the PC's (see PaletteForTerminal); set before TakeTerminal.
void KeepTerminalPalette(bool keep);
// The adapter the machine gets: monochrome without colours (or with
// NO_COLOR set), VGA colour otherwise.
VideoAdapter TerminalVideoAdapter();
const HostInterface& TerminalHost();
// Looks at the terminal's size: shows the machine's screen, or the notice
// while it is smaller than 80 x 25. Run at the start and on every resize.
void CheckTerminalSize();
// Ctrl+Z or SIGTSTP: hands the terminal back as in ReleaseTerminal, stops
// the program for the shell's job control and, once it is continued in
// the foreground, takes the terminal again (ResumeTerminal). Continued in
// the background it stops again; asked to end meanwhile, it leaves the
// terminal to the shell and lets the end take its course.
void SuspendTerminal();
// SIGCONT: raw input, mouse reporting and the whole screen again, as after
// a stop, when the program is in the foreground; otherwise as for a stop.
void ResumeTerminal();
// Hands the terminal back in its normal state, its screen cleared in its
// default colours (where it has no alternate screen, the program's own
// screen is the only one); safe to call more than once. Keeps the
// machine's screen as it was then (see WriteLastScreenAndConsoleText).
void ReleaseTerminal();

// What the program sends when it takes the terminal, besides curses' own
// set-up (mouse reporting, the keypad in application mode), and what
// undoes that at every hand-back, from the current terminfo entry.
std::string TerminalModesOn();
std::string TerminalModesOff();

// After the run: what the system wrote for the user (the error stop's
// line) and, after a Ctrl+Break (break_typed) or the error stop, first the
// machine's last screen in its colours, which the hand-back took away,
// then "^C" or that line.
void WriteLastScreenAndConsoleText(bool break_typed);
