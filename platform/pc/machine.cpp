#include "platform/pc/machine.h"

#include "platform/pc/host.h"
#include "platform/pc/interrupt_vectors.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/pc_memory.h"
#include "platform/pc/ports.h"
#include "platform/pc/video_adapter.h"

namespace {

// Per thread (thread_local): a run over many images side by side (--jobs)
// gives each thread a machine and a system of its own.
thread_local std::uint64_t PowerOnMilliseconds = 0;

}  // namespace

void UseThreadMachine() {
  UseThreadMemory();
  UseThreadVideo();
  UseThreadHost();
}

void PowerOnMachine(const MachineSetup& setup) {
  ClearMemory();
  ResetInterruptHandlers();
  ResetPorts();
  ResetKeyboard();
  SetUpVideo(setup.adapter, setup.start_mode);
  SetUpMouse(setup.mouse);
  PowerOnMilliseconds = Host().milliseconds();
  RefreshBiosTickCount();
}

std::uint32_t RefreshBiosTickCount() {
  const std::uint64_t elapsed = Host().milliseconds() - PowerOnMilliseconds;
  // The timer runs at 1193182 Hz and ticks every 65536 counts.
  const auto ticks = static_cast<std::uint32_t>(elapsed * 1193182ull / 65536ull / 1000ull);
  PokeWord(0x0040, 0x006C, static_cast<std::uint16_t>(ticks & 0xFFFF));
  PokeWord(0x0040, 0x006E, static_cast<std::uint16_t>(ticks >> 16));
  return ticks;
}
