// The disk-I/O seam under the FAT driver: a medium of bytes that can be
// read, written and flushed, whatever holds it. The program's own media are
// the image file and the block device (platform/disk/host_media.h); tests
// and the fuzzer plug media of their own into the same seam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/dos_codes.h"

// One medium as its implementation sees it. Offsets and lengths reach it
// already checked against the size it had when it was opened; each call
// answers with one result code.
class Medium {
 public:
  virtual ~Medium() = default;
  virtual std::uint64_t Size() const = 0;
  // A medium that refuses writing: a read-only image, a floppy with its
  // write-protect tab set.
  virtual bool WriteProtected() const = 0;
  virtual DosCode Read(std::uint64_t offset, void* data, std::size_t length) = 0;
  virtual DosCode Write(std::uint64_t offset, const void* data, std::size_t length) = 0;
  // Makes every write so far reach the medium.
  virtual DosCode Flush() = 0;
  // Whether the drive still holds this medium: an image file replaced
  // under its path is another disk. Asked before every write; it must cost
  // no transfer.
  virtual bool StillInDrive() = 0;
  // Whether the host's own driver refuses every transfer to the medium once
  // the disk in the drive was changed while it is open (the floppy driver
  // and the SCSI disk driver of USB floppy drives do; a loop device keeps
  // its backing file while it is open), so that the driver need not read
  // the disk again before each write of file data: it looks at the start of
  // an operation and before the metadata goes out. An image file can be
  // replaced under its path at any moment, and the look there is cheap: it
  // stays before every write.
  virtual bool KernelRefusesChangedMedium() const { return false; }
};

// The host's own words for the latest failure of a medium, as a Unix tool
// would name it on stderr: "disk.img: No space left on device". A medium
// notes it where it meets the failure; the DOS services take it together
// with the failure's code, so the error stop can name the reason.
void NoteMediumFailure(std::string reason);
// The reason noted since the last call ("" when none); it is then forgotten.
std::string TakeMediumFailure();

// Why the latest mount of a drive refused its medium, in more detail than
// DOS's one code for many causes (157 unknown medium, 152 drive not ready):
// the command line names the exact reason, the full-screen program keeps
// to its message. The layer that meets the cause notes it; the note holds
// until the next mount begins.
enum class MediumRefusal {
  None,
  NotADisk,           // neither an image file nor a block device (a FIFO, /dev/null)
  NoBootSector,       // nothing that has the form of a FAT boot sector
  Fat32,
  ExFat,
  TooLarge,           // more data space than DOS's space query reports (32 MB)
  ShortImage,         // the medium ends before the volume its boot sector describes
  DamagedBootSector,  // fields of a FAT boot sector that contradict each other
  DamagedFat,         // the FATs are not where the boot sector puts them, or differ
  HeldByLoopDevice,   // an image file that a loop device has as its backing file
  NoMedium,           // a drive's device without a disk in it
  // The loop devices could not be looked at for an image file that is to be
  // written: any failure but their absence refuses the write.
  LoopDevicesUnknown,
  LockedByAnotherProgram,  // another program holds a lock on the image or device
  InUseByKernel,      // a block device the kernel holds: mounted, in a RAID or dm set
  Empty,              // an empty image file, a loop device without a backing file
};

struct RefusalNote {
  MediumRefusal kind = MediumRefusal::None;
  // TooLarge: the data space; ShortImage: the volume's size and the medium's.
  std::uint64_t volumeBytes = 0;
  std::uint64_t mediumBytes = 0;
  // HeldByLoopDevice: the loop device ("/dev/loop0"); InUseByKernel: where
  // the device is mounted, "" when the kernel's table names no mount;
  // LoopDevicesUnknown: why the kernel's lists could not be read.
  std::string holder{};
  // NoBootSector, DamagedBootSector, DamagedFat: what is wrong, in words
  // that name the field and its value ("bytes per sector (bytes 11 and 12)
  // is 500, ..."); "" when no more is known.
  std::string detail{};
};

void NoteRefusal(const RefusalNote& note);
// The refusal of the latest mount; kind None when it met none of these.
RefusalNote LatestRefusal();
void ForgetRefusal();

// Opens the medium of a drive afresh, for one mount.
using MediumOpener = std::function<DosCode(std::unique_ptr<Medium>& medium)>;

// The open medium as the FAT driver uses it.
struct BlockDevice {
  std::unique_ptr<Medium> medium;
  std::uint64_t size = 0;
  bool writeProtected = false;
  bool guardedByKernel = false;  // Medium::KernelRefusesChangedMedium
  bool unflushed = false;    // written since the last flush
};

DosCode OpenDevice(const MediumOpener& opener, BlockDevice& device);
// Closes the medium, which gives its lock back. Safe on a closed device.
void CloseDevice(BlockDevice& device);
bool DeviceStillInDrive(BlockDevice& device);

DosCode DeviceRead(BlockDevice& device, std::uint64_t offset, void* data, std::size_t length);
DosCode DeviceWrite(BlockDevice& device, std::uint64_t offset, const void* data,
                    std::size_t length);
// Makes every write so far reach the medium; nothing to do when nothing
// was written since the last flush. The driver's barriers between the
// steps of a change are such flushes.
DosCode DeviceFlush(BlockDevice& device);
