#include "platform/disk/file_handles.h"

namespace {

FileHandle Handles[FileHandleCount];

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
  if (handle < FirstFileHandle || handle >= FirstFileHandle + FileHandleCount) return nullptr;
  FileHandle& record = Handles[handle - FirstFileHandle];
  return record.used ? &record : nullptr;
}

void FreeHandle(std::uint16_t handle) {
  if (FileHandle* record = FindHandle(handle)) *record = FileHandle{};
}

void DetachHandlesOnEntry(std::uint8_t drive, std::uint32_t entryIndex, std::uint16_t except) {
  for (std::uint16_t i = 0; i < FileHandleCount; ++i) {
    FileHandle& record = Handles[i];
    if (record.used && record.drive == drive && record.entryIndex == entryIndex &&
        FirstFileHandle + i != except)
      record.detached = true;
  }
}

void ForgetHandles(std::uint8_t drive) {
  for (FileHandle& record : Handles)
    if (record.used && (drive == 0 || record.drive == drive)) record = FileHandle{};
}
