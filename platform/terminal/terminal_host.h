// The terminal as the machine's host: curses set up on the user's
// terminal, the HostInterface over it, and the hand-back.
#pragma once

#include <string>

#include "platform/pc/host.h"
#include "platform/pc/video_adapter.h"

// Takes over the terminal on stdin/stdout: the saved settings, curses,
// raw input, the signal handlers, mouse reporting. False with a reason
// when it cannot.
bool TakeTerminal(std::string& error);
// The adapter the machine gets: monochrome without colours (or with
// NO_COLOR set), VGA colour otherwise.
VideoAdapter TerminalVideoAdapter();
const HostInterface& TerminalHost();
// Looks at the terminal's size: shows the machine's screen, or the notice
// while it is smaller than 80 x 25. Run at the start and on every resize.
void CheckTerminalSize();
// Ctrl+Z or SIGTSTP: hands the terminal back as in ReleaseTerminal, stops
// the program for the shell's job control and, once it is continued, takes
// the terminal again (ResumeTerminal).
void SuspendTerminal();
// Raw input, mouse reporting and the whole screen again, as after a stop.
void ResumeTerminal();
// Hands the terminal back in its normal state; safe to call more than once.
void ReleaseTerminal();
