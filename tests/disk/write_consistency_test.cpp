// What a stop at any moment of the fill leaves on the medium, and what one
// chunk of the fill costs in host writes: its data alone, the FAT and the
// entry waiting in memory for the close.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/support/test_media.h"

namespace {

class WriteConsistency : public ScratchDiskTest {
 protected:
  // The fill file's size as mtools reads it from the image.
  static std::uint64_t SizeOnDisk(const std::string& path) {
    const std::string listing = RunOrFail("mdir -a -i " + ShellQuote(path) + " " + MtoolsFillFile);
    std::uint64_t size = 0;
    std::istringstream(listing.substr(listing.find("$$$") + 3)) >> size;
    return size;
  }
};

TEST_F(WriteConsistency, AfterEveryWriteTheFatCopiesAndTheEntryAgree) {
  MakeFloppy(image, 720);
  WritePatternFile(dir / "keep", 5000, 1);
  RunOrFail("mcopy -i " + ShellQuote(image) + " " + ShellQuote(dir / "keep") + " ::KEEP.BIN");
  AssignImageDrive(1, image);
  RecordFile fill;
  NameFile(fill, FillFilePathOn('A'));
  CreateRecordFile(fill, 512);
  ASSERT_EQ(TakeFileStatus(), 0);
  const std::vector<std::uint8_t> buffer(51200, 0xF6);
  const std::string snapshot = dir / "snapshot.img";
  std::uint32_t total = 0;
  std::uint16_t written = 0;
  int writes = 0;
  do {
    WriteRecords(fill, buffer.data(), 64, written);
    ASSERT_EQ(TakeFileStatus(), 0);
    total += written;
    ++writes;
    // The state a stop would leave now, the file still open: a clean disk
    // with the empty file its create made, the data in free clusters.
    RunOrFail("cp " + ShellQuote(image) + " " + ShellQuote(snapshot));
    std::string report;
    ASSERT_EQ(FsckExitCode(snapshot, &report), 0) << "after write " << writes << "\n" << report;
    ASSERT_EQ(SizeOnDisk(snapshot), 0u);
  } while (written != 0);
  EXPECT_EQ(total, 1426u - 10u);  // the data space less KEEP.BIN's 5 clusters of 1024
  CloseRecordFile(fill);
  EXPECT_EQ(TakeFileStatus(), 0);
  std::string report;
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  EXPECT_EQ(SizeOnDisk(image), total * 512u);
}

TEST_F(WriteConsistency, AChunkCostsOneDataWriteAndTheChangedSectors) {
  MakeFloppy(image, 1440);
  auto memory = std::make_shared<std::vector<std::uint8_t>>(ReadBytes(image));
  AssignMemoryDrive(1, memory);
  SetDriveFaults(1, DeviceFaults{});
  RecordFile fill;
  NameFile(fill, FillFilePathOn('A'));
  CreateRecordFile(fill, 512);
  ASSERT_EQ(TakeFileStatus(), 0);
  const std::vector<std::uint8_t> buffer(51200, 0xF6);
  std::uint32_t records = 0;
  std::uint16_t written = 0;
  const unsigned flushesAtStart = DriveFaults(1).flushes;
  while (true) {
    const DeviceFaults before = DriveFaults(1);
    WriteRecords(fill, buffer.data(), 64, written);
    ASSERT_EQ(TakeFileStatus(), 0);
    if (written == 0) break;
    records += written;
    const DeviceFaults& after = DriveFaults(1);
    // The data in one run, and nothing else.
    EXPECT_EQ(after.writes - before.writes, 1u) << "at record " << records;
    EXPECT_EQ(after.bytesWritten - before.bytesWritten, written * 512u) << "at record " << records;
    EXPECT_EQ(after.flushes, before.flushes) << "at record " << records;
  }
  EXPECT_EQ(records, 2847u);
  EXPECT_EQ(DriveFaults(1).flushes, flushesAtStart);
  const DeviceFaults before = DriveFaults(1);
  CloseRecordFile(fill);
  EXPECT_EQ(TakeFileStatus(), 0);
  // Each FAT copy in one run (its 9 sectors), the entry's root sector; a
  // flush after the data, one after the FAT copies, one after the entry.
  EXPECT_EQ(DriveFaults(1).writes - before.writes, 3u);
  EXPECT_EQ(DriveFaults(1).bytesWritten - before.bytesWritten, (2 * 9 + 1) * 512u);
  EXPECT_EQ(DriveFaults(1).flushes, before.flushes + 3);
}

}  // namespace
