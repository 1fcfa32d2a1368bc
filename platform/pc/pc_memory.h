// The PC's real-mode address space: one megabyte (plus the 64 KB that a
// segment:offset pair can reach beyond it), addressed as segment:offset.
// The text buffers at B000h and B800h, the interrupt vector table at 0000h
// and the BIOS data area at 0040h live in it.
#pragma once

#include <cstdint>

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset);
std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset);
void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
// The memory from segment:offset on, for whole-buffer reads by front ends.
const std::uint8_t* MemoryAt(std::uint16_t segment, std::uint16_t offset);
// All memory back to zero, as after power-on.
void ClearMemory();
// This thread's machine gets a memory of its own (UseThreadMachine,
// platform/pc/machine.h).
void UseThreadMemory();
