// The DOS handle table: which file of which drive each open handle stands
// for and where in it the next write goes.
#pragma once

#include <cstdint>

#include "platform/base/dos_codes.h"

struct FileHandle {
  bool used = false;
  // The disk the file is on left the drive (taken out, swapped, no longer
  // readable): the handle stands for nothing any more and may only be
  // closed, which gives lostReason.
  bool lost = false;
  DosCode lostReason = DosOk;
  // The entry was emptied or deleted through another name binding: the
  // handle may only be closed.
  bool detached = false;
  bool modified = false;
  std::uint8_t drive = 0;
  std::uint8_t accessMode = 0;  // 0 read, 1 write, 2 both
  std::uint32_t entryIndex = 0;
  std::uint32_t position = 0;
};

// Handles 0 to 4 belong to the standard devices, as under DOS.
constexpr std::uint16_t FirstFileHandle = 5;
constexpr std::uint16_t FileHandleCount = 15;

// A free handle number, or 0 when all are in use.
std::uint16_t AllocateHandle();
// The handle's record, or nullptr when the number is not an open handle
// (a lost one included).
FileHandle* FindHandle(std::uint16_t handle);
// Whether the number is allocated, lost or not: it needs a close.
bool HandleAllocated(std::uint16_t handle);
// Why the handle was lost; DosOk when the number is no lost handle.
DosCode LostHandleReason(std::uint16_t handle);
// Frees the number, lost or not.
void FreeHandle(std::uint16_t handle);
// Cuts every open handle on the entry, but the one given, loose from it.
void DetachHandlesOnEntry(std::uint8_t drive, std::uint32_t entryIndex, std::uint16_t except);
// Marks the open handles of the drive lost for reason: their files are not
// on the disk in the drive. Each stays allocated until its close.
void LoseHandles(std::uint8_t drive, DosCode reason);
// Whether an open handle on the drive (not lost) has written to its file.
bool HandlesWroteOnDrive(std::uint8_t drive);
// Forgets the handles of the drive (0: of every drive) without writing.
void ForgetHandles(std::uint8_t drive);
