#include "platform/pc/ending_signals.h"

#include <csignal>
#include <iterator>

std::vector<int> EndingSignals() {
  constexpr int Fixed[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM, SIGUSR1,  SIGUSR2,
                           SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
  std::vector<int> signals(std::begin(Fixed), std::end(Fixed));
  // The real-time signals' numbers are known only at run time.
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}
