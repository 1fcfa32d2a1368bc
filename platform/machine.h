// The modelled PC as a whole: what a front end sets up before the system
// starts, and the clock's BIOS tick count.
#pragma once

#include <cstdint>

#include "platform/mouse_driver.h"
#include "platform/video_adapter.h"

struct MachineSetup {
  VideoAdapter adapter = VideoAdapter::ColourVga;
  std::uint8_t start_mode = 0xFF;  // 0xFF: the adapter's own text mode
  MouseSetup mouse = MouseSetup::NoDriver;
};

// Power-on: memory cleared, adapter, keyboard, mouse, ports, interrupt
// vectors and console back to their first state. The drives are not
// touched: they belong to whoever assigned them.
void PowerOnMachine(const MachineSetup& setup);

// Brings the BIOS tick count at 0040:006Ch (18.2 ticks a second since
// power-on) up to date with the host clock and returns it.
std::uint32_t RefreshBiosTickCount();
