// A block device in the drive, as a USB floppy drive shows up: here a loop
// device over an image. Needs root; skipped where loop devices cannot be had.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/disk/drives.h"
#include "platform/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/system_operations.h"

namespace {

// A loop device over an image for the life of the object.
class LoopDevice {
 public:
  LoopDevice(const std::string& image, bool readOnly) {
    if (::geteuid() != 0) return;
    const CommandResult made =
        RunCommand(std::string("losetup --find --show ") + (readOnly ? "-r " : "") + ShellQuote(image));
    if (made.exitCode != 0 || made.output.rfind("/dev/", 0) != 0) return;
    path_ = made.output.substr(0, made.output.find('\n'));
  }
  ~LoopDevice() {
    if (!path_.empty()) RunCommand("losetup -d " + ShellQuote(path_));
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class FloppyDevice : public testing::Test {
 protected:
  void SetUp() override {
    ResetDosServices();
    MakeFloppy(image, 360);
    WritePatternFile(dir / "keep", 4000, 1);
    RunOrFail("mcopy -i " + ShellQuote(image) + " " + ShellQuote(dir / "keep") + " ::KEEP.BIN");
  }
  void TearDown() override {
    CloseAllDosFiles();
    ResetDosServices();
  }
  ScratchDir dir;
  std::string image = dir / "disk.img";
};

TEST_F(FloppyDevice, FillAndRemoveOnABlockDevice) {
  const auto files = ExtractAllFiles(image);
  {
    LoopDevice device(image, false);
    if (device.path().empty()) GTEST_SKIP() << "no loop device";
    AssignDrive(1, device.path());
    EXPECT_EQ(DriveCapacity(1), 708 * 512);
    const std::int32_t freeBytes = DriveFreeSpace(1);

    // Another exclusive opener holds the drive.
    const int other = ::open(device.path().c_str(), O_RDONLY | O_EXCL);
    ASSERT_GE(other, 0);
    EXPECT_EQ(DriveCapacity(1), -1);
    ::close(other);

    const OperationRun protection = RunProtection(1);
    EXPECT_FALSE(protection.failed) << protection.message << protection.console;
    EXPECT_EQ(protection.fillUnits * 512, static_cast<std::uint32_t>(freeBytes));
    EXPECT_EQ(DriveFreeSpace(1), 0);
    ResetDosServices();
  }
  std::string report;
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  auto after = ExtractAllFiles(image);
  EXPECT_EQ(after.erase(ExtractedFillFile), 1u);
  EXPECT_EQ(FileDifferences(files, after), "");
}

TEST_F(FloppyDevice, AReadOnlyBlockDeviceIsWriteProtected) {
  const auto before = ReadBytes(image);
  {
    LoopDevice device(image, true);
    if (device.path().empty()) GTEST_SKIP() << "no loop device";
    AssignDrive(1, device.path());
    EXPECT_EQ(DriveCapacity(1), 708 * 512);
    RecordFile fill;
    NameFile(fill, FillFilePathOn('A'));
    CreateRecordFile(fill, 512);
    EXPECT_EQ(TakeFileStatus(), DosWriteProtected);
    ResetDosServices();
  }
  EXPECT_EQ(ReadBytes(image), before);
}

}  // namespace
