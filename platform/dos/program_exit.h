// How a run of the system ends: DOS's terminate call (INT 21h AH=4Ch), and
// the runtime's error stop after a file operation that failed unchecked.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

// Closes the files the system left open, as DOS does at a program's end,
// hands the terminal back and ends the run with the exit code (it throws
// ProgramExit, which the front end that started the run catches).
[[noreturn]] void EndProgram(int code);

// The place of a call, taken at the calling place through the default
// argument. (std::source_location would do, but the clang of the fuzz
// build cannot compile it with this standard library.)
struct CallPlace {
  const char* file;
  unsigned line;
};

// Ends the program through ErrorStop when a file operation has failed
// (FileStatus is not 0).
void StopOnFileError(CallPlace where = {__builtin_FILE(), __builtin_LINE()});
// Writes "Runtime error NNN at XXXX:XXXX." once the terminal has been
// handed back and ends the program with exit code number. The location is
// a stable value for each calling place. When the failed file operation
// had a reason from the host, a line "zelbor: REASON" follows on the error
// stream.
[[noreturn]] void ErrorStop(std::uint16_t number,
                            CallPlace where = {__builtin_FILE(), __builtin_LINE()});
