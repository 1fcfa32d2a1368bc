// The program's signal handling on its own: which signals end the program
// in order, which are ignored, and the crash handler that must hand the
// terminal back even when the stack is gone.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/terminal/terminal_signals.h"
#include "tests/fixtures/disk_images.h"

namespace {

std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGTERM, SIGHUP,    SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
  signals.push_back(SIGRTMIN);
  signals.push_back(SIGRTMIN + 3);
  signals.push_back(SIGRTMAX);
  return signals;
}

// Every signal whose default action ends the process is noted, and the
// program goes on to end in order: it is still alive to do so.
TEST(TerminalSignals, EverySignalThatWouldEndTheProgramIsNotedAsATermination) {
  for (int signal : EndingSignals()) {
    ASSERT_TRUE(InstallTerminalSignals());
    EXPECT_TRUE(IsOrderlyTerminationSignal(signal)) << signal;
    raise(signal);
    const unsigned noted = TakeNotedSignals();
    EXPECT_EQ(noted, NotedTermination) << signal;
    EXPECT_EQ(NotedTerminationSignal(), signal) << signal;
    EXPECT_TRUE(EndOfProgramNoted()) << signal;
    RemoveTerminalSignals();
  }
  // The first one counts.
  ASSERT_TRUE(InstallTerminalSignals());
  raise(SIGUSR2);
  raise(SIGTERM);
  EXPECT_EQ(NotedTerminationSignal(), SIGUSR2);
  TakeNotedSignals();
  RemoveTerminalSignals();
  EXPECT_FALSE(IsOrderlyTerminationSignal(SIGINT)) << "SIGINT is the Ctrl+Break";
  EXPECT_FALSE(IsOrderlyTerminationSignal(SIGWINCH));
  EXPECT_FALSE(IsOrderlyTerminationSignal(SIGSEGV));
}

// A write past the file size limit, or into a pipe nobody reads, fails
// with its error instead of ending the program: the disk layer reports it.
TEST(TerminalSignals, FileSizeLimitAndBrokenPipeMakeTheWriteFail) {
  ASSERT_TRUE(InstallTerminalSignals());
  ScratchDir dir;
  const int file = open((dir / "limited").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::vector<char> bytes(8192, 'x');
  const ssize_t first = write(file, bytes.data(), bytes.size());
  const ssize_t second = write(file, bytes.data(), bytes.size());
  const int limitError = errno;
  setrlimit(RLIMIT_FSIZE, &before);
  close(file);
  EXPECT_EQ(first, 4096);
  EXPECT_EQ(second, -1);
  EXPECT_EQ(limitError, EFBIG);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  EXPECT_EQ(write(ends[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(ends[1]);
  EXPECT_EQ(TakeNotedSignals(), 0u) << "nothing to end the program for";
  RemoveTerminalSignals();
}

// nohup and the like start a program with a signal ignored: it stays so.
TEST(TerminalSignals, ASignalIgnoredAtTheStartStaysIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
  ASSERT_TRUE(InstallTerminalSignals());
  raise(SIGHUP);
  EXPECT_EQ(TakeNotedSignals(), 0u);
  RemoveTerminalSignals();
  struct sigaction after {};
  sigaction(SIGHUP, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// Deep enough to run out of any stack.
int Deeper(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth >= 0) return Deeper(depth + 1) + frame[0];
  return 0;
}

// A crash from running out of stack still hands the terminal back: the
// handler has a stack of its own. A child process overflows its stack with
// the crash restore armed towards a pipe; the parent reads what it wrote.
TEST(TerminalSignals, TheCrashHandlerHandsTheTerminalBackAfterAStackOverflow) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ends[0]);
    termios settings{};
    if (!InstallTerminalSignals()) _exit(3);
    ArmCrashRestore(ends[1], "restored", settings);
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    stack.rlim_cur = 1024 * 1024;  // a small stack, soon used up
    setrlimit(RLIMIT_STACK, &stack);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    _exit(Deeper(0) == 42 ? 4 : 5);
  }
  close(ends[1]);
  std::string text;
  char buffer[64];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(text, "restored");
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV) << "the crash takes its own course after the hand-back";
}

}  // namespace
