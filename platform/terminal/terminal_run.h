// Runs the system on the user's terminal.
#pragma once

// Takes the terminal, powers the machine on (a colour or monochrome
// adapter, as the terminal can show, and a mouse driver), runs program and
// hands the terminal back, whichever way the program ends. Returns the
// program's exit code; 1 without a terminal or after an unexpected error,
// each with a one-line message on stderr.
int RunOnTerminal(void (*program)());
