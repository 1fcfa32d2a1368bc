// Mounts the input as a floppy image in memory and runs on it what the
// system runs on a disk: the probe, the fill and the removal. Whatever the
// bytes, the services must answer with a code: no crash, no hang, no write
// outside the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/disk/drives.h"
#include "tests/support/test_media.h"
#include "platform/dos_services.h"

namespace {

constexpr ScreenText FillFilePath = Cp437("A:\\\u00a0Zelbor!.$$$");

void Probe() {
  DirEntry entry;
  FindEntry(FillFilePath, 7, entry);
  FindEntry(Cp437("A:\\*.*"), 0x16, entry);
  DriveCapacity(1);
  DriveFreeSpace(1);
  RecordFile file;
  NameFile(file, FillFilePath);
  OpenRecordFile(file, 512);
  if (file.open) CloseRecordFile(file);
  TakeFileStatus();
}

// Returns whether the fill ran to its end without an error.
bool Fill() {
  static const std::vector<std::uint8_t> buffer(51200, 0xF6);
  RecordFile file;
  NameFile(file, FillFilePath);
  CreateRecordFile(file, 512);
  if (TakeFileStatus() != 0) return false;
  bool complete = false;
  // A 32 MB volume takes at most 1024 chunks of 64 records.
  for (int chunk = 0; chunk < 1100; ++chunk) {
    std::uint16_t written = 0;
    WriteRecords(file, buffer.data(), 64, written);
    if (TakeFileStatus() != 0) break;
    if (written == 0) {
      complete = true;
      break;
    }
  }
  CloseRecordFile(file);
  if (TakeFileStatus() != 0) complete = false;
  ChangeAttributes(file, 7);
  return complete;
}

void Remove() {
  RecordFile file;
  NameFile(file, FillFilePath);
  ChangeAttributes(file, 0);
  EraseRecordFile(file);
  TakeFileStatus();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetDosServices();
  auto image = std::make_shared<std::vector<std::uint8_t>>(data, data + size);
  AssignMemoryDrive(1, image);
  Probe();
  const bool filled = Fill();
  // A fill that ran to its end has taken every free unit.
  if (filled && DriveFreeSpace(1) != 0) std::abort();
  Probe();
  Remove();
  CloseAllDosFiles();
  if (image->size() != size) std::abort();
  ResetDosServices();
  return 0;
}
