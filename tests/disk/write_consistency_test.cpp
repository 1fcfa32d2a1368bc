// What a stop at any moment of the fill leaves on the medium, and what one
// chunk of the fill costs in host writes.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/support/test_media.h"

namespace {

class WriteConsistency : public ScratchDiskTest {};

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
    // The state a power cut would leave now: the file still open.
    RunOrFail("cp " + ShellQuote(image) + " " + ShellQuote(snapshot));
    std::string report;
    ASSERT_EQ(FsckExitCode(snapshot, &report), 0) << "after write " << writes << "\n" << report;
    const std::string listing = RunOrFail("mdir -a -i " + ShellQuote(snapshot) + " " + MtoolsFillFile);
    std::uint64_t size = 0;
    std::istringstream(listing.substr(listing.find("$$$") + 3)) >> size;
    ASSERT_EQ(size, total * 512u) << listing;
  } while (written != 0);
  EXPECT_EQ(total, 1426u - 10u);  // the data space less KEEP.BIN's 5 clusters of 1024
  CloseRecordFile(fill);
  EXPECT_EQ(TakeFileStatus(), 0);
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
    // The data in one run, one or two FAT sectors in each of the two
    // copies, one directory sector.
    EXPECT_LE(after.writes - before.writes, 6u) << "at record " << records;
    EXPECT_LE(after.bytesWritten - before.bytesWritten, written * 512u + 5 * 512u);
    if (records == 64) {
      EXPECT_EQ(after.flushes - before.flushes, 1u);  // for the entry's first cluster
    } else {
      EXPECT_EQ(after.flushes, before.flushes) << "at record " << records;
    }
  }
  EXPECT_EQ(records, 2847u);
  EXPECT_EQ(DriveFaults(1).flushes - flushesAtStart, 1u);
  const unsigned flushesBefore = DriveFaults(1).flushes;
  CloseRecordFile(fill);
  EXPECT_EQ(TakeFileStatus(), 0);
  EXPECT_EQ(DriveFaults(1).flushes, flushesBefore + 1);  // what the close wrote is on the medium
}

}  // namespace
