#include "platform/pc/pc_memory.h"

#include <array>
#include <cstring>

namespace {

// FFFF:FFFF is the highest address a segment:offset pair can form; a word
// there reaches one byte further.
constexpr std::size_t MemorySize = 0x10FFF0 + 0x10;
std::array<std::uint8_t, MemorySize> Memory{};
// Whether anything was written since the memory was last all zero. The
// process starts with it zero, and writing zeros over a megabyte that the
// kernel has not even mapped yet would cost a page fault for every 4 KB of
// it: most of a command-line run's time.
bool Written = false;

std::size_t Linear(std::uint16_t segment, std::uint16_t offset) {
  return (static_cast<std::size_t>(segment) << 4) + offset;
}

}  // namespace

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) {
  return Memory[Linear(segment, offset)];
}

std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) {
  const std::size_t at = Linear(segment, offset);
  return static_cast<std::uint16_t>(Memory[at] | (Memory[at + 1] << 8));
}

void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  Written = true;
  Memory[Linear(segment, offset)] = value;
}

void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  Written = true;
  const std::size_t at = Linear(segment, offset);
  Memory[at] = static_cast<std::uint8_t>(value & 0xFF);
  Memory[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

const std::uint8_t* MemoryAt(std::uint16_t segment, std::uint16_t offset) {
  return &Memory[Linear(segment, offset)];
}

void ClearMemory() {
  if (Written) Memory.fill(0);
  Written = false;
}
