// Which loop device, if any, has an image file as its backing file. The
// kernel keeps the FAT and directory of a volume mounted from such a device
// in its own cache and writes them back when it likes: this program's
// writes to the file and the kernel's would overwrite each other.
#pragma once

#include <sys/stat.h>

#include <string>

// The loop device ("/dev/loop0") whose backing file is the file that image
// describes (what stat or fstat gave for it: its device and inode, whatever
// name or link it was reached by), or "" when no loop device has it, or
// when the kernel's lists cannot be read at all.
std::string LoopDeviceHolding(const struct stat& image);
