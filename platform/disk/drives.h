// The drive table: what medium stands in drive A: and B:, and its mounting
// for the length of one call (while a file on it is open, until the last
// such file is closed; while the drive is held, until the hold ends).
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

// What a call does with the volume: only read it; write a file's data alone
// into clusters the volume in memory has given the file (its FAT and entry
// stay in memory); or write to it.
enum class DriveUse : std::uint8_t { Reading, WritingData, Writing };

// For the DOS services: the mounted volume of the drive. A fresh mount reads
// the medium as it is now; a drive that stayed mounted is looked at first
// (wholly, or as far as plan narrows the look), and a disk found changed or
// gone takes the handles on it with it (LoseHandles) before the drive is
// mounted afresh. Inside a hold, a call that only reads is answered from the
// volume as the hold last read or wrote it, without a look: within one
// operation the medium is read once, and only what writes relies on the
// medium as it is now. A write of file data alone on a medium whose host
// driver refuses every transfer once its disk was changed (a block device)
// asks only whether the same medium is in the drive, without reading it:
// the look before the metadata goes out reads it. copiesMayDiffer is MountVolume's: a volume mounted
// with it has its copies compared when a call that needs them alike comes.
DosCode AttachVolume(std::uint8_t drive, FatVolume*& volume, DriveUse use,
                     const LookPlanner& plan = nullptr, bool copiesMayDiffer = false);
// Ends one call's use of the drive; the medium is closed (and its lock
// given back) unless a file on it is still open or the drive is held.
// wroteAsKnown false: a write of the call failed, and what reached the
// medium is not known; a held drive then reads the medium afresh at its
// next call, as an unheld one would.
void DetachVolume(std::uint8_t drive, bool wroteAsKnown = true);

// Whether a look found another disk (or image) in the drive while a file
// written on the one before was open since the drive was assigned: what
// that file's writes left is on the disk the drive held before, which no
// longer stands in it.
bool DiskChangedUnderAWrittenFile(std::uint8_t drive);

// Holds the drive's medium open, locked and mounted from now until the
// matching ReleaseVolume: one operation (a menu's operation, one image of the
// command line) opens and locks it once and reads its metadata once. The
// first call in the hold looks at a mount made before it. Holds nest. A
// medium that cannot be opened is no hold (its code is the answer), and the
// calls then open it themselves, as without one.
DosCode HoldVolume(std::uint8_t drive);
// Ends a hold: at the outermost, writes what the hold left in memory (an
// attribute change held for a deletion that did not come; not on a disk
// that left the drive), makes every write of it reach the medium (the first
// failure is the answer) and closes the medium unless a file on it is open.
DosCode ReleaseVolume(std::uint8_t drive);
bool VolumeHeld(std::uint8_t drive);
// An open file keeps the drive mounted until UnpinVolume.
void PinVolume(std::uint8_t drive);
void UnpinVolume(std::uint8_t drive);
