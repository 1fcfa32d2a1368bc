#include "platform/pc/pc_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// FFFF:FFFF is the highest address a segment:offset pair can form; a word
// there reaches one byte further.
constexpr std::size_t MemorySize = 0x10FFF0 + 0x10;

// The memory of the process's machine, which every thread sees (the
// terminal's painter thread reads the screen in it from another thread),
// and that of a thread with a machine of its own (UseThreadMachine,
// platform/pc/machine.h: a run over many images side by side, --jobs).
// Each is taken at its first use from calloc: a block that large comes
// zeroed from the kernel, unmapped until it is written, where a megabyte
// written with zeros would cost a page fault for every 4 KB of it: most of
// a command-line run's time.
struct MachineMemory {
  std::uint8_t* bytes = nullptr;
  // Whether anything was written since the memory was last all zero.
  bool written = false;
};
// Never given back: the painter thread may read it until the process ends.
MachineMemory ProcessMemory;
// A thread's own is given back when the thread ends.
struct ThreadOwnedMemory {
  MachineMemory memory;
  ~ThreadOwnedMemory() { std::free(memory.bytes); }
};
thread_local ThreadOwnedMemory ThreadMemory;
thread_local MachineMemory* Memory = &ProcessMemory;

std::uint8_t* Bytes() {
  if (Memory->bytes == nullptr) {
    Memory->bytes = static_cast<std::uint8_t*>(std::calloc(MemorySize, 1));
    if (Memory->bytes == nullptr) throw std::bad_alloc();
  }
  return Memory->bytes;
}

std::size_t Linear(std::uint16_t segment, std::uint16_t offset) {
  return (static_cast<std::size_t>(segment) << 4) + offset;
}

}  // namespace

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) {
  return Bytes()[Linear(segment, offset)];
}

std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) {
  const std::size_t at = Linear(segment, offset);
  const std::uint8_t* memory = Bytes();
  return static_cast<std::uint16_t>(memory[at] | (memory[at + 1] << 8));
}

void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  Memory->written = true;
  Bytes()[Linear(segment, offset)] = value;
}

void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  Memory->written = true;
  const std::size_t at = Linear(segment, offset);
  std::uint8_t* memory = Bytes();
  memory[at] = static_cast<std::uint8_t>(value & 0xFF);
  memory[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

const std::uint8_t* MemoryAt(std::uint16_t segment, std::uint16_t offset) {
  return &Bytes()[Linear(segment, offset)];
}

void ClearMemory() {
  if (Memory->written) std::memset(Bytes(), 0, MemorySize);
  Memory->written = false;
}

void UseThreadMemory() { Memory = &ThreadMemory.memory; }
