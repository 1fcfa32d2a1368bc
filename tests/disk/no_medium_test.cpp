// A drive's device without a disk in it: the floppy controller's driver
// refuses the open with ENXIO, the SCSI disk driver of USB floppy drives
// with ENOMEDIUM. Both are "no medium in the drive", not ready; ENXIO from
// any other driver is a device that is not there, in the host's words.
// Device nodes are made with mknod, which needs root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/disk/disk_io.h"
#include "platform/disk/host_media.h"
#include "tests/fixtures/disk_images.h"

namespace {

TEST(NoMedium, ADriveWithoutADiskIsNotReadyWithItsReason) {
  struct Case {
    const char* name;
    unsigned major, minor;
    MediumRefusal refusal;
    const char* reason;
  };
  // fd3 of the floppy controller (major 2), which is no drive a machine
  // has; minor 240 of the SCSI disks (major 8), a disk no machine here has.
  const Case cases[] = {
      {"fd3", 2, 3, MediumRefusal::NoMedium, "no medium in the drive"},
      {"sdp", 8, 240, MediumRefusal::None, "No such device or address"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const std::string node = dir / c.name;
    if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(c.major, c.minor)) != 0)
      GTEST_SKIP() << "mknod needs root: " << std::strerror(errno);
    for (const bool toLook : {false, true}) {
      std::unique_ptr<Medium> medium;
      ForgetRefusal();
      TakeMediumFailure();
      const DosCode code =
          toLook ? OpenPathMediumToLook(node, medium) : OpenPathMedium(node, medium);
      if (code == DosOk) GTEST_SKIP() << c.name << " is a device on this machine";
      EXPECT_EQ(code, DosDriveNotReady) << c.name;
      EXPECT_EQ(LatestRefusal().kind, c.refusal) << c.name;
      EXPECT_EQ(TakeMediumFailure(), node + ": " + c.reason) << c.name;
      EXPECT_EQ(medium, nullptr);
    }
  }
}

}  // namespace
