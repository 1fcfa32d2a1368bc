#include "platform/terminal/frame_pacing.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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
// A slow call in progress, and the frame the helper thread owes it.
bool Armed = false;
RealClock::time_point Deadline;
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
  std::unique_lock<std::mutex> held(Lock);
  for (;;) {
    if (Stopping) return;
    const RealClock::time_point now = RealClock::now();
    if (Armed && now >= Deadline) {
      Armed = false;
      PresentLocked(ArmedPresenter);
      continue;
    }
    if (!Armed && now - LastArmed >= HelperRest) {
      HelperIdle = true;
      Wake.wait(held, [] { return Stopping || Armed; });
      HelperIdle = false;
      continue;
    }
    RealClock::time_point until = now + std::chrono::milliseconds(FrameIntervalMs);
    if (Armed && Deadline < until) until = Deadline;
    Wake.wait_until(held, until);
  }
}

// The helper thread lives from the first slow call that needs it to the
// program's end, and is ended and joined then.
struct HelperThread {
  std::thread thread;
  ~HelperThread() {
    {
      const std::lock_guard<std::mutex> held(Lock);
      Stopping = true;
    }
    Wake.notify_all();
    if (thread.joinable()) thread.join();
  }
};
HelperThread Helper;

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
    const std::uint64_t wait = LastFrameAt + FrameIntervalMs - now;
    LastArmed = RealClock::now();
    Deadline = LastArmed + std::chrono::milliseconds(wait);
    ArmedPresenter = present;
    Armed = true;
    if (!Helper.thread.joinable()) {
      Helper.thread = std::thread(HelperLoop);
      return;
    }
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

void SetPacingClock(std::uint64_t (*clock)()) {
  const std::lock_guard<std::mutex> held(Lock);
  Clock = clock ? clock : SteadyClockMilliseconds;
}
