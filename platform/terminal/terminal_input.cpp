#include "platform/terminal/terminal_input.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>

#include <poll.h>
#include <unistd.h>

#include "platform/pc/host.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/mouse_driver.h"
#include "platform/terminal/terminal_signals.h"

namespace {

int InputFd = -1;
int WakeFd = -1;
bool InputOpen = false;
bool InputPaused = false;
bool HeldBack = false;
bool BreakTyped = false;
// The decoder of the run, owned by whoever started the input; none
// before the start and after the stop.
KeyDecoder* Decoder = nullptr;
void (*ResizeHandler)() = nullptr;
void (*AnswerHandler)(const TerminalEvent&) = nullptr;
void (*SuspendHandler)() = nullptr;
void (*ResumeHandler)() = nullptr;

// How often the keyboard buffer had been emptied when this input path last
// looked: an emptying since then (the keyboard flush) drops the keys that
// the decoder still holds back.
std::uint32_t SeenDiscards = 0;

// The terminal pointer's last reported cell: the driver is relative, so
// only the difference to it moves the driver.
bool HaveMouseReference = false;
int MouseColumn = 0;
int MouseRow = 0;

std::uint64_t NowMs() { return SteadyClockMilliseconds(); }

void DeliverKey(std::uint16_t word) {
  if (HeldBack) {
    const auto character = static_cast<std::uint8_t>(word & 0xFF);
    // The user gives up waiting for a larger terminal. The system ends
    // the run itself, at its next key test or read, as for a signal: a fill
    // under way is aborted and its partial file deleted first. Quitting is
    // the user's choice, so the exit code is the normal end's.
    if (character == 27 || character == 'q' || character == 'Q') StoreTerminationRequest(0);
    return;
  }
  StoreKey(word);  // a full buffer drops the key, as the PC does
}

// Ctrl+C and SIGINT alike: the machine's Ctrl+Break.
void TypeCtrlBreak() {
  BreakTyped = true;
  StoreCtrlBreak();
}

void DeliverMouse(const MouseReport& report) {
  const int buttons = report.buttons;
  if ((buttons & 64) != 0) return;  // the wheel
  // Only the pointer's motion moves the driver. A press or release says
  // where the pointer is as well, but a click is no movement: a terminal
  // that reports no motion (or one whose motion came apart from it) would
  // otherwise turn a click into a movement, which wins over the click.
  const bool motion = (buttons & 32) != 0;
  if (HaveMouseReference && !HeldBack && motion) {
    const int dx = report.column - MouseColumn;
    const int dy = report.row - MouseRow;
    if (dx != 0 || dy != 0) MoveMouseBy(dx * MousePixelsPerCell, dy * MousePixelsPerCell);
  }
  HaveMouseReference = true;
  MouseColumn = report.column;
  MouseRow = report.row;
  if (HeldBack || motion) return;  // motion: buttons unchanged

  const int button = buttons & 3;
  // The driver knows left (0) and right (1); the middle button is ignored.
  const int driverButton = button == 0 ? 0 : (button == 2 ? 1 : -1);
  if (report.released) {
    if (driverButton >= 0) ReleaseMouseButton(driverButton);
  } else if (button == 3) {
    // The old encoding says only that a button went up, not which.
    ReleaseMouseButton(0);
    ReleaseMouseButton(1);
  } else if (driverButton >= 0) {
    // The user sees the terminal's pointer: the press is where it is.
    PressMouseButtonAt(driverButton, (report.column - 1) * MousePixelsPerCell,
                       (report.row - 1) * MousePixelsPerCell);
  }
}

// The pointer may rest anywhere when the program comes back: its next
// report sets a new reference instead of moving the driver by the jump.
void Suspend() {
  if (SuspendHandler) SuspendHandler();
  HaveMouseReference = false;
}

void Resume() {
  if (ResumeHandler) ResumeHandler();
  HaveMouseReference = false;
}

void DeliverAll(const std::vector<TerminalEvent>& events) {
  for (const TerminalEvent& event : events) DeliverTerminalEvent(event);
  // What these did to the keyboard buffer (a Ctrl+Break empties it) is no
  // flush of the system's.
  SeenDiscards = KeyboardDiscardCount();
}

// Acts on the signals the handlers noted; true when there were any. The
// end of the program comes first: a program asked to end does not stop
// for job control, and takes no terminal back that is not its own.
bool ActOnSignals() {
  const unsigned noted = TakeNotedSignals();
  if (noted & NotedTermination) StoreTerminationSignal(NotedTerminationSignal());
  if (noted & NotedInterrupt) TypeCtrlBreak();
  SeenDiscards = KeyboardDiscardCount();
  if (noted & NotedResize) {
    if (ResizeHandler) ResizeHandler();
  }
  if ((noted & NotedSuspend) && !TerminationRequested()) Suspend();
  if (noted & NotedContinue) Resume();
  return noted != 0;
}

// Reads what the terminal has; true when something was read or the
// terminal went away.
bool ReadTerminal() {
  char bytes[4096];
  const ssize_t n = read(InputFd, bytes, sizeof bytes);
  if (n > 0) {
    std::vector<TerminalEvent> events;
    Decoder->DecodeBytes(std::string_view(bytes, static_cast<std::size_t>(n)), NowMs(), events);
    DeliverAll(events);
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  // End of input or an error: the terminal is gone (a hang-up without the
  // signal). Waiting on it would never end, so the program is asked to end.
  InputOpen = false;
  StoreTerminationSignal(SIGHUP);
  return true;
}

int PollTimeout(std::uint64_t now, std::uint64_t until) {
  const std::uint64_t decoderDeadline =
      Decoder != nullptr ? Decoder->Deadline() : std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t deadline = std::min(until, decoderDeadline);
  if (deadline == std::numeric_limits<std::uint64_t>::max()) return -1;
  if (deadline <= now) return 0;
  return static_cast<int>(std::min<std::uint64_t>(deadline - now, 60000));
}

}  // namespace

void StartTerminalInput(int input_fd, int wake_fd, KeyDecoder& decoder) {
  InputFd = input_fd;
  WakeFd = wake_fd;
  Decoder = &decoder;
  InputOpen = input_fd >= 0;
  InputPaused = false;
  HeldBack = false;
  SeenDiscards = KeyboardDiscardCount();
  BreakTyped = false;
  HaveMouseReference = false;
}

void StopTerminalInput() {
  InputOpen = false;
  InputFd = -1;
  Decoder = nullptr;
}

void SetResizeHandler(void (*handler)()) { ResizeHandler = handler; }
void SetAnswerHandler(void (*handler)(const TerminalEvent&)) { AnswerHandler = handler; }

void DrainTerminalAnswers(std::uint64_t until_ms) {
  if (!InputOpen) return;
  for (std::uint64_t now = NowMs(); now < until_ms; now = NowMs()) {
    pollfd fd = {InputFd, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(std::min<std::uint64_t>(until_ms - now, 60000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    char bytes[4096];
    const ssize_t n = read(InputFd, bytes, sizeof bytes);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return;
    std::vector<TerminalEvent> events;
    Decoder->DecodeBytes(std::string_view(bytes, static_cast<std::size_t>(n)), NowMs(), events);
    bool complete = false;
    for (const TerminalEvent& event : events) {
      if (event.kind != TerminalEvent::Kind::Colour &&
          event.kind != TerminalEvent::Kind::DeviceAttributes)
        continue;
      if (AnswerHandler) AnswerHandler(event);
      complete |= event.kind == TerminalEvent::Kind::DeviceAttributes;
    }
    if (complete) return;
  }
}

void SetJobControlHandlers(void (*suspend)(), void (*resume)()) {
  SuspendHandler = suspend;
  ResumeHandler = resume;
}

void GatherTerminalInput(int wait_ms) {
  const std::uint64_t start = NowMs();
  const std::uint64_t until = wait_ms < 0 ? std::numeric_limits<std::uint64_t>::max()
                                          : start + static_cast<std::uint64_t>(wait_ms);
  if (KeyboardDiscardCount() != SeenDiscards) {
    SeenDiscards = KeyboardDiscardCount();
    if (Decoder != nullptr) Decoder->DiscardPendingKeys();
  }
  for (;;) {
    const std::uint64_t now = NowMs();
    std::vector<TerminalEvent> late;
    if (Decoder != nullptr) Decoder->DecodePendingTimeout(now, late);
    if (!late.empty()) {
      DeliverAll(late);
      return;
    }
    pollfd fds[2];
    nfds_t count = 0;
    int inputSlot = -1;
    int wakeSlot = -1;
    // While the terminal is the shell's, its input is the shell's too: a
    // read from the background would stop the program.
    if (InputOpen && !InputPaused) {
      inputSlot = static_cast<int>(count);
      fds[count++] = {InputFd, POLLIN, 0};
    }
    if (WakeFd >= 0) {
      wakeSlot = static_cast<int>(count);
      fds[count++] = {WakeFd, POLLIN, 0};
    }
    const int timeout = PollTimeout(now, until);
    if (count == 0 && timeout < 0) return;  // nothing could ever arrive
    const int ready = poll(fds, count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;  // the handler has written the pipe
      return;
    }
    bool arrived = false;
    if (wakeSlot >= 0 && fds[wakeSlot].revents != 0) arrived |= ActOnSignals();
    if (inputSlot >= 0 && InputOpen && !InputPaused && fds[inputSlot].revents != 0)
      arrived |= ReadTerminal();
    if (arrived) return;
    if (NowMs() >= until) return;
  }
}

void SleepGatheringInput(unsigned ms) {
  const std::uint64_t until = NowMs() + ms;
  for (std::uint64_t now = NowMs(); now < until; now = NowMs())
    GatherTerminalInput(static_cast<int>(until - now));
}

void HoldBackInput(bool hold) { HeldBack = hold; }
void PauseTerminalInput(bool pause) { InputPaused = pause; }
bool CtrlBreakTyped() { return BreakTyped; }

void DeliverTerminalEvent(const TerminalEvent& event) {
  switch (event.kind) {
    case TerminalEvent::Kind::Key:
      DeliverKey(event.word);
      break;
    case TerminalEvent::Kind::CtrlBreak:
      TypeCtrlBreak();
      break;
    case TerminalEvent::Kind::Suspend:
      Suspend();
      break;
    case TerminalEvent::Kind::Mouse:
      DeliverMouse(event.mouse);
      break;
    case TerminalEvent::Kind::Colour:
    case TerminalEvent::Kind::DeviceAttributes:
      if (AnswerHandler) AnswerHandler(event);
      break;
  }
}
