#include "platform/disk/drives.h"

#include "platform/disk/fat_file.h"
#include "platform/disk/fat_layout_check.h"
#include "platform/disk/file_handles.h"
#include "platform/disk/host_media.h"

namespace {

struct DriveSlot {
  MediumOpener opener;  // none: a drive without a disk
  BlockDevice device;
  FatVolume volume;
  // The volume of the latest mount that succeeded: the next mount takes
  // its parse over if the medium still holds its bytes.
  FatVolume kept;
  bool mounted = false;
  // The mount compared its FAT copies (a mount that takes copies that may
  // differ leaves that to the first call that needs them alike).
  bool copiesCompared = false;
  unsigned pins = 0;   // open handles on the drive
  unsigned holds = 0;  // HoldVolume without its ReleaseVolume yet
  // Inside a hold: the volume in memory is the medium as the hold last
  // read or wrote it.
  bool seenInHold = false;
  bool changedUnderWrittenFile = false;  // DiskChangedUnderAWrittenFile
};

// Per thread (thread_local): a run over many images side by side (--jobs)
// gives each thread a machine and a system of its own.
thread_local DriveSlot Drives[2];

// What the mount's own checks leave to the layout check: a FAT size one
// too large on a volume with one FAT; and which of its checks of the FAT's
// place a refused volume failed, in words. The volume in memory holds what
// the mount read, refused or not.
DosCode CheckMountedLayout(DosCode mounted, const FatVolume& volume) {
  if (mounted == DosUnknownMedium) {
    RefusalNote refusal = LatestRefusal();
    if (refusal.kind == MediumRefusal::DamagedFat && refusal.detail.empty() &&
        !volume.fat.empty() && !volume.root.empty()) {
      refusal.detail = DamagedFatDetail(volume);
      NoteRefusal(refusal);
    }
    return mounted;
  }
  if (mounted != DosOk) return mounted;
  RefusalNote refusal;
  const DosCode checked = CheckFatLayout(volume, refusal);
  if (checked != DosOk) NoteRefusal(refusal);
  return checked;
}

DriveSlot* Slot(std::uint8_t drive) {
  if (drive < 1 || drive > 2) return nullptr;
  return &Drives[drive - 1];
}

// Forgets the volume in memory, keeping its parse for the next mount.
void ForgetVolume(DriveSlot& slot) {
  if (slot.mounted) {
    slot.kept = std::move(slot.volume);
    slot.kept.device = nullptr;
  }
  slot.volume = FatVolume{};
  slot.mounted = false;
  slot.seenInHold = false;
}

// Closes the medium without writing; what the handles on it meant is lost.
void Unmount(DriveSlot& slot) {
  CloseDevice(slot.device);
  ForgetVolume(slot);
  slot.pins = 0;
}

void ForgetDrive(std::uint8_t drive) {
  ForgetHandles(drive);
  Unmount(*Slot(drive));
  Slot(drive)->kept = FatVolume{};
}

}  // namespace

void AssignDrive(std::uint8_t drive, std::string path) {
  AssignDriveMedium(drive, [path = std::move(path)](std::unique_ptr<Medium>& medium) {
    return OpenPathMedium(path, medium);
  });
}

void AssignDriveMedium(std::uint8_t drive, MediumOpener opener) {
  DriveSlot* slot = Slot(drive);
  if (!slot) return;
  ForgetDrive(drive);
  slot->opener = std::move(opener);
  slot->changedUnderWrittenFile = false;
}

void ResetDrives() {
  ForgetHandles(0);
  for (std::uint8_t drive = 1; drive <= 2; ++drive) {
    Unmount(*Slot(drive));
    *Slot(drive) = DriveSlot{};
  }
}

DosCode AttachVolume(std::uint8_t drive, FatVolume*& volume, DriveUse use, const LookPlanner& plan,
                     bool copiesMayDiffer) {
  volume = nullptr;
  DriveSlot* slot = Slot(drive);
  if (!slot) return DosInvalidDrive;
  const bool held = slot->holds > 0;
  // A drive stays mounted while a file on it is open, and the user may have
  // changed the disk all the same (a file left open across passes of the
  // main loop, a tool that takes no lock). Writing from the old disk's FAT
  // and directory onto the new one would wreck it: the old handles go, and
  // the new disk is mounted as it is. Inside a hold, what only reads takes
  // the medium as the hold has seen it: the answer is the one it would have
  // had a moment earlier, and whatever writes looks again first.
  bool changed = false;
  if (slot->mounted && !(held && slot->seenInHold && use == DriveUse::Reading)) {
    // On a block device the host's driver refuses the data of a swapped
    // disk: no seek back to the FAT for every chunk.
    const bool lookAtDisk = !(use == DriveUse::WritingData && slot->device.guardedByKernel);
    bool same = DeviceStillInDrive(slot->device);
    if (same && lookAtDisk) {
      MediumLook look;
      if (plan) plan(slot->volume, look);
      // A medium that cannot be read now tells nothing about which disk it
      // is: the failure is the answer, and the mount and its handles stay
      // for the next look (nothing is written meanwhile).
      const DosCode looked = MediumStillMatches(slot->volume, look, same);
      if (looked != DosOk) return looked;
    }
    if (!same) {
      changed = true;
      if (HandlesWroteOnDrive(drive)) slot->changedUnderWrittenFile = true;
      Unmount(*slot);
    }
  }
  DosCode result = DosOk;
  if (!slot->mounted) {
    ForgetRefusal();
    // A held medium stays open between mounts: only a changed disk closed it.
    if (!slot->device.medium) result = OpenDevice(slot->opener, slot->device);
    if (result == DosOk) {
      result = MountVolume(slot->device, slot->volume, slot->kept, copiesMayDiffer);
      result = CheckMountedLayout(result, slot->volume);
      if (result == DosOk) {
        slot->mounted = true;
        slot->copiesCompared = !copiesMayDiffer;
      } else if (held) {
        ForgetVolume(*slot);
      } else {
        Unmount(*slot);
      }
    }
  } else if (!copiesMayDiffer && !slot->copiesCompared) {
    // What a fresh mount would have refused is refused the same.
    result = CheckFatCopiesAlike(slot->volume);
    if (result == DosOk) {
      slot->copiesCompared = true;
    } else {
      NoteRefusal({MediumRefusal::DamagedFat});
    }
  }
  // The handles on the old disk stand for files that are not in the drive:
  // their close tells why, the disk gone (or unreadable), or, with another
  // disk in the drive, a handle that disk never had.
  if (changed) LoseHandles(drive, result == DosOk ? DosInvalidHandle : result);
  if (result != DosOk) return result;
  slot->seenInHold = held;
  volume = &slot->volume;
  return DosOk;
}

void DetachVolume(std::uint8_t drive, bool wroteAsKnown) {
  DriveSlot* slot = Slot(drive);
  if (!slot || slot->pins > 0) return;
  if (slot->holds == 0) {
    if (slot->mounted) Unmount(*slot);
  } else if (!wroteAsKnown) {
    ForgetVolume(*slot);
  }
}

DosCode HoldVolume(std::uint8_t drive) {
  DriveSlot* slot = Slot(drive);
  if (!slot) return DosInvalidDrive;
  if (slot->holds == 0) {
    if (!slot->device.medium) {
      ForgetRefusal();
      const DosCode opened = OpenDevice(slot->opener, slot->device);
      if (opened != DosOk) return opened;
    }
    slot->seenInHold = false;
  }
  ++slot->holds;
  return DosOk;
}

DosCode ReleaseVolume(std::uint8_t drive) {
  DriveSlot* slot = Slot(drive);
  if (!slot || slot->holds == 0) return DosOk;
  if (--slot->holds > 0) return DosOk;
  slot->seenInHold = false;
  // What the hold left in memory (an attribute change held for a change
  // that did not come) goes out now, compared first as every write back
  // is; a disk that is no longer in the drive does not get it. An open
  // file's close writes it with the file's own.
  DosCode written = DosOk;
  if (slot->pins == 0 && slot->mounted && MetadataPending(slot->volume) &&
      DeviceStillInDrive(slot->device))
    written = WriteBehindChanges(slot->volume);
  DosCode flushed = slot->device.medium ? DeviceFlush(slot->device) : DosOk;
  if (written != DosOk) flushed = written;
  if (slot->pins == 0) Unmount(*slot);
  return flushed;
}

bool DiskChangedUnderAWrittenFile(std::uint8_t drive) {
  const DriveSlot* slot = Slot(drive);
  return slot && slot->changedUnderWrittenFile;
}

bool VolumeHeld(std::uint8_t drive) {
  const DriveSlot* slot = Slot(drive);
  return slot && slot->holds > 0;
}

void PinVolume(std::uint8_t drive) {
  if (DriveSlot* slot = Slot(drive)) ++slot->pins;
}

void UnpinVolume(std::uint8_t drive) {
  DriveSlot* slot = Slot(drive);
  if (slot && slot->pins > 0) --slot->pins;
}
