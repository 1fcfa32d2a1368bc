#include "platform/terminal/frame_pacing.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <signal.h>

#include "platform/pc/host.h"
#include "platform/terminal/terminal_signals.h"

namespace {

using RealClock = std::chrono::steady_clock;

std::mutex Lock;
std::condition_variable Wake;
std::uint64_t (*Clock)() = SteadyClockMilliseconds;
bool HaveFrame = false;
std::uint64_t LastFrameAt = 0;
bool AfterWait = false;
// A slow call in progress, and the frame the helper thread owes it: due
// when the pacing's clock reaches DeadlineAt.
bool Armed = false;
std::uint64_t DeadlineAt = 0;
FramePresenter ArmedPresenter = nullptr;
bool Stopping = false;

bool FrameDue(std::uint64_t now) {
  return !HaveFrame || AfterWait || now - LastFrameAt >= FrameIntervalMs;
}

// With Lock held. A wait's promise of an immediate frame holds until a
// frame has really gone out.
void PresentLocked(FramePresenter present) {
  if (!present()) return;
  HaveFrame = true;
  LastFrameAt = Clock();
  AfterWait = false;
}

// The helper looks at the clock once a frame interval while slow calls
// come, so that a call's start costs the system's thread no wake-up of
// another thread (a fill makes hundreds of calls a second); after a second
// without one it rests until the next.
constexpr auto HelperRest = std::chrono::seconds(1);
bool HelperIdle = false;
RealClock::time_point LastArmed;

void HelperLoop() {
  GiveThreadACrashStack();
  pthread_setname_np(pthread_self(), "zelbor-painter");
  std::unique_lock<std::mutex> held(Lock);
  for (;;) {
    if (Stopping) return;
    const RealClock::time_point now = RealClock::now();
    if (Armed) {
      // The pacing's clock, which a test may hold still or move on, says
      // when the frame is due; the helper waits in real time, at most a
      // frame interval at once, and looks at that clock again.
      const std::uint64_t at = Clock();
      if (at >= DeadlineAt) {
        Armed = false;
        PresentLocked(ArmedPresenter);
        continue;
      }
      const std::uint64_t wait = std::min<std::uint64_t>(DeadlineAt - at, FrameIntervalMs);
      Wake.wait_until(held, now + std::chrono::milliseconds(wait));
      continue;
    }
    if (now - LastArmed >= HelperRest) {
      HelperIdle = true;
      Wake.wait(held, [] { return Stopping || Armed; });
      HelperIdle = false;
      continue;
    }
    Wake.wait_until(held, now + std::chrono::milliseconds(FrameIntervalMs));
  }
}

// The helper thread lives from StartFramePacingHelper to
// StopFramePacingHelper, which the terminal host calls when it takes the
// terminal and when it hands it back: it never outlives the painter it
// calls, whatever order the statics of the program end in.
std::thread Helper;

}  // namespace

void PaceFrame(FramePresenter present) {
  const std::lock_guard<std::mutex> held(Lock);
  if (FrameDue(Clock())) PresentLocked(present);
}

void PresentBeforeWait(FramePresenter present) {
  const std::lock_guard<std::mutex> held(Lock);
  PresentLocked(present);
  AfterWait = true;
}

void SlowCallStarts(FramePresenter present) {
  {
    const std::lock_guard<std::mutex> held(Lock);
    const std::uint64_t now = Clock();
    if (FrameDue(now)) {
      PresentLocked(present);
      return;
    }
    LastArmed = RealClock::now();
    DeadlineAt = LastFrameAt + FrameIntervalMs;
    ArmedPresenter = present;
    Armed = true;
    if (!HelperIdle) return;
  }
  Wake.notify_all();
}

void SlowCallEnds() {
  const std::lock_guard<std::mutex> held(Lock);
  Armed = false;
}

void ResetFramePacing() {
  const std::lock_guard<std::mutex> held(Lock);
  HaveFrame = false;
  AfterWait = false;
  Armed = false;
}

void StartFramePacingHelper() {
  if (Helper.joinable()) return;
  {
    const std::lock_guard<std::mutex> held(Lock);
    Stopping = false;
    HelperIdle = false;
    // It rests at once, until the first slow call.
    LastArmed = RealClock::now() - HelperRest;
  }
  // The helper starts with every signal but the faults blocked: a stop or
  // a request to end noted on it could come after the system's thread has
  // looked, and that thread would stop again, or go on, in its place.
  sigset_t before;
  BlockSignalsButFaults(before);
  Helper = std::thread(HelperLoop);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void StopFramePacingHelper() {
  if (!Helper.joinable()) return;
  {
    const std::lock_guard<std::mutex> held(Lock);
    Stopping = true;
    Armed = false;
  }
  Wake.notify_all();
  Helper.join();
}

void SetPacingClock(std::uint64_t (*clock)()) {
  const std::lock_guard<std::mutex> held(Lock);
  Clock = clock ? clock : SteadyClockMilliseconds;
}
