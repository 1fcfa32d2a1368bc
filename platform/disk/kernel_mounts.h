// Where the kernel has a block device mounted, as /proc/self/mountinfo
// tells: the reason a device's exclusive open was refused, in words a user
// can act on.
#pragma once

#include <sys/types.h>

#include <string>

// The mount point of the first mount of the device (its st_rdev), "" when
// the kernel's table names none or cannot be read.
std::string MountPointOf(dev_t device);
// The mount point of a line of mountinfo whose device is major:minor, ""
// for any other line: "36 25 7:0 / /mnt/a\040b rw - vfat /dev/loop0 rw"
// gives "/mnt/a b" for 7:0.
std::string MountPointInLine(const std::string& line, unsigned major, unsigned minor);
