// The program's own media: a floppy image file, or a block device (a real
// floppy drive, a USB floppy drive, a loop device).
#pragma once

#include <memory>
#include <string>

#include "platform/disk/disk_io.h"
#include "platform/dos_codes.h"

// Opens the image file or block device at path and takes the exclusive
// lock on it. A missing path, a medium held by another program, or no
// medium in the device: DosDriveNotReady. A medium that refuses writing is
// opened for reading and is write-protected.
DosCode OpenPathMedium(const std::string& path, std::unique_ptr<Medium>& medium);

// What a failed host write or read (an errno) is to DOS: a medium that
// refuses writing is write-protected, a missing one not ready; anything
// else (EIO, ENOSPC, EFBIG, EDQUOT...) a write or read fault.
DosCode HostWriteErrorCode(int error);
DosCode HostReadErrorCode(int error);
