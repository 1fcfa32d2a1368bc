// The mount point of a block device, from the lines of mountinfo: the
// reason a user reads when the device's exclusive open is refused.
#include <gtest/gtest.h>

#include <string>

#include "platform/disk/kernel_mounts.h"

namespace {

TEST(KernelMounts, TheMountPointOfTheDeviceWithTheKernelsEscapesUndone) {
  struct Case {
    const char* line;
    unsigned major, minor;
    std::string point;
  };
  const Case cases[] = {
      {"36 25 7:0 / /mnt/floppy rw,relatime shared:1 - vfat /dev/loop0 rw", 7, 0, "/mnt/floppy"},
      {"36 25 7:0 / /mnt/my\\040disk\\011tab\\134back rw - vfat /dev/loop0 rw", 7, 0,
       "/mnt/my disk\ttab\\back"},
      {"36 25 7:1 / /mnt/other rw - vfat /dev/loop1 rw", 7, 0, ""},
      {"36 25 8:16 / /media/usb rw - vfat /dev/sdb rw", 8, 16, "/media/usb"},
      {"36 25 8:16 / /media/usb rw - vfat /dev/sdb rw", 8, 1, ""},
      {"a broken line", 7, 0, ""},
      {"", 7, 0, ""},
      // A backslash without three octal digits stays as it is.
      {"36 25 7:0 / /mnt/a\\9b rw - vfat /dev/loop0 rw", 7, 0, "/mnt/a\\9b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MountPointInLine(c.line, c.major, c.minor), c.point) << c.line;
}

}  // namespace
