// Whether the terminal named by TERM can carry a full-screen program.
#pragma once

#include <string>

// True when TERM is set, terminfo knows the type and it can place the
// cursor (a "dumb" terminal cannot: the program would run blind). False
// with a one-line reason otherwise. Looks at the entry for output_fd
// before curses starts, and leaves no entry loaded.
bool TerminalTypeUsable(std::string& error, int output_fd = 1);
