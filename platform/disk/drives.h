// The drive table: what medium stands in drive A: and B:, and its mounting
// for the length of one operation (or, while a file on it is open, until
// the last such file is closed).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk/block_device.h"
#include "platform/disk/dos_errors.h"
#include "platform/disk/fat_volume.h"

// Puts the image file or block device at path in the drive (1 A:, 2 B:);
// an empty path, or one that does not exist, is a drive without a disk.
void AssignDrive(std::uint8_t drive, std::string path);
// Puts a medium held in memory in the drive (tests and the fuzzer).
void AssignMemoryDrive(std::uint8_t drive, std::shared_ptr<std::vector<std::uint8_t>> image,
                       bool writeProtected = false);
// Faults for the drive's medium, whatever it is; counting starts now.
void SetDriveFaults(std::uint8_t drive, const DeviceFaults& faults);
// The faults with what they counted so far.
const DeviceFaults& DriveFaults(std::uint8_t drive);
// Forgets every drive, mount and open handle without writing anything, and
// sets the status codes back: a fresh start between runs in one process.
void ResetDrives();

// For the DOS services: the mounted volume of the drive. A fresh mount reads
// the medium as it is now.
DosCode AttachVolume(std::uint8_t drive, FatVolume*& volume);
// Ends one operation's use of the drive; the medium is closed (and its lock
// given back) unless a file on it is still open.
void DetachVolume(std::uint8_t drive);
// An open file keeps the drive mounted until UnpinVolume.
void PinVolume(std::uint8_t drive);
void UnpinVolume(std::uint8_t drive);
