// How a run of the system ends: DOS's terminate call (INT 21h AH=4Ch).
#pragma once

// Thrown by EndProgram and caught by whoever started the system (the
// terminal's main, or the headless machine), so that every way out unwinds
// through one place that hands the terminal back.
struct ProgramExit {
  int code;
};

// Closes the files the system left open, as DOS does at a program's end,
// hands the terminal back and ends the run with the exit code.
[[noreturn]] void EndProgram(int code);
