#include "platform/interrupts.h"

#include <array>

#include "platform/host.h"
#include "platform/keyboard_bios.h"
#include "platform/mouse_driver.h"
#include "platform/program_exit.h"
#include "platform/registers.h"
#include "platform/video_adapter.h"

namespace {

std::array<InterruptHandler, 256> Handlers{};

// DOS AH=06h: direct console input (DL=FFh) or output of DL.
void DirectConsoleIo(Registers& regs) {
  if (regs.dl() == 0xFF) {
    Registers check;
    check.set_ah(0x01);
    KeyboardBios(check);
    if (check.zero) {
      regs.zero = true;
      regs.set_al(0);
      return;
    }
    Registers read;
    read.set_ah(0x00);
    KeyboardBios(read);
    regs.zero = false;
    regs.set_al(read.al());
    return;
  }
  Registers out;
  out.set_ah(0x0E);
  out.set_al(regs.dl());
  VideoBios(out);
  regs.set_al(regs.dl());
}

void DosConsoleFunctions(Registers& regs) {
  switch (regs.ah()) {
    case 0x06:
      DirectConsoleIo(regs);
      break;
    case 0x0C: {
      // Empty the type-ahead buffer, then run the keyboard function in AL.
      // Whatever the terminal has already sent counts as typed ahead.
      Host().gather_input(0);
      DiscardStoredKeys();
      const std::uint8_t function = regs.al();
      if (function == 0x06) {
        regs.set_ah(0x06);
        DirectConsoleIo(regs);
        regs.set_ah(0x0C);
      }
      break;
    }
    case 0x4C:
      EndProgram(regs.al());
    default:
      regs.carry = true;
      regs.ax = 1;  // invalid function: the disk functions have their own calls
      break;
  }
}

}  // namespace

void SetInterruptHandler(std::uint8_t vector, InterruptHandler handler) { Handlers[vector] = handler; }
InterruptHandler CurrentInterruptHandler(std::uint8_t vector) { return Handlers[vector]; }
void ResetInterruptHandlers() { Handlers.fill(nullptr); }

void Intr(std::uint8_t vector, Registers& regs) {
  if (Handlers[vector] != nullptr) {
    Handlers[vector]();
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
      DosConsoleFunctions(regs);
      break;
    case 0x33:
      MouseDriver(regs);
      break;
    default:
      break;  // the BIOS's default handlers return at once
  }
}
