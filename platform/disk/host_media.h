// The program's own media: a floppy image file, or a block device (a real
// floppy drive, a USB floppy drive, a loop device).
#pragma once

#include <memory>
#include <string>

#include "platform/disk/disk_io.h"
#include "platform/dos_codes.h"

// Opens the image file or block device at path and takes its locks: flock,
// and a record lock over the whole file as PC emulators take them (a write
// lock, or a read lock when the medium is opened for reading only). A
// missing path, a medium held by another program, or no medium in the
// device: DosDriveNotReady. A medium that refuses writing is opened for
// reading and is write-protected. A block device is read and written past
// the kernel's cache; an image file shorter than when it was opened is not
// ready (it is never written past its end). Failures note their reason
// (NoteMediumFailure).
DosCode OpenPathMedium(const std::string& path, std::unique_ptr<Medium>& medium);

// What a failed host write or read (an errno) is to DOS: a medium that
// refuses writing is write-protected, a missing one not ready; anything
// else (EIO, ENOSPC, EFBIG, EDQUOT...) a write or read fault.
DosCode HostWriteErrorCode(int error);
DosCode HostReadErrorCode(int error);
// The host's English text for an errno, whatever the locale.
std::string HostErrorText(int error);
