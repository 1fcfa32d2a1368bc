// A block device in the drive, as a USB floppy drive shows up: here a loop
// device over an image. Needs root; skipped where loop devices cannot be had.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/system_operations.h"
#include "tests/support/test_media.h"

namespace {

class FloppyDevice : public KeepDiskTest {};

TEST_F(FloppyDevice, FillAndRemoveOnABlockDevice) {
  const auto files = ExtractAllFiles(image);
  {
    LoopDevice device(image, false);
    if (device.path().empty()) GTEST_SKIP() << device.whyNot();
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

// A floppy or USB drive: a chunk is its data alone, with no read of the
// disk's metadata before it (no seek back to cylinder 0) and no flush; the
// close writes the FAT copies and the entry once, each behind a flush, and
// inside a hold the entry's own flush is the hold's end.
TEST_F(FloppyDevice, AChunkOnABlockDeviceIsItsDataAloneAndTheCloseWritesTheRest) {
  LoopDevice device(image, false);
  if (device.path().empty()) GTEST_SKIP() << device.whyNot();
  AssignImageDrive(1, device.path());
  ASSERT_EQ(HoldDrive(1), 0);
  RecordFile fill;
  NameFile(fill, FillFilePathOn('A'));
  CreateRecordFile(fill, 512);
  ASSERT_EQ(TakeFileStatus(), 0);
  const std::vector<std::uint8_t> chunk(32768, 0xF6);
  for (int i = 0; i < 4; ++i) {
    const DeviceFaults before = DriveFaults(1);
    std::uint16_t written = 0;
    WriteRecords(fill, chunk.data(), 64, written);
    ASSERT_EQ(TakeFileStatus(), 0);
    ASSERT_EQ(written, 64);
    EXPECT_EQ(DriveFaults(1).flushes, before.flushes) << "chunk " << i;
    EXPECT_EQ(DriveFaults(1).writes, before.writes + 1) << "chunk " << i;  // the data
    EXPECT_EQ(DriveFaults(1).reads, before.reads) << "chunk " << i;
  }
  const DeviceFaults before = DriveFaults(1);
  CloseRecordFile(fill);
  EXPECT_EQ(TakeFileStatus(), 0);
  // The data, a flush, both FAT copies, a flush, the entry.
  EXPECT_EQ(DriveFaults(1).flushes, before.flushes + 2);
  EXPECT_EQ(DriveFaults(1).writes, before.writes + 3);
  EXPECT_EQ(ReleaseDrive(1), 0);
  EXPECT_EQ(DriveFaults(1).flushes, before.flushes + 3) << "the entry's flush";
  EXPECT_EQ(DriveFaults(1).writes, before.writes + 3);
  ResetDosServices();
  std::string report;
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
}

// A disk swapped in the drive while the fill file is open: here the loop
// device's backing bytes are replaced between two chunks. A chunk's data
// goes out without a look at the disk: a floppy or USB drive refuses every
// transfer once its disk was changed, while a loop device has no notion of
// bytes rewritten under it, so the next chunk may land in the new bytes'
// free space. The look before the metadata goes out must see the new disk
// (not what the kernel's cache kept of the old one), and nothing of the old
// disk's FAT and directory may reach the new one.
TEST_F(FloppyDevice, ADiskSwappedUnderAnOpenFillFileGetsNoneOfItsMetadata) {
  struct Case {
    const char* name;
    const char* command;  // OTHER becomes the disk at IMG
  };
  const Case cases[] = {
      {"backing file rewritten", "cp OTHER IMG"},
      {"backing bytes overwritten in place", "dd if=OTHER of=IMG conv=notrunc status=none"},
  };
  const std::string other = dir / "other.img";
  MakeFloppy(other, 360);
  PutPatternFile(other, "OTHER.BIN", 9000, 2);
  const auto otherBytes = ReadBytes(other);
  const auto otherFiles = ExtractAllFiles(other);
  const auto first = ReadBytes(image);
  const std::size_t metadata = LayoutOf(otherBytes).dataOffset;
  for (const Case& c : cases) {
    WriteBytes(image, first);
    {
      LoopDevice device(image, false);
      if (device.path().empty()) GTEST_SKIP() << device.whyNot();
      AssignDrive(1, device.path());
      RecordFile fill;
      NameFile(fill, FillFilePathOn('A'));
      CreateRecordFile(fill, 512);
      ASSERT_EQ(TakeFileStatus(), 0) << c.name;
      const std::vector<std::uint8_t> chunk(32768, 0xF6);
      std::uint16_t written = 0;
      WriteRecords(fill, chunk.data(), 64, written);
      ASSERT_EQ(TakeFileStatus(), 0) << c.name;
      ASSERT_EQ(written, 64) << c.name;

      RunOrFail(WithPaths(c.command, {{"OTHER", other}, {"IMG", image}}));

      WriteRecords(fill, chunk.data(), 64, written);
      TakeFileStatus();
      CloseRecordFile(fill);
      EXPECT_EQ(TakeFileStatus(), DosInvalidHandle) << c.name;
      CloseAllDosFiles();
      // The new disk is seen as it is.
      DirEntry entry;
      FindEntry(TextFromBytes("A:\\OTHER.BIN"), 7, entry);
      EXPECT_EQ(DosStatus, 0) << c.name;
      ResetDosServices();
    }
    // The device is gone, and whatever a cache held with it: the new disk's
    // metadata and files are as they were.
    const auto now = ReadBytes(image);
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + static_cast<long>(metadata), otherBytes.begin()))
        << c.name;
    EXPECT_EQ(FileDifferences(otherFiles, ExtractAllFiles(image)), "") << c.name;
  }
}

// The device is written past the kernel's cache in whole sectors: records
// that do not fill a sector, or start inside one, keep the bytes around
// them.
TEST_F(FloppyDevice, RecordsOfAnySizeOnABlockDevice) {
  const auto files = ExtractAllFiles(image);
  std::vector<std::uint8_t> data(1400);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
  {
    LoopDevice device(image, false);
    if (device.path().empty()) GTEST_SKIP() << device.whyNot();
    AssignDrive(1, device.path());
    RecordFile file;
    NameFile(file, TextFromBytes("A:\\ODD.BIN"));
    CreateRecordFile(file, 100);
    ASSERT_EQ(TakeFileStatus(), 0);
    std::uint16_t written = 0;
    // 700 bytes from the start of a sector, then 700 from inside one.
    for (std::size_t half = 0; half < 2; ++half) {
      WriteRecords(file, data.data() + half * 700, 7, written);
      ASSERT_EQ(TakeFileStatus(), 0);
      EXPECT_EQ(written, 7);
    }
    CloseRecordFile(file);
    ASSERT_EQ(TakeFileStatus(), 0);
    ResetDosServices();
  }
  std::string report;
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  auto after = ExtractAllFiles(image);
  EXPECT_EQ(after["ODD.BIN"], std::string(data.begin(), data.end()));
  after.erase("ODD.BIN");
  EXPECT_EQ(FileDifferences(files, after), "");
}

// Runs only as the child of ADeviceThatHidesItsSectorSizeIsFilledToItsEnd,
// under strace, which fails every BLKSSZGET of the run.
TEST(DeviceChild, ProtectionWithoutTheSectorSize) {
  const char* path = std::getenv("ZELBOR_DEVICE_WITHOUT_SECTOR_SIZE");
  if (!path) GTEST_SKIP() << "runs as the child of ADeviceThatHidesItsSectorSizeIsFilledToItsEnd";
  AssignDrive(1, path);
  const OperationRun protection = RunProtection(1);
  EXPECT_FALSE(protection.failed) << protection.message;
  EXPECT_EQ(protection.exitCode, -1) << protection.console << protection.errors;
  EXPECT_EQ(protection.fillUnits, 1417u);
  ResetDosServices();
}

// The 1442 sectors of 512 bytes of this volume end 1024 bytes into a block
// of 4096: a device that does not tell its sector size must not be read or
// written in blocks of 4096 there, or the last ones reach past its end.
TEST_F(FloppyDevice, ADeviceThatHidesItsSectorSizeIsFilledToItsEnd) {
  if (RunCommand("command -v strace").exitCode != 0) GTEST_SKIP() << "no strace";
  const std::string odd = dir / "odd.img";
  RunOrFail("mformat -C -i " + ShellQuote(odd) + " -T 1442 -c 1 -N 1 ::");
  {
    LoopDevice device(odd, false);
    if (device.path().empty()) GTEST_SKIP() << device.whyNot();
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // LeakSanitizer cannot work under ptrace; the child's leaks are looked
    // for wherever it runs without strace.
    const std::string child = "ZELBOR_DEVICE_WITHOUT_SECTOR_SIZE=" + ShellQuote(device.path()) +
                              " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"" +
                              " strace -f -e trace=ioctl -o " + ShellQuote(dir / "ioctls") + " ";
    const std::string test = ShellQuote(self) + " --gtest_filter=DeviceChild.*";
    // Which of the child's ioctls ask for the sector size: every medium
    // opened asks the same three things in the same order. The disk is
    // put back as it was for the run that counts.
    const auto fresh = ReadBytes(odd);
    RunOrFail(child + test);
    WriteBytes(odd, fresh);
    std::vector<std::size_t> asks;
    std::size_t number = 0;
    {
      std::ifstream log(dir / "ioctls");
      for (std::string line; std::getline(log, line);)
        if (line.find("ioctl(") != std::string::npos && ++number &&
            line.find("BLKSSZGET") != std::string::npos)
          asks.push_back(number);
    }
    ASSERT_GE(asks.size(), 2u);
    const std::size_t step = asks[1] - asks[0];
    for (std::size_t i = 1; i < asks.size(); ++i) ASSERT_EQ(asks[i] - asks[i - 1], step);
    const CommandResult run =
        RunCommand(child + "-e inject=ioctl:error=ENOTTY:when=" + std::to_string(asks[0]) + "+" +
                   std::to_string(step) + " " + test);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    // Every ask failed, and nothing else did.
    std::ifstream log(dir / "ioctls");
    std::size_t injected = 0;
    for (std::string line; std::getline(log, line);) {
      if (line.find("INJECTED") == std::string::npos) continue;
      ++injected;
      EXPECT_NE(line.find("BLKSSZGET"), std::string::npos) << line;
    }
    EXPECT_EQ(injected, asks.size());
  }
  std::string report;
  EXPECT_EQ(FsckExitCode(odd, &report), 0) << report;
  EXPECT_NE(report.find("1 files, 1417/1417 clusters"), std::string::npos) << report;
}

TEST_F(FloppyDevice, AReadOnlyBlockDeviceIsWriteProtected) {
  const auto before = ReadBytes(image);
  {
    LoopDevice device(image, true);
    if (device.path().empty()) GTEST_SKIP() << device.whyNot();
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
