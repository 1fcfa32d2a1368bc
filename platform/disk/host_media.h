// The program's own media: a floppy image file, or a block device (a real
// floppy drive, a USB floppy drive, a loop device).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/dos_codes.h"
#include "platform/disk/disk_io.h"

// Opens the image file or block device at path and takes its locks: flock,
// and a record lock over the whole file as PC emulators take them (a write
// lock, or a read lock when the medium is opened for reading only), both
// exclusive of every other program's. A
// missing path, a medium held by another program, or no medium in the
// device: DosDriveNotReady. A medium that refuses writing is opened for
// reading and is write-protected. A block device is read and written past
// the kernel's cache; an image file shorter than when it was opened is not
// ready (it is never written past its end). Failures note their reason
// (NoteMediumFailure). An image file that a loop device has as its
// backing file is not ready either (MediumRefusal::HeldByLoopDevice), as
// long as RefuseLoopHeldImages holds.
DosCode OpenPathMedium(const std::string& path, std::unique_ptr<Medium>& medium);
// The same medium opened for reading only, for a run that tells what an
// operation would do and must not write (--dry-run): it holds a shared
// flock and a read lock, so that another reader (a status, a dry run) does
// not refuse it nor it them, is not ready where a writer would not be
// (a writer's lock, an emulator's record lock, a loop device, a mounted
// block device: O_EXCL), and is write-protected where an open for writing
// would be refused. Its Write fails (the descriptor cannot write): what
// the run would write goes elsewhere.
DosCode OpenPathMediumToLook(const std::string& path, std::unique_ptr<Medium>& medium);
// The medium opened for reading only, for a run that only reads (--status):
// a shared flock and a shared record lock, so that readers never refuse
// each other, while a writer (which takes both alone) and a reader still
// do; a block device without O_EXCL. It is write-protected: nothing can
// be written through it.
DosCode OpenPathMediumToRead(const std::string& path, std::unique_ptr<Medium>& medium);

// Whether OpenPathMedium looks for a loop device that holds the image file,
// and refuses the image when one does: on by default, for every open that
// may write. A run that only reads (--status) may turn it off, saves the
// look at each of its opens, and asks LoopDeviceHolding once itself.
void RefuseLoopHeldImages(bool refuse);

// What a failed host write or read (an errno) is to DOS: a medium that
// refuses writing is write-protected, a missing one not ready; anything
// else (EIO, ENOSPC, EFBIG, EDQUOT...) a write or read fault.
DosCode HostWriteErrorCode(int error);
DosCode HostReadErrorCode(int error);
// One system call of a transfer (a pread or a pwrite) of count bytes, done
// bytes into the range: the count it moved, or -1 with errno set.
using HostTransfer = std::function<long(std::size_t done, std::size_t count)>;
// The whole range of length bytes moved, resumed after signals and short
// counts: 0 when done, the errno of a failure, or -1 when the medium ended
// first. A direct transfer (unit: the device's sector size; 1 for any
// other) resumes at the last whole sector it got: past the kernel's cache
// the buffer, the offset and the length must stay multiples of the
// sector, and a short count in the middle of one would leave all three
// askew. Less than one sector is taken for the end of the medium.
int TransferFully(const HostTransfer& transfer, std::size_t length, std::size_t unit);
// The sector size that direct transfers on a block device of deviceBytes
// keep to: what the device reported (BLKSSZGET), or 0 when it reported
// nothing usable, in which case a size that divides deviceBytes.
std::size_t DirectSectorBytes(int reported, std::uint64_t deviceBytes);
// The host's English text for an errno, whatever the locale.
std::string HostErrorText(int error);
