#include "dialogs/keyboard_flush.h"

#include "platform/dos/interrupts.h"
#include "platform/pc/registers.h"

void FlushKeyboard() {
  // AH=0Ch empties the buffer and then runs the keyboard function in AL:
  // 06h with DL=FFh, a direct input that does not wait. The buffer is empty
  // by then, so what it finds is of no interest.
  Registers regs;
  regs.ax = 0x0C06;
  regs.set_dl(0xFF);
  Intr(0x21, regs);
}
