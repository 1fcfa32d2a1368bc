// An image file that a loop device holds (losetup, mount -o loop, a desktop
// that mounts images on a double click): the kernel writes the cached FAT
// and directory of a volume mounted from it back when it likes, so zelbor
// must not write the file, by whatever name it reaches it. Needs root for
// the loop devices; skipped, with the reason, where none can be had.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/disk/disk_io.h"
#include "platform/disk/drives.h"
#include "platform/disk/host_media.h"
#include "platform/disk/loop_devices.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/system_operations.h"
#include "tests/protect/scenario_support.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;

// LoopDeviceHolding for the file at path, as an open of it would ask.
std::string HolderOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "(no file at " + path + ")";
  return LoopDeviceHolding(info);
}

// What the kernel names as the device's backing file.
std::string BackingFileOf(const std::string& device) {
  std::ifstream file("/sys/block/" + fs::path(device).filename().string() + "/loop/backing_file");
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class LoopHeldImage : public KeepDiskTest {};

TEST_F(LoopHeldImage, TheDeviceIsFoundByTheFileWhateverNameReachesIt) {
  const std::string copy = dir / "copy.img";
  fs::copy_file(image, copy);
  fs::create_symlink(image, dir / "link.img");
  fs::create_directory(dir / "sub");
  fs::create_symlink("../disk.img", dir / "sub/up.img");
  fs::create_hard_link(image, dir / "hard.img");
  LoopDevice device(image);
  if (device.path().empty()) GTEST_SKIP() << device.whyNot();
  // A second device over another file holds that one only.
  LoopDevice other(copy);
  ASSERT_FALSE(other.path().empty()) << other.whyNot();

  struct Case {
    const char* name;
    std::string path;
    std::string holder;
  };
  const Case cases[] = {
      {"the attached name", image, device.path()},
      {"a symlink", dir / "link.img", device.path()},
      {"a relative symlink in another folder", dir / "sub/up.img", device.path()},
      {"a hard link", dir / "hard.img", device.path()},
      {"a copy, attached to a device of its own", copy, other.path()},
  };
  for (const Case& c : cases) EXPECT_EQ(HolderOf(c.path), c.holder) << c.name;

  // The kernel follows a rename of the backing file.
  const std::string moved = dir / "moved.img";
  fs::rename(image, moved);
  EXPECT_EQ(HolderOf(moved), device.path()) << BackingFileOf(device.path());
  fs::rename(moved, image);

  device.Detach();
  other.Detach();
  for (const Case& c : cases) EXPECT_EQ(HolderOf(c.path), "") << c.name << ", detached";
}

// The name the device was attached by is deleted while a hard link keeps
// the file: sysfs then names a file that is gone, and only the device
// itself tells which file it holds. A new file at the old name is another.
TEST_F(LoopHeldImage, ADeletedNameStillLeavesTheFileHeld) {
  const std::string hard = dir / "hard.img";
  fs::create_hard_link(image, hard);
  LoopDevice device(image);
  if (device.path().empty()) GTEST_SKIP() << device.whyNot();
  fs::remove(image);
  ASSERT_EQ(BackingFileOf(device.path()), image + " (deleted)\n");
  EXPECT_EQ(HolderOf(hard), device.path());
  MakeKeepDisk(image);
  EXPECT_EQ(HolderOf(image), "");
  EXPECT_EQ(HolderOf(hard), device.path());
}

// Every operation of the menus finds the drive not ready, as for an image
// that another program has locked, and the image keeps every byte; once
// the device is gone, the protection is written.
TEST_F(LoopHeldImage, AnAttachedImageIsADriveThatIsNotReady) {
  const std::string protectedImage = dir / "protected.img";
  MakeKeepDisk(protectedImage);
  AssignImageDrive(1, protectedImage);
  ASSERT_FALSE(RunProtection(1).failed);
  ResetDosServices();
  fs::create_symlink(image, dir / "link.img");
  fs::create_hard_link(protectedImage, dir / "hard.img");

  struct Case {
    const char* name;
    std::string attached;  // the name losetup is given
    std::string path;      // the name in the drive
    OperationRun (*operation)(std::uint8_t drive);
    // The box the operation shows itself; none for a removal, nor for a
    // renewal, which stops at its failed removal (the menu shows that one).
    const char* message;
  };
  const Case cases[] = {
      {"protection", image, image, RunProtection, AccessError},
      {"protection through a symlink", image, dir / "link.img", RunProtection, AccessError},
      {"removal", protectedImage, protectedImage, RunRemoval, nullptr},
      {"removal through a hard link", protectedImage, dir / "hard.img", RunRemoval, nullptr},
      {"renewal through a hard link", protectedImage, dir / "hard.img", RunRenewal, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = ReadBytes(c.attached);
    {
      LoopDevice device(c.attached);
      if (device.path().empty()) GTEST_SKIP() << device.whyNot();
      AssignImageDrive(1, c.path);
      EXPECT_EQ(DriveCapacity(1), -1);
      DirEntry entry;
      FindEntry(TextFromBytes("A:\\KEEP.BIN"), 7, entry);
      EXPECT_EQ(DosStatus, DosDriveNotReady);
      EXPECT_EQ(LatestRefusal().kind, MediumRefusal::HeldByLoopDevice);
      EXPECT_EQ(LatestRefusal().holder, device.path());
      const OperationRun run = c.operation(1);
      EXPECT_TRUE(run.failed);
      EXPECT_EQ(run.exitCode, -1) << run.console;
      if (c.message) {
        EXPECT_EQ(run.message, c.message);
      }
      EXPECT_TRUE(ReadBytes(c.attached) == before) << "the image changed";
      ResetDosServices();
    }
    // Detached: the drive is ready again.
    AssignImageDrive(1, c.path);
    EXPECT_NE(DriveCapacity(1), -1);
    ResetDosServices();
  }

  AssignImageDrive(1, image);
  const OperationRun run = RunProtection(1);
  EXPECT_FALSE(run.failed) << run.message;
  EXPECT_TRUE(run.fillFound);
  EXPECT_EQ(run.fillUnits, 700u);
  ResetDosServices();
  std::string report;
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
}

// A run that only reads may let an attached image in: it is read as it
// is. The refusal is back as soon as the reader is done.
TEST_F(LoopHeldImage, AReaderMayLetTheImageIn) {
  LoopDevice device(image);
  if (device.path().empty()) GTEST_SKIP() << device.whyNot();
  RefuseLoopHeldImages(false);
  AssignImageDrive(1, image);
  EXPECT_EQ(DriveCapacity(1), 708 * 512);
  DirEntry entry;
  FindEntry(TextFromBytes("A:\\KEEP.BIN"), 7, entry);
  EXPECT_EQ(DosStatus, 0);
  EXPECT_EQ(entry.size, 4000u);
  RefuseLoopHeldImages(true);
  EXPECT_EQ(DriveCapacity(1), -1);
}

}  // namespace
