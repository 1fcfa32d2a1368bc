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
// A request from outside the system to end the program (a front end's
// quit key): handled as Ctrl+Break, and from now on a key read no longer
// waits for a key, so the system's own key test sees it first (a fill is
// aborted and its partial file deleted) and the break note then ends the
// program with exit_code. The first request counts.
void StoreTerminationRequest(int exit_code);
// A termination signal (SIGTERM, SIGHUP, ...): a request with exit code
// 128 + signal.
void StoreTerminationSignal(int signal);
bool TerminationRequested();
int TerminationExitCode();
// The signal that asked the program to end, 0 when none (or when the
// request came from a quit key).
int PendingTerminationSignal();

int StoredKeyCount();
void DiscardStoredKeys();
// How often the buffer has been emptied since power-on: a front end that
// holds back the bytes of a key not yet complete drops that key too.
std::uint32_t KeyboardDiscardCount();
// How many key reads (INT 16h AH=00h) have been made since power-on: a
// program that reads a key has stopped polling the mouse meanwhile.
std::uint32_t KeyReadCount();

// INT 16h: AH=00h read (waits), AH=01h check (ZF set when none), AH=02h flags.
void KeyboardBios(Registers& regs);

// Power-on state: empty buffer, no signal.
void ResetKeyboard();
