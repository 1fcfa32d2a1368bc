// The program's own signal handling while it owns the terminal. The
// handlers only note the signal and wake the input wait through a pipe;
// the machine work happens where the input is gathered. A fatal signal
// (a crash) hands the terminal back on the spot, then takes its course.
#pragma once

#include <csignal>
#include <string>

#include <termios.h>

// Signals noted since the last TakeNotedSignals, as bits.
constexpr unsigned NotedInterrupt = 1;    // SIGINT
constexpr unsigned NotedTermination = 2;  // any other signal whose default action ends the program
constexpr unsigned NotedResize = 8;       // SIGWINCH
constexpr unsigned NotedSuspend = 16;     // SIGTSTP
constexpr unsigned NotedContinue = 32;    // SIGCONT

// The signals that end the program in order, as a SIGTERM does: every
// signal whose default action ends the process, except SIGINT (the
// Ctrl+Break), the crashes (which cannot go on) and SIGXFSZ and SIGPIPE
// (ignored: the write that raised them fails instead, and the disk layer
// reports it). A signal that was ignored when the program started stays
// ignored.
bool IsOrderlyTerminationSignal(int signal);

// Creates the wake-up pipe and the alternate stack of the crash handler,
// and installs the handlers; false when the pipe cannot be made.
bool InstallTerminalSignals();
// Puts back the handlers that were there before.
void RemoveTerminalSignals();
// The read end of the wake-up pipe; -1 when there is none.
int SignalWakeFd();
// Empties the wake-up pipe and returns the noted signals.
unsigned TakeNotedSignals();
// The first terminating signal noted (NotedTermination), 0 when none; it
// stays noted for the rest of the run.
int NotedTerminationSignal();
// Whether a termination (or SIGINT) has been noted, without taking the
// notes: what a program continued after a stop looks at before it takes
// the terminal back.
bool EndOfProgramNoted();
// Takes the note of SIGCONT alone and says whether there was one.
bool TakeNotedContinue();
// Stops the program's process group as a Ctrl+Z with the terminal's own
// signal keys would, and returns once the program is continued. Where job control cannot stop it (an orphaned process
// group), it returns at once.
void StopForJobControl();

// Gives the calling thread an alternate stack of its own for the crash
// handler, as InstallTerminalSignals gives the thread that calls it: a new
// thread starts without one, and a crash there from running out of stack
// could not hand the terminal back. The stack is the thread's until it ends.
void GiveThreadACrashStack();

// Blocks on the calling thread every signal but the faults (whose handler
// hands the terminal back from whichever thread crashed) and gives the mask
// it had in before. A thread started meanwhile starts with that mask: the
// signals the program notes (a stop, a continue, a resize, a request to
// end) then reach the system's thread alone, which notes each before it
// looks for it, and never a helper that would note it later.
void BlockSignalsButFaults(sigset_t& before);

// What a fatal signal writes to tty_fd (escape strings made beforehand)
// and the terminal settings it puts back, before the signal's default
// action ends the program.
void ArmCrashRestore(int tty_fd, const std::string& restore_text, const termios& saved);
void DisarmCrashRestore();
