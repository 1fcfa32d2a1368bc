// The front end for runs without a terminal (the command line's status,
// protect, remove and renew): the modelled PC with no screen anybody sees,
// no keys, and a real clock. SIGINT, SIGTERM, SIGHUP and the other signals
// that would end the process (platform/pc/ending_signals.h) become the
// keyboard BIOS's termination request, which the fill's test for a waiting
// key sees, so that a fill under way is aborted and its partial file
// deleted before the run ends.
#pragma once

#include <string>

// Powers the machine on (a colour adapter, no mouse driver), makes the
// batch host the machine's host and installs the signal handlers; a signal
// that the run was started with ignored stays ignored, as under nohup.
// SIGXFSZ is ignored, so that a host file size limit makes the write fail
// (a write fault the disk layer reports) instead of killing the process in
// the middle of a fill.
void StartBatchMachine();
// Puts back the signal handlers that were there before and the silent host.
void StopBatchMachine();
// The same for another thread of the run (--jobs), whose machine is its
// own: the batch host and a machine powered on, without the signal
// handlers, which are the process's and StartBatchMachine's. A signal
// reaches every thread's machine through TakeBatchSignals.
void StartBatchWorker();
void StopBatchWorker();

// Hands a signal noted since this thread's last call to its keyboard BIOS
// as its termination request. Returns the signal that asked the run to end (the
// first one), 0 when none did. The host does this itself at every test for
// a waiting key.
int TakeBatchSignals();

// Called at every test for a waiting key (after each write of the fill),
// after the noted signals were handed on: the program shows its progress
// there. nullptr: nothing is called.
void SetBatchPollHook(void (*hook)());

// What the machine wrote for the user since the last call (the error
// stop's "Runtime error" line), which a batch reports in its own words.
std::string TakeBatchConsoleText();
// What the machine wrote on the error stream since the last call: the
// host's own reason for a failure ("zelbor: PATH: File too large").
std::string TakeBatchErrorText();
