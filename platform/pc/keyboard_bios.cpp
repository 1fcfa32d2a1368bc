#include "platform/pc/keyboard_bios.h"

#include <array>

#include "platform/pc/host.h"
#include "platform/pc/interrupt_vectors.h"

namespace {

// Per thread (thread_local): a run over many images side by side (--jobs)
// gives each thread a machine and a system of its own.
thread_local std::array<std::uint16_t, KeyboardBufferCapacity> Buffer{};
thread_local int Head = 0;
thread_local int Count = 0;
thread_local int TerminationSignal = 0;
thread_local bool TerminationAsked = false;
thread_local int TerminationCode = 0;
thread_local std::uint32_t DiscardCount = 0;
thread_local std::uint32_t ReadCount = 0;

std::uint16_t Peek() { return Buffer[static_cast<std::size_t>(Head)]; }

std::uint16_t Take() {
  const std::uint16_t word = Peek();
  Head = (Head + 1) % KeyboardBufferCapacity;
  --Count;
  return word;
}

}  // namespace

bool StoreKey(std::uint16_t word) {
  if (Count == KeyboardBufferCapacity) return false;
  Buffer[static_cast<std::size_t>((Head + Count) % KeyboardBufferCapacity)] = word;
  ++Count;
  return true;
}

void StoreCtrlBreak() {
  DiscardStoredKeys();
  StoreKey(0x0000);
  // The keyboard interrupt calls INT 1Bh; the BIOS's own handler does nothing.
  if (const InterruptHandler handler = CurrentInterruptHandler(0x1B)) handler();
}

void StoreTerminationRequest(int exit_code) {
  if (!TerminationAsked) {
    TerminationAsked = true;
    TerminationCode = exit_code;
  }
  StoreCtrlBreak();
}

void StoreTerminationSignal(int signal) {
  if (!TerminationAsked) TerminationSignal = signal;
  StoreTerminationRequest(128 + signal);
}

bool TerminationRequested() { return TerminationAsked; }
int TerminationExitCode() { return TerminationCode; }
int PendingTerminationSignal() { return TerminationSignal; }
int StoredKeyCount() { return Count; }

void DiscardStoredKeys() {
  Head = 0;
  Count = 0;
  ++DiscardCount;
}

std::uint32_t KeyboardDiscardCount() { return DiscardCount; }
std::uint32_t KeyReadCount() { return ReadCount; }

void KeyboardBios(Registers& regs) {
  switch (regs.ah()) {
    case 0x00:
    case 0x10:
      ++ReadCount;
      Host().present();
      while (Count == 0) {
        // A program asked to end must not hang in a key read: it gets the
        // empty word that Ctrl+Break leaves, and the break note ends it.
        if (TerminationAsked) {
          regs.ax = 0x0000;
          return;
        }
        Host().gather_input(-1);
      }
      regs.ax = Take();
      break;
    case 0x01:
    case 0x11:
      Host().present();
      Host().gather_input(0);
      if (Count == 0) {
        regs.zero = true;
      } else {
        regs.zero = false;
        regs.ax = Peek();
      }
      break;
    case 0x02:
      regs.set_al(0);
      break;
    default:
      break;
  }
}

void ResetKeyboard() {
  DiscardStoredKeys();
  DiscardCount = 0;
  ReadCount = 0;
  TerminationSignal = 0;
  TerminationAsked = false;
  TerminationCode = 0;
}
