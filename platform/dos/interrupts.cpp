/*
 * Routes a software interrupt to at most one receiver, looking the vector up afresh on each call
 * so that an installed handler takes precedence over the built-in services.
 */
#include "platform/dos/interrupts.h"

#include "platform/dos/dos_console.h"
#include "platform/pc/interrupt_vectors.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/video_adapter.h"

void Intr(std::uint8_t vector, Registers& regs) {
  if (const InterruptHandler handler = CurrentInterruptHandler(vector)) {
    // The handler takes no arguments, so regs is not passed to it, and the return keeps the
    // built-in service from running as well.
    handler();
    return;
  }
  switch (vector) {
    case 0x10:
      VideoBios(regs);
      break;
    case 0x16:
      KeyboardBios(regs);
      break;
    case 0x21:
      DosFunctions(regs);
      break;
    case 0x33:
      MouseDriver(regs);
      break;
    default:
      break;  // the BIOS's default handlers return at once
  }
}
