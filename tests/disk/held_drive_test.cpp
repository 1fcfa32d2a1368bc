// A drive held for one operation (HoldDrive ... ReleaseDrive): its medium
// is opened, locked and read once, the calls that only read are answered
// from that reading, and every call that writes still looks at the medium
// first. A changed disk, another program's change and a failed write are
// seen as without a hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/fixtures/system_operations.h"
#include "tests/support/test_media.h"

namespace {

using Image = std::vector<std::uint8_t>;

// Drive A: over bytes in memory, with its opens and host accesses counted.
struct CountedDrive {
  std::shared_ptr<Image> image;
  unsigned opens = 0;
  DeviceFaults faults;
};

void AssignCountedDrive(const std::shared_ptr<CountedDrive>& drive) {
  AssignDriveMedium(1, [drive](std::unique_ptr<Medium>& medium) {
    ++drive->opens;
    medium = WithFaults(MakeMemoryMedium(drive->image), &drive->faults);
    return DosOk;
  });
}

// What a program asks of a disk before an operation: the counts and the
// probe's open, as the menus' map and probe ask them.
void ExamineAsTheMenusDo() {
  DirEntry entry;
  FindEntry(FillFilePathOn('A'), 7, entry);
  EXPECT_EQ(DosStatus, DosNoMoreFiles);
  EXPECT_EQ(DriveCapacity(1), 708 * 512);
  EXPECT_GT(DriveFreeSpace(1), 0);
  RecordFile probe;
  NameFile(probe, FillFilePathOn('A'));
  OpenRecordFile(probe, 512);
  EXPECT_EQ(TakeFileStatus(), DosFileNotFound);
}

class HeldDrive : public KeepDiskTest {
 protected:
  std::shared_ptr<CountedDrive> Counted() {
    auto drive = std::make_shared<CountedDrive>();
    drive->image = std::make_shared<Image>(ReadBytes(image));
    AssignCountedDrive(drive);
    return drive;
  }
};

TEST_F(HeldDrive, IsOpenedOnceAndReadOnceForEveryCallThatOnlyReads) {
  auto unheld = Counted();
  ExamineAsTheMenusDo();
  EXPECT_EQ(unheld->opens, 4u) << "without a hold each call opens the medium";

  auto held = Counted();
  ASSERT_EQ(HoldDrive(1), 0);
  ExamineAsTheMenusDo();
  EXPECT_EQ(held->opens, 1u);
  // The boot sector, then the rest of the FATs and the root.
  EXPECT_EQ(held->faults.reads, 2u);
  EXPECT_EQ(ReleaseDrive(1), 0);
  EXPECT_EQ(held->faults.writes, 0u);
  EXPECT_EQ(held->faults.flushes, 0u);
  // Released, the medium is given back: the next call opens it again.
  EXPECT_EQ(DriveCapacity(1), 708 * 512);
  EXPECT_EQ(held->opens, 2u);
}

TEST_F(HeldDrive, AWriteLooksAtTheMediumAndFindsAnotherProgramsChange) {
  auto drive = Counted();
  ASSERT_EQ(HoldDrive(1), 0);
  const std::int32_t freeBefore = DriveFreeSpace(1);
  // Another program (mtools takes no lock) copies a file onto the disk.
  WriteBytes(image, *drive->image);
  PutPatternFile(image, "OTHER.BIN", 9000, 2);
  *drive->image = ReadBytes(image);
  const auto files = UserFiles(image);
  // What only reads keeps to the reading of the hold ...
  EXPECT_EQ(DriveFreeSpace(1), freeBefore);
  // ... what writes looks first, and works on the disk as it is now.
  RecordFile fill;
  NameFile(fill, FillFilePathOn('A'));
  CreateRecordFile(fill, 512);
  ASSERT_EQ(TakeFileStatus(), 0);
  const Image chunk(32768, 0xF6);
  std::uint16_t written = 0;
  WriteRecords(fill, chunk.data(), 64, written);
  ASSERT_EQ(TakeFileStatus(), 0);
  EXPECT_EQ(written, 64);
  CloseRecordFile(fill);
  ASSERT_EQ(TakeFileStatus(), 0);
  EXPECT_EQ(DriveFreeSpace(1), freeBefore - 9216 - 64 * 512);
  EXPECT_EQ(ReleaseDrive(1), 0);
  EXPECT_EQ(drive->opens, 2u) << "the changed disk is mounted afresh";
  WriteBytes(image, *drive->image);
  std::string report;
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  EXPECT_EQ(FileDifferences(files, UserFiles(image)), "");
}

TEST_F(HeldDrive, AnImageReplacedUnderItsPathIsAnotherDiskToTheNextWrite) {
  AssignImageDrive(1, image);
  ASSERT_EQ(HoldDrive(1), 0);
  EXPECT_EQ(DriveCapacity(1), 708 * 512);
  const std::string other = dir / "other.img";
  MakeFloppy(other, 720);
  const Image otherBytes = ReadBytes(other);
  ASSERT_EQ(std::rename(other.c_str(), image.c_str()), 0);
  RecordFile fill;
  NameFile(fill, FillFilePathOn('A'));
  CreateRecordFile(fill, 512);
  ASSERT_EQ(TakeFileStatus(), 0);
  CloseRecordFile(fill);
  ASSERT_EQ(TakeFileStatus(), 0);
  // The create went to the disk now in the drive, whose size the calls
  // after it give; the first disk was not written.
  EXPECT_EQ(DriveCapacity(1), 1426 * 512);
  EXPECT_EQ(ReleaseDrive(1), 0);
  EXPECT_NE(ReadBytes(image), otherBytes);
  EXPECT_EQ(FillFileBytes(image), 0);
  EXPECT_EQ(FsckExitCode(image), 0);
}

// A removal whose FAT write fails has deleted the entry on the medium but
// not freed its clusters: a held drive then reads the medium afresh, and
// the free space it gives is the medium's, not what memory meant to write.
TEST_F(HeldDrive, AfterAFailedWriteTheMediumIsReadAfresh) {
  PutFillFile(image, 20000, FinishedFillFlags);
  const std::int32_t freeWithFill = static_cast<std::int32_t>(MdirFreeBytes(image));
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "not held");
    ResetDosServices();
    auto drive = Counted();
    if (held) {
      ASSERT_EQ(HoldDrive(1), 0);
    }
    RecordFile fill;
    NameFile(fill, FillFilePathOn('A'));
    ChangeAttributes(fill, 0);
    ASSERT_EQ(DosStatus, 0);
    // Not held: the attributes' entry, the deleted entry, then the first FAT
    // copy; held: the deleted entry (its attributes with it), the first copy.
    drive->faults.failWriteNumber = drive->faults.writes + 2;
    EraseRecordFile(fill);
    EXPECT_EQ(TakeFileStatus(), DosWriteFault);
    drive->faults.failWriteNumber = 0;
    EXPECT_EQ(DriveFreeSpace(1), freeWithFill) << "the clusters are not free on the medium";
    if (held) {
      EXPECT_EQ(ReleaseDrive(1), 0);
    }
  }
}

// Inside a hold, a change that only takes attributes away waits in memory:
// the disk keeps the read-only file until the change goes out, with the
// deletion that follows it (one write of the entry's sector, then the two
// FAT copies) or at the hold's end; a call that fails, or another disk in
// the drive, drops it, and the disk keeps what it had.
enum class AfterTheChange { Erase, Release, ReleaseFlushFails, EraseReadFails, DiskChanged };

struct HeldChangeCase {
  const char* name;
  AfterTheChange next;
  std::uint16_t release;      // ReleaseDrive's answer
  unsigned writes;            // host writes in all
  bool fileLeft;              // the fill file is still on the medium
  bool readOnlyLeft;          // and read-only there
};

const HeldChangeCase HeldChangeCases[] = {
    {"erase", AfterTheChange::Erase, 0, 3, false, false},
    {"release", AfterTheChange::Release, 0, 1, true, false},
    // Written, its flush failing, and put back as it was.
    {"release, its flush failing", AfterTheChange::ReleaseFlushFails, DosWriteFault, 2, true, true},
    {"erase, its look failing", AfterTheChange::EraseReadFails, 0, 0, true, true},
    {"another disk put in", AfterTheChange::DiskChanged, DosAccessDenied, 0, false, false},
};

TEST_F(HeldDrive, AnAttributeChangeTakingAttributesAwayWaitsForTheNextChange) {
  PutFillFile(image, 20000, FinishedFillFlags);
  const auto files = UserFiles(image);
  const Image protectedDisk = ReadBytes(image);
  for (const HeldChangeCase& c : HeldChangeCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(image, protectedDisk);
    ResetDosServices();
    auto drive = Counted();
    const Image start = *drive->image;
    ASSERT_EQ(HoldDrive(1), 0);
    RecordFile fill;
    NameFile(fill, FillFilePathOn('A'));
    ChangeAttributes(fill, 0);
    ASSERT_EQ(DosStatus, 0);
    EXPECT_EQ(drive->faults.writes, 0u);
    EXPECT_EQ(*drive->image, start) << "the disk keeps the read-only file for now";
    const Image other = [&] {
      MakeFloppy(dir / "other.img", 360);
      return ReadBytes(dir / "other.img");
    }();
    switch (c.next) {
      case AfterTheChange::Erase:
        EraseRecordFile(fill);
        EXPECT_EQ(TakeFileStatus(), 0);
        EXPECT_EQ(drive->faults.flushes, 2u) << "after the entry, after the FAT copies";
        break;
      case AfterTheChange::Release:
        break;
      case AfterTheChange::ReleaseFlushFails:
        drive->faults.failFlush = true;
        break;
      case AfterTheChange::EraseReadFails:
        drive->faults.failReadNumber = drive->faults.reads + 1;
        EraseRecordFile(fill);
        EXPECT_EQ(TakeFileStatus(), DosReadFault);
        drive->faults.failReadNumber = 0;
        {
          // Read afresh: the attributes the disk has.
          DirEntry found;
          FindEntry(FillFilePathOn('A'), 7, found);
          EXPECT_EQ(DosStatus, 0);
          EXPECT_EQ(found.attributes & 7, 7);
        }
        break;
      case AfterTheChange::DiskChanged:
        *drive->image = other;
        break;
    }
    EXPECT_EQ(ReleaseDrive(1), c.release);
    drive->faults.failFlush = false;
    EXPECT_EQ(drive->faults.writes, c.writes);
    if (c.next == AfterTheChange::DiskChanged) {
      EXPECT_EQ(*drive->image, other) << "the other disk is not written";
      continue;
    }
    WriteBytes(image, *drive->image);
    EXPECT_EQ(FillFileBytes(image) >= 0, c.fileLeft);
    if (c.fileLeft) {
      EXPECT_EQ(FillFileAttributes(image).find('R') != std::string::npos, c.readOnlyLeft)
          << FillFileAttributes(image);
    }
    std::string report;
    EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
    EXPECT_EQ(FileDifferences(files, UserFiles(image)), "");
  }
}

// Inside a hold, a file's create leaves its entry to the file's close; the
// operation's flushes are those its write order needs: at the close, after
// the data and after the FAT copies (everything the entry names is on the
// medium before the entry goes out); then one after the entry with its size
// and the attributes that mark it finished, which share a sector: whichever
// of its versions a power cut leaves lies over a FAT that is there.
TEST_F(HeldDrive, AProtectionOfAnImageFileFlushesWhereItsOrderNeedsIt) {
  auto drive = Counted();
  ASSERT_EQ(HoldDrive(1), 0);
  RecordFile fill;
  NameFile(fill, FillFilePathOn('A'));
  CreateRecordFile(fill, 512);
  ASSERT_EQ(TakeFileStatus(), 0);
  EXPECT_EQ(drive->faults.writes, 1u);
  EXPECT_EQ(drive->faults.flushes, 0u) << "the new entry waits for the close";
  // The hold's end puts what was written in it on the medium; the open
  // file keeps the drive.
  EXPECT_EQ(ReleaseDrive(1), 0);
  EXPECT_EQ(drive->faults.flushes, 1u);
  EXPECT_EQ(drive->opens, 1u);
  CloseRecordFile(fill);
  ASSERT_EQ(TakeFileStatus(), 0);
  EXPECT_EQ(drive->faults.flushes, 1u) << "the close had nothing more to flush";

  ResetDosServices();
  drive = Counted();
  ASSERT_EQ(HoldDrive(1), 0);
  const OperationRun run = RunProtection(1);
  ASSERT_FALSE(run.failed) << run.message;
  EXPECT_EQ(ReleaseDrive(1), 0);
  EXPECT_EQ(drive->opens, 1u);
  EXPECT_EQ(drive->faults.flushes, 3u);
}

}  // namespace

// Inside a hold, a closed file's entry is flushed by what follows it or by
// the hold's end: where nothing follows, the hold's end is the flush that
// tells whether the file reached the medium, and its failure is the
// release's. Outside a hold the close flushes the entry itself.
TEST_F(HeldDrive, AClosedFilesEntryIsFlushedByTheHoldsEnd) {
  const Image start = ReadBytes(image);
  for (const bool flushFails : {false, true}) {
    SCOPED_TRACE(flushFails ? "the hold's flush failing" : "the hold's flush succeeding");
    WriteBytes(image, start);
    ResetDosServices();
    auto drive = Counted();
    ASSERT_EQ(HoldDrive(1), 0);
    RecordFile file;
    NameFile(file, FillFilePathOn('A'));
    CreateRecordFile(file, 512);
    ASSERT_EQ(TakeFileStatus(), 0);
    const std::vector<std::uint8_t> records(4 * 512, 0xF6);
    std::uint16_t written = 0;
    WriteRecords(file, records.data(), 4, written);
    ASSERT_EQ(TakeFileStatus(), 0);
    ASSERT_EQ(written, 4);
    CloseRecordFile(file);
    ASSERT_EQ(TakeFileStatus(), 0);
    // After the data and after the FAT copies; the entry went out after them.
    EXPECT_EQ(drive->faults.flushes, 2u);
    const unsigned writes = drive->faults.writes;
    drive->faults.failFlush = flushFails;
    EXPECT_EQ(ReleaseDrive(1), flushFails ? DosWriteFault : 0);
    drive->faults.failFlush = false;
    EXPECT_EQ(drive->faults.writes, writes) << "the release writes nothing more";
    EXPECT_EQ(drive->faults.flushes, 3u) << "the entry's flush, failing or not";
    WriteBytes(image, *drive->image);
    EXPECT_EQ(FillFileBytes(image), 4 * 512);
    std::string report;
    EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  }

  WriteBytes(image, start);
  ResetDosServices();
  auto unheld = Counted();
  RecordFile file;
  NameFile(file, FillFilePathOn('A'));
  CreateRecordFile(file, 512);
  ASSERT_EQ(TakeFileStatus(), 0);
  const std::vector<std::uint8_t> record(512, 0xF6);
  std::uint16_t written = 0;
  WriteRecords(file, record.data(), 1, written);
  ASSERT_EQ(TakeFileStatus(), 0);
  CloseRecordFile(file);
  ASSERT_EQ(TakeFileStatus(), 0);
  EXPECT_EQ(unheld->faults.flushes, 3u) << "without a hold the close flushes its entry";
}
