// The terminal's input path: waits on the terminal and on the signal
// pipe without spinning, decodes what arrives and hands it to the machine
// (keyboard buffer, Ctrl+Break, mouse driver, termination signals).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/keys/key_decoder.h"

// Reads the terminal from input_fd and wakes for signals on wake_fd (-1:
// none), decoding with decoder, which the caller owns and keeps until
// StopTerminalInput or the next start. The mouse starts without a
// reference point.
void StartTerminalInput(int input_fd, int wake_fd, KeyDecoder& decoder);
// The terminal is read no more and the decoder is let go; what it held
// back is left with it. Signals still wake the input path.
void StopTerminalInput();
// Called when the terminal's size changed (SIGWINCH).
void SetResizeHandler(void (*handler)());
// Called for the terminal's answers to the program's questions (a palette
// colour, the device attributes); without a handler they are dropped.
void SetAnswerHandler(void (*handler)(const TerminalEvent& answer));
// Called for Ctrl+Z or SIGTSTP (suspend: hand the terminal back, stop,
// take it again) and for SIGCONT (take the terminal again after a stop
// that the program did not see coming).
void SetJobControlHandlers(void (*suspend)(), void (*resume)());

// The host's gather_input: -1 waits until something arrives, 0 only takes
// what is there, more waits at most that many milliseconds.
void GatherTerminalInput(int wait_ms);
// The host's sleep: ms milliseconds pass while input is still gathered.
void SleepGatheringInput(unsigned ms);

// While the terminal is too small the system gets no keys and no mouse; q
// or Esc ask the system to end the run (see StoreTerminationRequest), with
// exit code 0.
void HoldBackInput(bool hold);
// While the terminal is handed back to the shell (stopped, or continued
// in the background) its input is not read; signals still are.
void PauseTerminalInput(bool pause);
// Whether a Ctrl+Break came from the user (Ctrl+C or SIGINT) during the run.
bool CtrlBreakTyped();

// Reads and drops what the terminal sends until its device attributes
// arrive or the steady clock reaches until_ms: answers still on their way
// at the end of a run would otherwise land in the shell. Answers read on
// the way go to the answer handler; keys go nowhere.
void DrainTerminalAnswers(std::uint64_t until_ms);

// Hands one decoded event to the machine, as GatherTerminalInput does.
void DeliverTerminalEvent(const TerminalEvent& event);
