#include "platform/batch/batch_host.h"

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <vector>

#include "platform/pc/ending_signals.h"
#include "platform/pc/host.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/machine.h"

namespace {

// The handlers that were there before the batch's, per ending signal
// (platform/pc/ending_signals.h): each of those signals would otherwise
// end the process with a partial fill file left on the disk.
struct PreviousAction {
  int signal;
  struct sigaction action;
};
std::vector<PreviousAction> PreviousEnding;
struct sigaction PreviousFileSizeAction;
bool Installed = false;

// The ending signals of the run, for every thread of it: the first one,
// which decides the exit code, and how many came. Each thread hands them
// to its own machine's keyboard BIOS (SignalsTaken: how many it has).
std::atomic<int> NotedSignal{0};
std::atomic<unsigned> NotedCount{0};
thread_local unsigned SignalsTaken = 0;
// Per thread (thread_local): a run over many images side by side (--jobs)
// gives each thread a machine and a system of its own.
thread_local void (*PollHook)() = nullptr;
thread_local std::string ConsoleText;
thread_local std::string ErrorText;

void NoteSignal(int signal) {
  int none = 0;
  // The first signal decides the exit code.
  NotedSignal.compare_exchange_strong(none, signal);
  NotedCount.fetch_add(1);
}

void BatchPresent() {}

void BatchGatherInput(int wait_ms) {
  TakeBatchSignals();
  if (wait_ms == 0) {
    if (PollHook) PollHook();
    return;
  }
  // The operations never read a key in a batch run; one that did would
  // wait for ever for a keyboard nobody has. A termination request makes
  // the key read return on its own.
  if (PendingTerminationSignal() == 0)
    throw std::logic_error("the system waited for a key in a run without a terminal");
}

// Nobody watches a box grow or hears a tone: nothing needs to take time.
void BatchSleep(unsigned) {}

void BatchRelease() {}
void BatchWriteConsole(std::string_view text) { ConsoleText.append(text); }
void BatchTone(unsigned) {}
void BatchWriteError(std::string_view text) { ErrorText.append(text); }

const HostInterface BatchHost = {BatchPresent, BatchGatherInput,  BatchSleep,
                                 SteadyClockMilliseconds, BatchRelease, BatchWriteConsole,
                                 BatchTone,    BatchWriteError};

// The batch's machine on this thread, its host the batch host.
void PowerOnBatchMachine() {
  SignalsTaken = NotedCount.load();
  PollHook = nullptr;
  ConsoleText.clear();
  ErrorText.clear();
  InstallHost(&BatchHost);
  PowerOnMachine({VideoAdapter::ColourVga, 0xFF, MouseSetup::NoDriver});
}

}  // namespace

void StartBatchWorker() {
  UseThreadMachine();
  PowerOnBatchMachine();
}

void StopBatchWorker() {
  PollHook = nullptr;
  InstallHost(nullptr);
}

void StartBatchMachine() {
  NotedSignal = 0;
  NotedCount = 0;
  PowerOnBatchMachine();
  if (Installed) return;
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  PreviousEnding.clear();
  for (int signal : EndingSignals()) {
    PreviousAction previous{signal, {}};
    if (sigaction(signal, nullptr, &previous.action) != 0) continue;
    PreviousEnding.push_back(previous);
    // A signal ignored by whoever started the run stays ignored: nohup
    // keeps a batch going after a hang-up, a shell keeps Ctrl+C away from
    // its background jobs.
    if (previous.action.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &PreviousFileSizeAction);
  Installed = true;
}

void StopBatchMachine() {
  if (Installed) {
    for (const PreviousAction& previous : PreviousEnding)
      sigaction(previous.signal, &previous.action, nullptr);
    PreviousEnding.clear();
    sigaction(SIGXFSZ, &PreviousFileSizeAction, nullptr);
    Installed = false;
  }
  PollHook = nullptr;
  InstallHost(nullptr);
}

int TakeBatchSignals() {
  const unsigned count = NotedCount.load();
  if (count != SignalsTaken) {
    SignalsTaken = count;
    StoreTerminationSignal(NotedSignal.load());
  }
  return PendingTerminationSignal();
}

void SetBatchPollHook(void (*hook)()) { PollHook = hook; }

std::string TakeBatchConsoleText() {
  std::string text;
  text.swap(ConsoleText);
  return text;
}

std::string TakeBatchErrorText() {
  std::string text;
  text.swap(ErrorText);
  return text;
}
