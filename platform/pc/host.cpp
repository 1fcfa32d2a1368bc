#include "platform/pc/host.h"

#include <chrono>
#include <thread>
#include <cstdio>

namespace {

// Until a front end is installed, the machine runs on a silent host with a
// real clock, so that library code and tests never call through null.
void NoPresent() {}
void NoInput(int) {}
void RealSleep(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void NoRelease() {}
void StderrConsole(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }
void NoTone(unsigned) {}

const HostInterface SilentHost = {NoPresent,  NoInput,       RealSleep, SteadyClockMilliseconds,
                                  NoRelease, StderrConsole, NoTone,    StderrConsole};

// The process's host, which every thread uses (the terminal's painter
// thread among them), and the host of a thread with a machine of its own
// (UseThreadMachine, platform/pc/machine.h: --jobs).
const HostInterface* ProcessHost = &SilentHost;
thread_local const HostInterface* ThreadHost = &SilentHost;
thread_local const HostInterface** CurrentHost = &ProcessHost;

}  // namespace

std::uint64_t SteadyClockMilliseconds() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void InstallHost(const HostInterface* host) { *CurrentHost = host ? host : &SilentHost; }
const HostInterface& Host() { return **CurrentHost; }

void UseThreadHost() {
  ThreadHost = &SilentHost;
  CurrentHost = &ThreadHost;
}
