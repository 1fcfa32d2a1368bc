// The keyboard BIOS: the type-ahead buffer of character/scan-code words
// that the keyboard interrupt fills and INT 16h empties, and the Ctrl+Break
// that the keyboard interrupt turns into an empty word and an INT 1Bh.
#pragma once

#include <cstdint>

#include "platform/pc/registers.h"

// The PC's buffer holds 16 words, one of which always stays free.
constexpr int KeyboardBufferCapacity = 15;

// A key word: the scan code in the high byte, the character in the low.
constexpr std::uint16_t KeyWord(std::uint8_t character, std::uint8_t scan) {
  return static_cast<std::uint16_t>((scan << 8) | character);
}

// What the keyboard interrupt does with a key: store it, or drop it when the
// buffer is full (where the PC would beep). Returns whether it was stored.
bool StoreKey(std::uint16_t word);
// Ctrl+Break: the buffer is emptied, the word 0000h stored and INT 1Bh called.
void StoreCtrlBreak();
// A termination signal (SIGTERM, SIGHUP): handled as Ctrl+Break, and from
// now on a key read no longer waits for a key.
void StoreTerminationSignal(int signal);
// The signal that asked the program to end, 0 when none.
int PendingTerminationSignal();

int StoredKeyCount();
void DiscardStoredKeys();

// INT 16h: AH=00h read (waits), AH=01h check (ZF set when none), AH=02h flags.
void KeyboardBios(Registers& regs);

// Power-on state: empty buffer, no signal.
void ResetKeyboard();
