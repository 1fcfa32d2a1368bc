// The modelled PC as a whole: what a front end sets up before the system
// starts, and the clock's BIOS tick count.
#pragma once

#include <cstdint>

#include "platform/pc/mouse_driver.h"
#include "platform/pc/video_adapter.h"

struct MachineSetup {
  VideoAdapter adapter = VideoAdapter::ColourVga;
  std::uint8_t start_mode = 0xFF;  // 0xFF: the adapter's own text mode
  MouseSetup mouse = MouseSetup::NoDriver;
};

// From now on this thread runs a machine of its own, for a run of the
// system beside others in one process (the command line's --jobs): its
// memory, video adapter and host. Every other thread, the terminal's
// painter thread among them, sees the process's machine. The rest of the
// machine's state and of the system's (the DOS services, the drives, the
// fill operations' globals) is each thread's own anyway (thread_local),
// as only the process's first thread touches it otherwise.
void UseThreadMachine();

// Power-on: memory cleared, adapter, keyboard, mouse, ports and interrupt
// vectors back to their first state. The drives are not
// touched: they belong to whoever assigned them.
void PowerOnMachine(const MachineSetup& setup);

// How a run on the machine ends: thrown by the program's end (DOS's
// terminate call) and caught by the front end that started the run (the
// terminal's, or the headless machine), so that every way out unwinds
// through one place that hands the terminal back.
struct ProgramExit {
  int code;
};

// Brings the BIOS tick count at 0040:006Ch (18.2 ticks a second since
// power-on) up to date with the host clock and returns it.
std::uint32_t RefreshBiosTickCount();
