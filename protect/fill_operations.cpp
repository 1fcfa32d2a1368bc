#include "protect/fill_operations.h"

#include <array>

#include "dialogs/message_box.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/dos_services.h"
#include "platform/program_exit.h"
#include "protect/disk_map.h"
#include "protect/fill_file.h"
#include "protect/state.h"

namespace {

// The largest write handed to DOS at once: 64 records, 32 KB.
constexpr std::uint16_t FirstChunkUnits = 64;

// The units of a chunk, as far as the disk reaches: near 65535 units the
// 16-bit sum of a chunk wraps, and the chunk asked for runs past the
// disk's last unit, where no cell may change.
void DrawUnits(std::uint16_t first, std::uint16_t count, MapCellKind kind) {
  for (std::uint32_t unit = first; unit < std::uint32_t{first} + count && unit <= TotalUnits; ++unit) {
    MapIndex = static_cast<std::uint16_t>(unit);
    DrawMapCell(MapIndex, kind);
  }
}

}  // namespace

bool ProbeFillFile() {
  NameFile(FillFile, FillFilePath());
  OpenRecordFile(FillFile, FillRecordSize);
  FailFlag = false;
  bool found = false;
  switch (TakeFileStatus()) {
    case DosFileNotFound:
      break;
    case DosAccessDenied:
      // A complete fill file is read-only: its refusal to open for writing
      // is what shows that it is there.
      found = true;
      break;
    default:
      FailFlag = true;
      break;
  }
  // A file of the name that did open (one without its attributes) is of no
  // further use; closing it at once keeps the drive free for the next call.
  if (FillFile.open) {
    CloseRecordFile(FillFile);
    TakeFileStatus();
  }
  return found;
}

void WriteProtectionFill() {
  std::array<std::uint8_t, 51200> FillBuffer;
  FillBuffer.fill(FillByte);
  FailFlag = false;

  NameFile(FillFile, FillFilePath());
  CreateRecordFile(FillFile, FillRecordSize);
  if (TakeFileStatus() != 0) {
    WaitMessage(15, 4, Cp437("Fehler beim Diskettenzugriff !"));
    FailFlag = true;
    return;
  }

  std::uint16_t ChunkUnits = FirstChunkUnits;
  std::uint16_t WrittenUnits = 0;
  for (;;) {
    // Halve the chunk until it fits below the disk's end; at 0 the only
    // write left is the empty one that ends the loop.
    while (ChunkUnits != 0 && static_cast<std::uint16_t>(UsedUnits + ChunkUnits) > TotalUnits)
      ChunkUnits = static_cast<std::uint16_t>(ChunkUnits / 2);

    const auto firstUnit = static_cast<std::uint16_t>(UsedUnits + 1);
    DrawUnits(firstUnit, ChunkUnits, CellWriting);
    WriteRecords(FillFile, FillBuffer.data(), ChunkUnits, WrittenUnits);
    StopOnFileError();
    DrawUnits(firstUnit, ChunkUnits, CellWritten);
    // The chunk asked for, not what was written: a disk with less room than
    // its counts said simply reports 0 at the next write.
    UsedUnits = static_cast<std::uint16_t>(UsedUnits + ChunkUnits);

    if (KeyWaiting()) {
      CloseRecordFile(FillFile);
      StopOnFileError();
      EraseRecordFile(FillFile);
      StopOnFileError();
      DrawDiskMap();
      // The message box throws away the key that stopped the writing.
      WaitMessage(15, 5, Cp437("Vorgang abgebrochen !"));
      FailFlag = true;
      return;
    }
    if (WrittenUnits == 0) break;
  }

  CloseRecordFile(FillFile);
  StopOnFileError();
  ChangeAttributes(FillFile, FillAttributes);
  if (DosStatus != 0) {
    // Without its attributes the file is no protection and no probe would
    // know it again: the user must not be told the disk is protected.
    WaitMessage(15, 4, Cp437("Fehler beim Diskettenzugriff !"));
    FailFlag = true;
  }
}

void RemoveProtectionFill() {
  NameFile(FillFile, FillFilePath());
  FailFlag = false;
  // DOS refuses to delete a read-only file; the outcome shows in the erase.
  ChangeAttributes(FillFile, 0);
  EraseRecordFile(FillFile);
  if (TakeFileStatus() != 0) {
    FailFlag = true;
    return;
  }
  DrawDiskMap();
}
