#include "platform/disk/drives.h"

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
  unsigned pins = 0;  // open handles on the drive
};

DriveSlot Drives[2];

DriveSlot* Slot(std::uint8_t drive) {
  if (drive < 1 || drive > 2) return nullptr;
  return &Drives[drive - 1];
}

// Closes the medium without writing; what the handles on it meant is lost.
void Unmount(DriveSlot& slot) {
  CloseDevice(slot.device);
  if (slot.mounted) {
    slot.kept = std::move(slot.volume);
    slot.kept.device = nullptr;
  }
  slot.volume = FatVolume{};
  slot.mounted = false;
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
}

void ResetDrives() {
  ForgetHandles(0);
  for (std::uint8_t drive = 1; drive <= 2; ++drive) {
    Unmount(*Slot(drive));
    *Slot(drive) = DriveSlot{};
  }
}

DosCode AttachVolume(std::uint8_t drive, FatVolume*& volume, const LookPlanner& plan,
                     bool copiesMayDiffer) {
  volume = nullptr;
  DriveSlot* slot = Slot(drive);
  if (!slot) return DosInvalidDrive;
  // A drive stays mounted while a file on it is open, and the user may have
  // changed the disk all the same (a file left open across passes of the
  // main loop, a tool that takes no lock). Writing from the old disk's FAT
  // and directory onto the new one would wreck it: the old handles go, and
  // the new disk is mounted as it is.
  bool changed = false;
  if (slot->mounted) {
    bool same = DeviceStillInDrive(slot->device);
    if (same) {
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
      Unmount(*slot);
    }
  }
  DosCode result = DosOk;
  if (!slot->mounted) {
    ForgetRefusal();
    result = OpenDevice(slot->opener, slot->device);
    if (result == DosOk) {
      result = MountVolume(slot->device, slot->volume, slot->kept, copiesMayDiffer);
      if (result == DosOk)
        slot->mounted = true;
      else
        Unmount(*slot);
    }
  }
  // The handles on the old disk stand for files that are not in the drive:
  // their close tells why, the disk gone (or unreadable), or, with another
  // disk in the drive, a handle that disk never had.
  if (changed) LoseHandles(drive, result == DosOk ? DosInvalidHandle : result);
  if (result != DosOk) return result;
  volume = &slot->volume;
  return DosOk;
}

void DetachVolume(std::uint8_t drive) {
  DriveSlot* slot = Slot(drive);
  if (slot && slot->mounted && slot->pins == 0) Unmount(*slot);
}

void PinVolume(std::uint8_t drive) {
  if (DriveSlot* slot = Slot(drive)) ++slot->pins;
}

void UnpinVolume(std::uint8_t drive) {
  DriveSlot* slot = Slot(drive);
  if (slot && slot->pins > 0) --slot->pins;
}
