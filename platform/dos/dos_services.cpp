// The DOS disk and file services over the FAT driver of platform/disk: each
// call mounts the medium as it is now (a disk may have been swapped since
// the last call), does its work, makes what it wrote reach the medium, and
// gives the medium back, unless a file on it stays open or an operation
// holds the drive (HoldDrive: then the medium is opened and read once for
// the operation, and each call that writes looks at it again first).
#include "platform/dos/dos_services.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/disk/dos_names.h"
#include "platform/disk/drives.h"
#include "platform/disk/fat_directory.h"
#include "platform/disk/fat_file.h"
#include "platform/disk/file_handles.h"
#include "platform/disk/little_endian.h"
#include "platform/pc/host.h"

// Per thread (thread_local): a run over many images side by side (--jobs)
// gives each thread a machine and a system of its own.
thread_local std::uint16_t FileStatus = 0;
thread_local std::uint16_t DosStatus = 0;
thread_local std::uint8_t OpenAccessMode = 2;

namespace {

constexpr int LongestFileName = 79;

// The host's reason for the failure in FileStatus.
thread_local std::string FileStatusText;

// A failed RecordFile operation leaves its code, with the host's reason
// for it when the medium noted one in this call; a success leaves the last
// one.
void NoteFileResult(DosCode result) {
  std::string reason = TakeMediumFailure();
  if (result == DosOk) return;
  FileStatus = result;
  FileStatusText = std::move(reason);
}

// What a call does to the medium: only reads it; writes a file's data
// alone, its FAT and entry left in memory for the file's close (a failure
// leaves the metadata on the medium as the driver knows it); writes to it
// and leaves the flush to the barriers of the file it opened and to that
// file's close; or writes to it and makes what it wrote reach the medium
// before the outcome is given.
enum class Writes : std::uint8_t { Nothing, FileData, LeavingTheFlush, AndFlushes };

// Runs work on the mounted volume of the drive. plan narrows the look at a
// drive that stayed mounted.
template <typename Work>
DosCode OnDrive(std::uint8_t drive, Writes writes, Work work, const LookPlanner& plan = nullptr) {
  const DiskWait wait;
  TakeMediumFailure();  // what an earlier call left is not this call's reason
  FatVolume* volume = nullptr;
  const DriveUse use = writes == Writes::Nothing    ? DriveUse::Reading
                       : writes == Writes::FileData ? DriveUse::WritingData
                                                    : DriveUse::Writing;
  DosCode result = AttachVolume(drive, volume, use, plan);
  if (result == DosOk) {
    result = work(*volume);
    if (writes == Writes::AndFlushes) {
      const DosCode flushed = DeviceFlush(*volume->device);
      if (result == DosOk) result = flushed;
    }
  }
  DetachVolume(drive, use != DriveUse::Writing || result == DosOk);
  return result;
}

// Writes back what an open file left in memory (its FAT chain and entry,
// its date and time after a change; fat_file.h gives the order). The FAT
// is flushed before the entry goes out; the entry itself is flushed here
// only where the drive is not held: inside a hold, what follows a close
// (the fill's read-only attributes, which say that it is finished, or the
// erase of the partial file) writes the same entry's sector and then
// flushes, and the hold's end flushes whatever is left. A power cut in
// between leaves that sector as it was, with the size, or with the
// attributes: each version over a FAT that is on the medium.
DosCode CommitHandle(FatVolume& volume, FileHandle& handle, bool flush) {
  if (handle.detached) return DosOk;
  if (handle.modified) {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    DosDateTimeNow(date, time);
    std::uint8_t* entry = RootEntry(volume, handle.entryIndex);
    Store16(entry + EntryTime, time);
    Store16(entry + EntryDate, date);
    entry[EntryAttributes] |= AttrArchive;
    MarkRootEntryDirty(volume, handle.entryIndex);
  }
  const DosCode result = WriteBehindChanges(volume, flush);
  return result != DosOk || !flush ? result : DeviceFlush(*volume.device);
}

// Releases a handle whose disk left the drive, with the reason it was lost
// for (DosInvalidHandle for a number that is no handle at all).
DosCode CloseLostHandle(std::uint16_t number) {
  const DosCode reason = LostHandleReason(number);
  FreeHandle(number);
  return reason != DosOk ? reason : DosInvalidHandle;
}

// Commits and releases an open handle; the handle is gone whatever the
// outcome, as under DOS.
DosCode CloseHandle(std::uint16_t number) {
  FileHandle* handle = FindHandle(number);
  if (!handle) return CloseLostHandle(number);
  const std::uint8_t drive = handle->drive;
  const DiskWait wait;
  TakeMediumFailure();
  FatVolume* volume = nullptr;
  // The commit reads and compares every sector it writes before the first
  // goes out: the look needs only to know the disk, by the entry's sector.
  const std::uint32_t entryIndex = handle->entryIndex;
  const LookPlanner plan = [entryIndex](const FatVolume& mounted, MediumLook& look) {
    look.whole = false;
    look.readsFat = false;
    look.rootSector = entryIndex * 32 / mounted.geometry.bytesPerSector;
  };
  DosCode result = AttachVolume(drive, volume, DriveUse::Writing, plan);
  // A changed disk took the handle with it; nothing of it may reach the new
  // one. When the drive could not be had at all (the disk taken out, a read
  // fault), that is the failure to report.
  handle = FindHandle(number);
  if (!handle) {
    DetachVolume(drive, result == DosOk);
    const DosCode lost = CloseLostHandle(number);
    return result != DosOk ? result : lost;
  }
  if (result == DosOk) result = CommitHandle(*volume, *handle, !VolumeHeld(drive));
  FreeHandle(number);
  UnpinVolume(drive);
  DetachVolume(drive, result == DosOk);
  return result;
}

// Runs work on the volume that the RecordFile's name points into, with the
// drive and the name in directory form. look narrows the look at a drive
// that stayed mounted (NameLook).
enum class NameLook : std::uint8_t {
  Whole,
  // The root sector of the name's entry alone, for a call that reads and
  // compares every sector it writes right before: another disk in the
  // drive shows there, since only this disk holds the entry.
  EntrySector,
  // That root sector (or the free slot's a new entry takes) and the FAT
  // sectors from the first free cluster on, for a create: the file's data
  // goes into the clusters that the FAT calls free, and on a block device
  // the chunks go out without a look of their own.
  EntryAndFreeClusters,
};

// The look of a call on the named file's entry, given the volume in memory.
void PlanNameLook(const FatVolume& volume, const std::uint8_t* name, NameLook kind,
                  MediumLook& look) {
  std::uint32_t index = 0;
  const bool found = FindNamedEntry(volume, name, index);
  if (!found && !(kind == NameLook::EntryAndFreeClusters && FindFreeSlot(volume, index)))
    return;  // the whole look
  look.whole = false;
  look.rootSector = index * 32 / volume.geometry.bytesPerSector;
  if (kind == NameLook::EntrySector) {
    look.readsFat = false;
    return;
  }
  const std::uint32_t from = std::min(volume.freeHint, LastCluster(volume));
  look.firstFatSector = FatSectorOf(volume, from);
  look.lastFatSector = LastFatSectorOf(volume, LastCluster(volume));
}

template <typename Work>
DosCode OnNamedFile(const RecordFile& file, Writes writes, Work work,
                    NameLook look = NameLook::Whole) {
  std::uint8_t drive = 0;
  std::uint8_t name[DirNameBytes];
  const DosCode parsed = ParseDosPath(file.name, false, drive, name);
  if (parsed != DosOk) return parsed;
  LookPlanner plan;
  if (look != NameLook::Whole)
    plan = [&name, look](const FatVolume& volume, MediumLook& planned) {
      PlanNameLook(volume, name, look, planned);
    };
  return OnDrive(drive, writes, [&](FatVolume& volume) { return work(volume, drive, name); }, plan);
}

// The same for a file that must exist: work gets its root entry's index.
template <typename Work>
DosCode OnExistingFile(const RecordFile& file, Writes writes, Work work,
                       NameLook look = NameLook::Whole) {
  return OnNamedFile(
      file, writes,
      [&](FatVolume& volume, std::uint8_t drive, const std::uint8_t* name) {
        std::uint32_t index = 0;
        if (!FindNamedEntry(volume, name, index)) return DosFileNotFound;
        return work(volume, drive, index);
      },
      look);
}

// The attributes a change gives the entry: the label and directory bits
// are not a program's to change (DosAccessDenied).
DosCode WantedAttributes(const std::uint8_t* entry, std::uint8_t attributes,
                         std::uint8_t& wanted) {
  if (attributes & (AttrVolumeLabel | AttrDirectory)) return DosAccessDenied;
  const std::uint8_t old = entry[EntryAttributes];
  wanted = static_cast<std::uint8_t>((old & (AttrVolumeLabel | AttrDirectory)) |
                                     (attributes & (AttrReadOnly | AttrHidden | AttrSystem | AttrArchive)));
  return DosOk;
}

// Inside a hold, a change that only takes attributes away is held in
// memory: its sector goes out with the operation's next change of the
// volume (a deletion writes it with the deleted entry, in one sector write),
// or at the hold's end. Until then the disk keeps the attributes it had,
// the safer of the two: a read-only file stays one. A call that fails drops
// it with the volume in memory (the drive is read afresh), and a disk found
// changed never gets it. handled is false for a change that must be written
// now.
DosCode HoldAttributeChange(RecordFile& file, std::uint8_t attributes, bool& handled) {
  handled = false;
  return OnExistingFile(file, Writes::Nothing, [&](FatVolume& volume, std::uint8_t, std::uint32_t index) {
    std::uint8_t* entry = RootEntry(volume, index);
    std::uint8_t wanted = 0;
    const DosCode allowed = WantedAttributes(entry, attributes, wanted);
    const std::uint8_t old = entry[EntryAttributes];
    if (allowed != DosOk || wanted == old) {
      handled = true;
      return allowed;
    }
    if ((wanted & ~old) != 0) return DosOk;  // it sets attributes: written now
    handled = true;
    if (volume.device->writeProtected) return DosWriteProtected;
    entry[EntryAttributes] = wanted;
    MarkRootEntryDirty(volume, index);
    return DosOk;
  });
}

// Opens a handle on the entry for the RecordFile.
DosCode OpenHandle(RecordFile& file, std::uint8_t drive, std::uint32_t index,
                   std::uint8_t accessMode, std::uint16_t recordSize) {
  const std::uint16_t number = AllocateHandle();
  if (number == 0) return DosTooManyOpenFiles;
  FileHandle* handle = FindHandle(number);
  handle->drive = drive;
  handle->entryIndex = index;
  handle->accessMode = accessMode;
  PinVolume(drive);
  file.open = true;
  file.handle = number;
  file.recordSize = recordSize;
  return DosOk;
}

bool HandleFree() {
  const std::uint16_t number = AllocateHandle();
  if (number == 0) return false;
  FreeHandle(number);
  return true;
}

// A new entry in the first free or deleted slot of the root directory.
DosCode CreateEntry(FatVolume& volume, const std::uint8_t name[DirNameBytes],
                    std::uint32_t& index) {
  if (!FindFreeSlot(volume, index)) return DosAccessDenied;  // the root is full
  if (volume.device->writeProtected) return DosWriteProtected;
  const DosCode pending = WriteBehindChanges(volume);
  if (pending != DosOk) return pending;
  // A file is created to be written: on a volume where that would hand out
  // a cluster that another entry holds, nothing is written at all.
  const DosCode room = CheckRoomToGrow(volume, index, true);
  if (room != DosOk) return room;
  // Only the slot taken is written. A never-used slot need not be the last
  // one in use: fsck.fat and other systems read on past it, and an entry
  // behind it made never-used too would vanish with its clusters lost.
  std::uint8_t* entry = RootEntry(volume, index);
  std::uint8_t before[32];
  std::memcpy(before, entry, 32);

  std::uint16_t date = 0;
  std::uint16_t time = 0;
  DosDateTimeNow(date, time);
  std::memset(entry, 0, 32);
  std::memcpy(entry, name, DirNameBytes);
  entry[EntryAttributes] = AttrArchive;
  Store16(entry + EntryTime, time);
  Store16(entry + EntryDate, date);
  MarkRootEntryDirty(volume, index);
  const DosCode result = WriteDirtyRoot(volume);
  if (result != DosOk) std::memcpy(entry, before, 32);
  return result;
}

}  // namespace

std::int32_t DriveCapacity(std::uint8_t drive) {
  std::int32_t bytes = -1;
  OnDrive(drive, Writes::Nothing, [&](FatVolume& volume) {
    bytes = static_cast<std::int32_t>(volume.geometry.clusterBytes * volume.geometry.clusterCount);
    return DosOk;
  });
  TakeMediumFailure();  // only the file operations hand a reason on
  return bytes;
}

std::int32_t DriveFreeSpace(std::uint8_t drive) {
  std::int32_t bytes = -1;
  OnDrive(drive, Writes::Nothing, [&](FatVolume& volume) {
    bytes = static_cast<std::int32_t>(volume.geometry.clusterBytes * volume.freeClusters);
    return DosOk;
  });
  TakeMediumFailure();
  return bytes;
}

void FindEntry(ScreenText path, std::uint8_t mask, DirEntry& entry) {
  std::uint8_t drive = 0;
  std::uint8_t pattern[DirNameBytes];
  DosCode result = ParseDosPath(path, true, drive, pattern);
  if (result == DosOk) {
    result = OnDrive(drive, Writes::Nothing, [&](FatVolume& volume) {
      std::uint32_t index = 0;
      if (!SearchRoot(volume, pattern, mask, 0, index)) return DosNoMoreFiles;
      const std::uint8_t* found = RootEntry(volume, index);
      entry.attributes = found[EntryAttributes];
      entry.time = Load16(found + EntryTime);
      entry.date = Load16(found + EntryDate);
      entry.size = Load32(found + EntrySize);
      FormatDirName(found, entry.name);
      return DosOk;
    });
  }
  DosStatus = result;
  TakeMediumFailure();
}

void ChangeAttributes(RecordFile& file, std::uint8_t attributes) {
  std::uint8_t drive = 0;
  std::uint8_t name[DirNameBytes];
  if (ParseDosPath(file.name, false, drive, name) == DosOk && VolumeHeld(drive)) {
    bool handled = false;
    const DosCode held = HoldAttributeChange(file, attributes, handled);
    if (handled || held != DosOk) {
      DosStatus = held;
      TakeMediumFailure();
      return;
    }
  }
  DosStatus = OnExistingFile(
      file, Writes::AndFlushes, [&](FatVolume& volume, std::uint8_t, std::uint32_t index) {
        std::uint8_t* entry = RootEntry(volume, index);
        std::uint8_t wanted = 0;
        const DosCode allowed = WantedAttributes(entry, attributes, wanted);
        if (allowed != DosOk) return allowed;
        const std::uint8_t old = entry[EntryAttributes];
        if (wanted == old) return DosOk;
        if (volume.device->writeProtected) return DosWriteProtected;
        const DosCode pending = WriteBehindChanges(volume);
        if (pending != DosOk) return pending;
        entry[EntryAttributes] = wanted;
        const DosCode written = WriteRootEntry(volume, index);
        if (written != DosOk) entry[EntryAttributes] = old;
        return written;
      },
      // The one sector it writes is read and compared right before.
      NameLook::EntrySector);
  TakeMediumFailure();
}

void NameFile(RecordFile& file, ScreenText name) {
  if (name.length > LongestFileName) name.length = LongestFileName;
  file.name = name;
  file.open = false;
}

void OpenRecordFile(RecordFile& file, std::uint16_t recordSize) {
  if (file.open) CloseRecordFile(file);
  NoteFileResult(OnExistingFile(
      file, Writes::Nothing, [&](FatVolume& volume, std::uint8_t drive, std::uint32_t index) {
        const std::uint8_t attributes = RootEntry(volume, index)[EntryAttributes];
        if (attributes & AttrDirectory) return DosAccessDenied;
        const std::uint8_t mode = OpenAccessMode & 0x07;
        if (mode > 2) return DosInvalidAccessCode;
        if (mode != 0 && (attributes & AttrReadOnly)) return DosAccessDenied;
        return OpenHandle(file, drive, index, mode, recordSize);
      }));
}

void CreateRecordFile(RecordFile& file, std::uint16_t recordSize) {
  if (file.open) CloseRecordFile(file);
  // The new (or emptied) entry needs no flush of its own: nothing before it
  // relies on it, and the file it opens is written and closed through the
  // same drive, whose close flushes it with the file's data before the FAT
  // and the entry that name its clusters go out. A power cut before that
  // leaves the entry as it was, or an empty file.
  NoteFileResult(OnNamedFile(
      file, Writes::LeavingTheFlush,
      [&](FatVolume& volume, std::uint8_t drive, const std::uint8_t* name) {
        // Nothing is written unless the file can then be opened.
        if (!HandleFree()) return DosTooManyOpenFiles;
        std::uint32_t index = 0;
        DosCode made;
        if (FindNamedEntry(volume, name, index)) {
          const std::uint8_t attributes = RootEntry(volume, index)[EntryAttributes];
          if (attributes & (AttrDirectory | AttrReadOnly)) return DosAccessDenied;
          if (volume.device->writeProtected) return DosWriteProtected;
          made = CheckRoomToGrow(volume, index, false);
          if (made != DosOk) return made;
          std::uint16_t date = 0;
          std::uint16_t time = 0;
          DosDateTimeNow(date, time);
          made = TruncateFile(volume, index, AttrArchive, date, time);
          // Another handle on the emptied file must not write into clusters
          // that are free now.
          if (made == DosOk) DetachHandlesOnEntry(drive, index, 0);
        } else {
          made = CreateEntry(volume, name, index);
        }
        if (made != DosOk) return made;
        return OpenHandle(file, drive, index, 2, recordSize);
      },
      NameLook::EntryAndFreeClusters));
}

void WriteRecords(RecordFile& file, const void* buffer, std::uint16_t count,
                  std::uint16_t& written) {
  written = 0;
  if (!file.open) {
    NoteFileResult(DosFileNotOpen);
    return;
  }
  FileHandle* handle = FindHandle(file.handle);
  if (!handle || handle->detached) {
    NoteFileResult(DosInvalidHandle);
    return;
  }
  if (count == 0 || file.recordSize == 0) return;
  if (handle->accessMode == 0) {
    NoteFileResult(DosAccessDenied);
    return;
  }
  const std::uint32_t bytes = static_cast<std::uint32_t>(count) * file.recordSize;
  std::uint32_t done = 0;
  // The look before the write goes only as far as the write relies on.
  const std::uint16_t number = file.handle;
  const LookPlanner plan = [number, bytes](const FatVolume& volume, MediumLook& look) {
    if (const FileHandle* open = FindHandle(number))
      look = WriteLook(volume, open->entryIndex, open->position, bytes);
  };
  const DosCode result = OnDrive(
      handle->drive, Writes::FileData,
      [&](FatVolume& volume) {
        // Mounting again may find the disk changed and the handle gone with it.
        handle = FindHandle(file.handle);
        if (!handle) return DosInvalidHandle;
        return WriteFileData(volume, handle->entryIndex, handle->position,
                             static_cast<const std::uint8_t*>(buffer), bytes, done);
      },
      plan);
  if (result != DosOk) {
    NoteFileResult(result);
    return;
  }
  handle->position += done;
  if (done != 0) handle->modified = true;
  written = static_cast<std::uint16_t>(done / file.recordSize);
}

void CloseRecordFile(RecordFile& file) {
  if (!file.open) {
    NoteFileResult(DosFileNotOpen);
    return;
  }
  file.open = false;
  NoteFileResult(CloseHandle(file.handle));
}

void EraseRecordFile(RecordFile& file) {
  NoteFileResult(OnExistingFile(
      file, Writes::AndFlushes, [&](FatVolume& volume, std::uint8_t drive, std::uint32_t index) {
        const std::uint8_t attributes = RootEntry(volume, index)[EntryAttributes];
        if (attributes & (AttrDirectory | AttrReadOnly)) return DosAccessDenied;
        const DosCode deleted = DeleteFile(volume, index);
        if (deleted == DosOk) DetachHandlesOnEntry(drive, index, 0);
        return deleted;
      },
      // The deletion reads and compares every sector it writes first.
      NameLook::EntrySector));
}

std::uint16_t TakeFileStatus() {
  const std::uint16_t status = FileStatus;
  FileStatus = 0;
  FileStatusText.clear();
  return status;
}

std::string FileStatusReason() { return FileStatusText; }

void CloseAllDosFiles() {
  for (std::uint16_t number = FirstFileHandle; number < FirstFileHandle + FileHandleCount;
       ++number)
    if (HandleAllocated(number)) CloseHandle(number);
}

std::uint16_t HoldDrive(std::uint8_t drive) {
  const DiskWait wait;
  TakeMediumFailure();
  const DosCode result = HoldVolume(drive);
  TakeMediumFailure();  // the calls that fail on it hand their own reason on
  return result;
}

std::uint16_t ReleaseDrive(std::uint8_t drive) {
  const DiskWait wait;
  TakeMediumFailure();
  const DosCode result = ReleaseVolume(drive);
  TakeMediumFailure();
  return result;
}

void ResetDosServices() {
  ResetDrives();
  FileStatus = 0;
  FileStatusText.clear();
  TakeMediumFailure();
  DosStatus = 0;
}
