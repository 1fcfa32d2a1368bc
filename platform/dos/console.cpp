#include "platform/dos/console.h"

#include "platform/pc/host.h"
#include "platform/dos/interrupts.h"
#include "platform/pc/interrupt_vectors.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/machine.h"
#include "platform/pc/ports.h"
#include "platform/dos/program_exit.h"
#include "platform/pc/registers.h"

// Per thread (thread_local): a run over many images side by side (--jobs)
// gives each thread a machine and a system of its own.
thread_local std::uint8_t ConsoleLastColumn = 79;
thread_local std::uint8_t ConsoleLastRow = 24;

namespace {

thread_local bool BreakNoted = false;
thread_local bool ScanCodeKept = false;
thread_local std::uint8_t KeptScanCode = 0;

// INT 1Bh: the keyboard interrupt calls it on Ctrl+Break.
void NoteCtrlBreak() { BreakNoted = true; }

void Teletype(std::uint8_t c) {
  Registers regs;
  regs.set_ah(0x0E);
  regs.set_al(c);
  Intr(0x10, regs);
}

[[noreturn]] void ActOnCtrlBreak() {
  BreakNoted = false;
  DiscardStoredKeys();
  // The screen stays as the user saw it: the front end takes it as it is
  // now, before the ^C lands at the cursor as DOS writes it.
  Host().release();
  Teletype('^');
  Teletype('C');
  Teletype(13);
  Teletype(10);
  // A request to end (a signal, a front end's quit key) came as this break.
  EndProgram(TerminationRequested() ? TerminationExitCode() : 255);
}

}  // namespace

void InitConsole() {
  // A new run: no Ctrl+Break noted and no scan code kept from an earlier one.
  ResetConsole();
  Registers regs;
  regs.set_ah(0x0F);
  Intr(0x10, regs);
  const std::uint8_t mode = regs.al();
  if (!(mode <= 3 || mode == 7)) {
    Registers set;
    set.ax = 0x0003;
    Intr(0x10, set);
    regs = Registers{};
    regs.set_ah(0x0F);
    Intr(0x10, regs);
  }
  ConsoleLastColumn = static_cast<std::uint8_t>(regs.ah() - 1);

  // Only an EGA or VGA answers the font query; others leave DL as it was.
  Registers font;
  font.ax = 0x1130;
  font.set_bh(0);
  font.set_dl(24);
  Intr(0x10, font);
  ConsoleLastRow = font.dl();

  // A DOS program counts loop turns per BIOS tick here, to make its busy
  // wait last a millisecond. This wait sleeps on the host's millisecond
  // clock instead, which needs no count; the tick count is still kept up to
  // date for whoever reads it.
  RefreshBiosTickCount();

  SetInterruptHandler(0x1B, NoteCtrlBreak);
}

std::uint8_t NextKeyCode() {
  if (ScanCodeKept) {
    ScanCodeKept = false;
    return KeptScanCode;
  }
  Registers regs;
  regs.set_ah(0x00);
  Intr(0x16, regs);
  if (BreakNoted) ActOnCtrlBreak();
  const std::uint8_t character = regs.al();
  if (character == 0) {
    ScanCodeKept = true;
    KeptScanCode = regs.ah();
  }
  return character;
}

bool KeyWaiting() {
  if (ScanCodeKept) return true;
  Registers regs;
  regs.set_ah(0x01);
  Intr(0x16, regs);
  return !regs.zero;
}

void WaitMilliseconds(std::uint16_t count) {
  if (count == 0) return;
  Host().present();
  Host().sleep(count);
}

void ToneOn(std::uint16_t frequency) {
  if (frequency <= 18) return;
  const auto divisor = static_cast<std::uint16_t>(1193181u / frequency);
  const std::uint8_t gate = PortIn(0x61);
  if ((gate & 0x03) == 0) {
    PortOut(0x61, static_cast<std::uint8_t>(gate | 0x03));
    PortOut(0x43, 0xB6);
  }
  PortOut(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
  PortOut(0x42, static_cast<std::uint8_t>(divisor >> 8));
}

void ToneOff() { PortOut(0x61, static_cast<std::uint8_t>(PortIn(0x61) & ~0x03)); }

bool CtrlBreakNoted() { return BreakNoted; }

void ResetConsole() {
  BreakNoted = false;
  ScanCodeKept = false;
  KeptScanCode = 0;
  ConsoleLastColumn = 79;
  ConsoleLastRow = 24;
}
