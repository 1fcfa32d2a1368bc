/*
 * Keeps a fixed table of handle records, one table per thread, in which a handle number is
 * FirstFileHandle plus the slot's index. Lookups go through Record, which hides free slots;
 * FindHandle also hides lost ones but still returns detached ones, so its callers must check
 * detached themselves.
 */
#include "platform/disk/file_handles.h"

namespace {

// Per thread (thread_local): a run over many images side by side (--jobs)
// gives each thread a machine and a system of its own.
thread_local FileHandle Handles[FileHandleCount];

FileHandle* Record(std::uint16_t handle) {
  // Valid numbers are 5 to 19; 20 would index slot 15, past the end.
  if (handle < FirstFileHandle || handle >= FirstFileHandle + FileHandleCount) return nullptr;
  FileHandle& record = Handles[handle - FirstFileHandle];
  return record.used ? &record : nullptr;
}

}  // namespace

std::uint16_t AllocateHandle() {
  for (std::uint16_t i = 0; i < FileHandleCount; ++i) {
    if (!Handles[i].used) {
      Handles[i] = FileHandle{};
      Handles[i].used = true;
      return static_cast<std::uint16_t>(FirstFileHandle + i);
    }
  }
  return 0;
}

FileHandle* FindHandle(std::uint16_t handle) {
  FileHandle* record = Record(handle);
  return record && !record->lost ? record : nullptr;
}

bool HandleAllocated(std::uint16_t handle) { return Record(handle) != nullptr; }

DosCode LostHandleReason(std::uint16_t handle) {
  const FileHandle* record = Record(handle);
  return record && record->lost ? record->lostReason : DosOk;
}

void FreeHandle(std::uint16_t handle) {
  if (FileHandle* record = Record(handle)) *record = FileHandle{};
}

void DetachHandlesOnEntry(std::uint8_t drive, std::uint32_t entryIndex, std::uint16_t except) {
  for (std::uint16_t i = 0; i < FileHandleCount; ++i) {
    FileHandle& record = Handles[i];
    // An except of 0 matches no slot, so every handle on the entry is detached.
    if (record.used && record.drive == drive && record.entryIndex == entryIndex &&
        FirstFileHandle + i != except)
      record.detached = true;
  }
}

void LoseHandles(std::uint8_t drive, DosCode reason) {
  // A handle already lost keeps its first reason.
  for (FileHandle& record : Handles)
    if (record.used && !record.lost && record.drive == drive) {
      record.lost = true;
      record.lostReason = reason;
    }
}

bool HandlesWroteOnDrive(std::uint8_t drive) {
  for (const FileHandle& record : Handles)
    if (record.used && !record.lost && record.drive == drive && record.modified) return true;
  return false;
}

void ForgetHandles(std::uint8_t drive) {
  // Unlike LoseHandles, this frees the slots at once, lost ones included, so AllocateHandle may
  // give out their numbers again.
  for (FileHandle& record : Handles)
    if (record.used && (drive == 0 || record.drive == drive)) record = FileHandle{};
}
