// The host's signals that end the program in order: every signal whose
// default action ends the process and that comes from outside it (a kill,
// a hang-up, a timer, a limit, a power failure), not from a fault of its
// own. Each front end turns them into the keyboard BIOS's termination
// request, so that a fill under way is aborted and its partial file
// deleted before the program ends. One list for both front ends, so that
// neither can leave a partial fill behind on a signal the other handles.
#pragma once

#include <vector>

// SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
// SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT and every real-time signal.
// Not in it: the faults (SIGSEGV and the like, after which nothing can go
// on), and SIGXFSZ and SIGPIPE, which the front ends ignore so that the
// write that raised them fails and the disk layer reports it.
std::vector<int> EndingSignals();
