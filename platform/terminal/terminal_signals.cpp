#include "platform/terminal/terminal_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/pc/ending_signals.h"

namespace {

int WakeRead = -1;
int WakeWrite = -1;
std::atomic<unsigned> Noted{0};
std::atomic<int> TerminationSignal{0};

// Noted for job control and the screen; they end nothing.
constexpr int ControlSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
// Faults of the program itself: it cannot go on, only hand the terminal
// back and take the signal's own course.
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
// The writes that raise these fail with EFBIG and EPIPE instead, which the
// disk layer turns into a write fault.
constexpr int IgnoredSignals[] = {SIGXFSZ, SIGPIPE};

struct SavedAction {
  int signal;
  struct sigaction action;
};
std::vector<SavedAction> Saved;
bool Installed = false;

// Everything the crash handler touches is ready before it can run.
std::atomic<bool> CrashArmed{false};
int CrashTty = -1;
char CrashText[256];
std::size_t CrashTextLength = 0;
termios CrashTermios{};
// A stack of its own: a crash from running out of stack must still be
// able to hand the terminal back.
constexpr std::size_t CrashStackBytes = 64 * 1024;
alignas(16) char CrashStack[CrashStackBytes];

// The crash stack of a thread other than the one that installed the
// handlers, taken out of use before its memory goes with the thread.
struct ThreadCrashStack {
  std::unique_ptr<char[]> memory;
  ~ThreadCrashStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
  }
};
thread_local ThreadCrashStack OwnCrashStack;

unsigned BitOf(int signal) {
  switch (signal) {
    case SIGINT: return NotedInterrupt;
    case SIGWINCH: return NotedResize;
    case SIGTSTP: return NotedSuspend;
    case SIGCONT: return NotedContinue;
    default: return NotedTermination;
  }
}

void NoteSignal(int signal) {
  const int savedErrno = errno;
  const unsigned bit = BitOf(signal);
  if (bit == NotedTermination) {
    int none = 0;
    TerminationSignal.compare_exchange_strong(none, signal);
  }
  Noted.fetch_or(bit);
  if (WakeWrite >= 0) {
    const char byte = 1;
    // A full pipe already wakes the reader; nothing is lost.
    [[maybe_unused]] const ssize_t written = write(WakeWrite, &byte, 1);
  }
  errno = savedErrno;
}

void RestoreAfterCrash(int signal) {
  if (CrashArmed.exchange(false)) {
    std::size_t done = 0;
    while (done < CrashTextLength) {
      const ssize_t n = write(CrashTty, CrashText + done, CrashTextLength - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    tcsetattr(CrashTty, TCSAFLUSH, &CrashTermios);
  }
  // The default action now: a core dump or the end, as without us.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
}

bool MakePipe() {
  int ends[2];
  if (pipe(ends) != 0) return false;
  for (int fd : ends) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  WakeRead = ends[0];
  WakeWrite = ends[1];
  return true;
}

void Install(int signal, const struct sigaction& action) {
  SavedAction saved{signal, {}};
  if (sigaction(signal, &action, &saved.action) == 0) Saved.push_back(saved);
}

}  // namespace

bool IsOrderlyTerminationSignal(int signal) {
  if (signal == SIGINT) return false;
  const std::vector<int> signals = EndingSignals();
  return std::find(signals.begin(), signals.end(), signal) != signals.end();
}

bool InstallTerminalSignals() {
  if (Installed) return true;
  if (WakeRead < 0 && !MakePipe()) return false;
  Noted = 0;
  TerminationSignal = 0;
  Saved.clear();

  struct sigaction noting {};
  noting.sa_handler = NoteSignal;
  sigemptyset(&noting.sa_mask);
  noting.sa_flags = SA_RESTART;
  for (int signal : ControlSignals) Install(signal, noting);
  // The signals that end the program from outside: it ends in order.
  for (int signal : EndingSignals()) {
    // nohup and the like ask for a signal to be ignored; it stays so.
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    Install(signal, noting);
  }

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int signal : IgnoredSignals) Install(signal, ignore);

  stack_t stack{};
  stack.ss_sp = CrashStack;
  stack.ss_size = CrashStackBytes;
  stack.ss_flags = 0;
  const bool ownStack = sigaltstack(&stack, nullptr) == 0;
  struct sigaction crash {};
  crash.sa_handler = RestoreAfterCrash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = ownStack ? SA_ONSTACK : 0;
  for (int signal : FatalSignals) Install(signal, crash);
  Installed = true;
  return true;
}

void RemoveTerminalSignals() {
  if (!Installed) return;
  for (auto it = Saved.rbegin(); it != Saved.rend(); ++it) sigaction(it->signal, &it->action, nullptr);
  Saved.clear();
  Installed = false;
}

int SignalWakeFd() { return WakeRead; }

unsigned TakeNotedSignals() {
  if (WakeRead >= 0) {
    char drain[64];
    while (read(WakeRead, drain, sizeof drain) > 0) {
    }
  }
  return Noted.exchange(0);
}

int NotedTerminationSignal() { return TerminationSignal.load(); }

bool EndOfProgramNoted() {
  return TerminationSignal.load() != 0 || (Noted.load() & NotedInterrupt) != 0;
}

bool TakeNotedContinue() { return (Noted.fetch_and(~NotedContinue) & NotedContinue) != 0; }

void StopForJobControl() {
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction noting {};
  sigaction(SIGTSTP, &stop, &noting);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &unblock, &before);
  // The whole process group stops, as for a Ctrl+Z that the terminal turns
  // into a signal: a shell or script that started the program must stop
  // too, or the interactive shell never gets the terminal back. The
  // program rests in this call until the shell continues it.
  kill(0, SIGTSTP);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &noting, nullptr);
}

void GiveThreadACrashStack() {
  if (OwnCrashStack.memory) return;
  auto memory = std::make_unique<char[]>(CrashStackBytes);
  stack_t stack{};
  stack.ss_sp = memory.get();
  stack.ss_size = CrashStackBytes;
  stack.ss_flags = 0;
  if (sigaltstack(&stack, nullptr) == 0) OwnCrashStack.memory = std::move(memory);
}

void BlockSignalsButFaults(sigset_t& before) {
  sigset_t block;
  sigfillset(&block);
  for (const int fault : FatalSignals) sigdelset(&block, fault);
  pthread_sigmask(SIG_BLOCK, &block, &before);
}

void ArmCrashRestore(int tty_fd, const std::string& restore_text, const termios& saved) {
  CrashArmed = false;
  CrashTty = tty_fd;
  CrashTextLength = std::min(restore_text.size(), sizeof CrashText);
  std::memcpy(CrashText, restore_text.data(), CrashTextLength);
  CrashTermios = saved;
  CrashArmed = true;
}

void DisarmCrashRestore() { CrashArmed = false; }
