// The drive table: what medium stands in drive A: and B:, and its mounting
// for the length of one operation (or, while a file on it is open, until
// the last such file is closed).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/dos_codes.h"
#include "platform/disk/disk_io.h"
#include "platform/disk/fat_volume.h"

// Puts the image file or block device at path in the drive (1 A:, 2 B:);
// an empty path, or one that does not exist, is a drive without a disk.
void AssignDrive(std::uint8_t drive, std::string path);
// Puts any other medium in the drive: opener opens it afresh for every
// mount (tests and the fuzzer put media of their own in this way).
void AssignDriveMedium(std::uint8_t drive, MediumOpener opener);
// Forgets every drive, mount and open handle without writing anything: a
// fresh start between runs in one process.
void ResetDrives();

// Narrows the look at a drive that stayed mounted (a file on it is open)
// to what the coming operation relies on, given the volume in memory.
using LookPlanner = std::function<void(const FatVolume& volume, MediumLook& look)>;

// For the DOS services: the mounted volume of the drive. A fresh mount reads
// the medium as it is now; a drive that stayed mounted is looked at first
// (wholly, or as far as plan narrows the look), and a disk found changed or
// gone takes the handles on it with it (LoseHandles) before the drive is
// mounted afresh. copiesMayDiffer is MountVolume's, for a fresh mount.
DosCode AttachVolume(std::uint8_t drive, FatVolume*& volume, const LookPlanner& plan = nullptr,
                     bool copiesMayDiffer = false);
// Ends one operation's use of the drive; the medium is closed (and its lock
// given back) unless a file on it is still open.
void DetachVolume(std::uint8_t drive);
// An open file keeps the drive mounted until UnpinVolume.
void PinVolume(std::uint8_t drive);
void UnpinVolume(std::uint8_t drive);
