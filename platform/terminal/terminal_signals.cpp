#include "platform/terminal/terminal_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace {

int WakeRead = -1;
int WakeWrite = -1;
std::atomic<unsigned> Noted{0};

constexpr int NotedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
struct sigaction PreviousNoted[sizeof NotedSignals / sizeof NotedSignals[0]];
struct sigaction PreviousFatal[sizeof FatalSignals / sizeof FatalSignals[0]];
bool Installed = false;

// Everything the crash handler touches is ready before it can run.
std::atomic<bool> CrashArmed{false};
int CrashTty = -1;
char CrashText[256];
std::size_t CrashTextLength = 0;
termios CrashTermios{};

unsigned BitOf(int signal) {
  switch (signal) {
    case SIGINT: return NotedInterrupt;
    case SIGTERM: return NotedTerminate;
    case SIGHUP: return NotedHangUp;
    case SIGWINCH: return NotedResize;
    case SIGTSTP: return NotedSuspend;
    case SIGCONT: return NotedContinue;
    default: return 0;
  }
}

void NoteSignal(int signal) {
  const int savedErrno = errno;
  Noted.fetch_or(BitOf(signal));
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

}  // namespace

bool InstallTerminalSignals() {
  if (Installed) return true;
  if (WakeRead < 0 && !MakePipe()) return false;
  Noted = 0;
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(NotedSignals); ++i)
    sigaction(NotedSignals[i], &action, &PreviousNoted[i]);
  struct sigaction crash {};
  crash.sa_handler = RestoreAfterCrash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = 0;
  for (std::size_t i = 0; i < std::size(FatalSignals); ++i)
    sigaction(FatalSignals[i], &crash, &PreviousFatal[i]);
  Installed = true;
  return true;
}

void RemoveTerminalSignals() {
  if (!Installed) return;
  for (std::size_t i = 0; i < std::size(NotedSignals); ++i)
    sigaction(NotedSignals[i], &PreviousNoted[i], nullptr);
  for (std::size_t i = 0; i < std::size(FatalSignals); ++i)
    sigaction(FatalSignals[i], &PreviousFatal[i], nullptr);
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

void ArmCrashRestore(int tty_fd, const std::string& restore_text, const termios& saved) {
  CrashArmed = false;
  CrashTty = tty_fd;
  CrashTextLength = std::min(restore_text.size(), sizeof CrashText);
  std::memcpy(CrashText, restore_text.data(), CrashTextLength);
  CrashTermios = saved;
  CrashArmed = true;
}

void DisarmCrashRestore() { CrashArmed = false; }
