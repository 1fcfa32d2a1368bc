#include "platform/dos/dos_console.h"

#include "platform/dos/program_exit.h"
#include "platform/pc/host.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/video_adapter.h"

namespace {

// AH=06h: direct console input (DL=FFh) or output of DL.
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

}  // namespace

void DosFunctions(Registers& regs) {
  switch (regs.ah()) {
    case 0x06:
      DirectConsoleIo(regs);
      break;
    case 0x0C: {
      // Empty the type-ahead buffer, then run the keyboard function in AL.
      // Whatever the terminal has already sent counts as typed ahead (and
      // a front end that still holds part of a key drops it as well, as it
      // sees the buffer emptied).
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
