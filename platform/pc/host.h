// The host under the modelled PC: the front end (a real terminal, or the
// headless machine of the tests) that shows the text buffer, feeds the
// keyboard buffer and the mouse driver, and keeps time.
#pragma once

#include <cstdint>
#include <string_view>

struct HostInterface {
  // Show the text buffer and the cursor as they are now.
  void (*present)();
  // Move what the user has done into the keyboard buffer and the mouse
  // driver. wait_ms: -1 waits until something arrives, 0 does not wait,
  // more waits at most that long (and returns as soon as input arrives).
  void (*gather_input)(int wait_ms);
  // Let ms milliseconds pass.
  void (*sleep)(unsigned ms);
  // The machine's millisecond clock.
  std::uint64_t (*milliseconds)();
  // Hand the terminal back in its normal state. Safe to call more than once.
  void (*release)();
  // Text for the user once the screen has been handed back.
  void (*write_console)(std::string_view text);
  // The speaker: a tone of hz, or silence for 0.
  void (*tone)(unsigned hz);
  // A line for the error stream (stderr), once the screen has been handed
  // back: the host's reason for a failure, as Unix tools name it.
  void (*write_error)(std::string_view text);
  // A disk call that can take time begins (true) or has ended (false). For
  // the user it is a wait like any other: the screen as it is should be on
  // the terminal while it lasts. Hosts without a use for it leave it null.
  void (*disk_wait)(bool starts) = nullptr;
};

void InstallHost(const HostInterface* host);
// A real clock that never goes back, for the hosts that run in real time.
std::uint64_t SteadyClockMilliseconds();
const HostInterface& Host();
// This thread's machine gets a host of its own, the silent one until
// InstallHost (UseThreadMachine, platform/pc/machine.h).
void UseThreadHost();

// Brackets a disk call that can take time, for the whole of a scope.
//
// Inside it the system's thread may go on as anywhere else. A front end
// may paint from a thread of its own while the call blocks (the terminal's
// does, so that a slow medium shows each chunk being written): it paints a
// copy of the screen it took when the bracket began, and stops painting
// when the bracket ends or the system calls gather_input, sleep or release
// inside it. What the system writes inside a bracket reaches the screen
// with the next present after it.
struct DiskWait {
  DiskWait() { Tell(true); }
  ~DiskWait() { Tell(false); }
  DiskWait(const DiskWait&) = delete;
  DiskWait& operator=(const DiskWait&) = delete;

 private:
  static void Tell(bool starts) {
    if (Host().disk_wait != nullptr) Host().disk_wait(starts);
  }
};
