// The disk I/O layer under the FAT driver: a medium of bytes that can be
// read, written and flushed, whatever holds it (an image file, a floppy
// block device, or memory). Each call answers with one result code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk/dos_errors.h"

// Faults a test puts under a drive. Counters run from the moment the faults
// are installed, across every opening of the medium.
struct DeviceFaults {
  unsigned failWriteNumber = 0;   // the Nth host write fails (1-based); 0: none
  bool failLaterWrites = false;   // and every write after it (a host disk that stays full)
  int writeErrno = 5;             // EIO
  unsigned failReadNumber = 0;    // the Nth host read fails; 0: none
  int readErrno = 5;
  bool failFlush = false;         // fsync fails with writeErrno
  bool refuseReadWriteOpen = false;  // the read-write open fails with EACCES
  // What happened so far.
  unsigned reads = 0;
  unsigned writes = 0;
  unsigned flushes = 0;
  std::uint64_t bytesWritten = 0;
};

enum class DeviceKind { None, ImageFile, BlockDev, Memory };

struct BlockDevice {
  DeviceKind kind = DeviceKind::None;
  int fd = -1;
  std::shared_ptr<std::vector<std::uint8_t>> memory;
  std::uint64_t size = 0;
  bool writeProtected = false;
  bool unflushed = false;  // written since the last flush
  DeviceFaults* faults = nullptr;
};

// Opens the image file or block device at path and takes the exclusive
// lock on it. A missing path, a medium held by another program, or no
// medium in the device: DosDriveNotReady. A medium that refuses writing is
// opened for reading and marked write-protected.
DosCode OpenPathDevice(const std::string& path, DeviceFaults* faults, BlockDevice& device);
// A medium held in memory; the vector is shared with whoever made it.
void OpenMemoryDevice(std::shared_ptr<std::vector<std::uint8_t>> image, bool writeProtected,
                      DeviceFaults* faults, BlockDevice& device);
// Whether the path still leads to the medium that is open (an image file
// replaced by another one is a new disk).
bool PathStillLeadsTo(const std::string& path, const BlockDevice& device);
// Closes the medium, which gives the lock back. Safe on a closed device.
void CloseDevice(BlockDevice& device);

DosCode DeviceRead(BlockDevice& device, std::uint64_t offset, void* data, std::size_t length);
DosCode DeviceWrite(BlockDevice& device, std::uint64_t offset, const void* data,
                    std::size_t length);
// Makes every write so far reach the medium (fdatasync); nothing to do when
// nothing was written since the last flush.
DosCode DeviceFlush(BlockDevice& device);
