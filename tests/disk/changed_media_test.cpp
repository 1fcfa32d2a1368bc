// A medium that changes under an open file in ways other than a swap: an
// image cut short, a disk taken out, a read that fails while the drive
// looks whether its disk was changed. Each ends in the failure that names
// what happened, and nothing is written where it does not belong.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/fixtures/system_operations.h"
#include "tests/support/test_media.h"

namespace {

using Image = std::vector<std::uint8_t>;

class ChangedMedia : public ScratchDiskTest {
 protected:
  // A 360 KB disk with KEEP.BIN in clusters 2-5; the fill starts after it.
  void MakeDisk() {
    MakeKeepDisk(image);
    files = ExtractAllFiles(image);
  }
  // The fill file created on drive A: and one chunk of 64 records written.
  void StartFill(RecordFile& fill) {
    NameFile(fill, FillFilePathOn('A'));
    CreateRecordFile(fill, 512);
    ASSERT_EQ(TakeFileStatus(), 0);
    std::uint16_t written = 0;
    WriteRecords(fill, chunk.data(), 64, written);
    ASSERT_EQ(TakeFileStatus(), 0);
    ASSERT_EQ(written, 64);
  }
  // fsck.fat finds the image clean, every other file is as it was, and the
  // fill file holds records records.
  void ExpectSoundDisk(const std::string& what, std::uint32_t records) {
    std::string report;
    EXPECT_EQ(FsckExitCode(image, &report), 0) << what << "\n" << report;
    auto after = ExtractAllFiles(image);
    ASSERT_EQ(after.count(ExtractedFillFile), 1u) << what;
    EXPECT_EQ(after[ExtractedFillFile], std::string(records * 512, '\xF6')) << what;
    after.erase(ExtractedFillFile);
    EXPECT_EQ(FileDifferences(files, after), "") << what;
  }
  std::map<std::string, std::string> files;
  const Image chunk = Image(32768, 0xF6);
};

TEST_F(ChangedMedia, AnImageCutShortUnderAnOpenFileIsNeverWrittenAgain) {
  struct Cut {
    const char* name;
    std::size_t bytes;
  };
  // The fill's first chunk ends at 43008, the next one would reach 75776.
  const Cut cuts[] = {
      {"cut inside the next chunk", 64 * 1024},
      {"cut after the next chunk", 200 * 1024},
      {"cut to the boot sector, the FATs and the root", 6 * 1024},
      {"cut to nothing", 0},
  };
  for (const Cut& cut : cuts) {
    MakeDisk();
    AssignImageDrive(1, image);
    RecordFile fill;
    StartFill(fill);
    const Image whole = ReadBytes(image);
    ASSERT_EQ(::truncate(image.c_str(), static_cast<off_t>(cut.bytes)), 0);

    std::uint16_t written = 9;
    WriteRecords(fill, chunk.data(), 64, written);
    EXPECT_EQ(TakeFileStatus(), DosDriveNotReady) << cut.name;
    EXPECT_EQ(written, 0) << cut.name;
    CloseRecordFile(fill);
    EXPECT_EQ(TakeFileStatus(), DosDriveNotReady) << cut.name;
    CloseAllDosFiles();
    ResetDosServices();

    // Not a byte was written after the cut, and the image did not grow
    // back with a hole.
    Image now = ReadBytes(image);
    EXPECT_EQ(now, Image(whole.begin(), whole.begin() + static_cast<long>(cut.bytes)))
        << cut.name;
    // With its lost part put back the disk is whole: the fill file as its
    // create left it (its first chunk's FAT and size never went out), and
    // every other file as it was.
    now.insert(now.end(), whole.begin() + static_cast<long>(now.size()), whole.end());
    WriteBytes(image, now);
    ExpectSoundDisk(cut.name, 0);
  }
}

TEST_F(ChangedMedia, AnImageCutShortDuringTheFillEndsInTheErrorStop) {
  MakeDisk();
  AssignImageDrive(1, image);
  // Write 1 is the new entry; each chunk then writes its data, both FAT
  // copies and the entry: write 10 is the third chunk's data.
  SetDriveFaults(1, BeforeWrite(10, [path = image] {
    ASSERT_EQ(::truncate(path.c_str(), 64 * 1024), 0);
  }));
  const OperationRun run = RunProtection(1);
  EXPECT_EQ(run.exitCode, DosDriveNotReady) << run.message;
  EXPECT_EQ(run.console.substr(0, 18), "Runtime error 152 ");
  EXPECT_EQ(run.errors,
            "zelbor: " + image + ": the image was cut short to 65536 of its 368640 bytes\n");
  EXPECT_EQ(ReadBytes(image).size(), 64u * 1024);
}

TEST_F(ChangedMedia, AReadFaultWhileLookingForAChangedDiskIsAReadFault) {
  // The look before a chunk on an image file reads the boot sector and the
  // FAT sectors the chunk takes.
  for (unsigned failing = 1; failing <= 2; ++failing) {
    const std::string what = "read " + std::to_string(failing) + " of the look fails";
    MakeDisk();
    AssignImageDrive(1, image);
    RecordFile fill;
    StartFill(fill);
    DeviceFaults faults;
    faults.failReadNumber = failing;
    SetDriveFaults(1, faults);
    std::uint16_t written = 9;
    WriteRecords(fill, chunk.data(), 64, written);
    EXPECT_EQ(TakeFileStatus(), DosReadFault) << what;
    EXPECT_EQ(written, 0) << what;
    EXPECT_EQ(FileStatusReason(), "") << what;  // taken by TakeFileStatus
    // The fault said nothing about a changed disk: the file stays open,
    // and once the medium reads again the fill goes on.
    WriteRecords(fill, chunk.data(), 64, written);
    EXPECT_EQ(TakeFileStatus(), 0) << what;
    EXPECT_EQ(written, 64) << what;
    CloseRecordFile(fill);
    EXPECT_EQ(TakeFileStatus(), 0) << what;
    ResetDosServices();
    ExpectSoundDisk(what, 128);
  }
}

TEST_F(ChangedMedia, ADiskTakenOutUnderAnOpenFileIsNotReady) {
  // Taken out before the next write, or before the close (as when a key
  // stopped the fill): either finds no disk in the drive.
  for (const bool writeFirst : {true, false}) {
    const std::string what = writeFirst ? "write" : "close";
    MakeDisk();
    AssignImageDrive(1, image);
    RecordFile fill;
    StartFill(fill);
    const std::string away = dir / "away.img";
    ASSERT_EQ(std::rename(image.c_str(), away.c_str()), 0);
    if (writeFirst) {
      std::uint16_t written = 9;
      WriteRecords(fill, chunk.data(), 64, written);
      EXPECT_EQ(TakeFileStatus(), DosDriveNotReady) << what;
      EXPECT_EQ(written, 0) << what;
    } else {
      CloseRecordFile(fill);
      EXPECT_EQ(TakeFileStatus(), DosDriveNotReady) << what;
      EXPECT_FALSE(fill.open) << what;
    }
    // Put back, the disk is as the create left it (the first chunk's FAT
    // and size were still in memory), and usable.
    ASSERT_EQ(std::rename(away.c_str(), image.c_str()), 0);
    EXPECT_EQ(DriveCapacity(1), 708 * 512) << what;
    CloseAllDosFiles();
    ResetDosServices();
    ExpectSoundDisk("taken out before the " + what, 0);
  }
}

// A write that finds the disk gone (taken out, or another disk that cannot
// be read in its place) loses the handle with the disk: the close that
// follows gives the same reason, not an invalid handle, and writes
// nothing, even with the disk back in the drive.
TEST_F(ChangedMedia, AHandleLostWithItsDiskIsClosedWithTheReason) {
  struct Case {
    const char* name;
    DosCode code;
  };
  for (const Case c : {Case{"the disk taken out", DosDriveNotReady},
                       Case{"another disk that cannot be read", DosReadFault}}) {
    MakeDisk();
    AssignImageDrive(1, image);
    RecordFile fill;
    StartFill(fill);
    const Image first = ReadBytes(image);
    const std::string away = dir / "away.img";
    ASSERT_EQ(std::rename(image.c_str(), away.c_str()), 0);
    if (c.code == DosReadFault) {
      MakeFloppy(image, 720);
      DeviceFaults faults;
      faults.failReadNumber = 1;  // the new disk's boot sector
      SetDriveFaults(1, faults);
    }
    std::uint16_t written = 9;
    WriteRecords(fill, chunk.data(), 64, written);
    EXPECT_EQ(TakeFileStatus(), c.code) << c.name;
    EXPECT_EQ(written, 0) << c.name;
    // The first disk back in the drive: the handle stands for nothing on
    // it any more.
    ASSERT_EQ(std::rename(away.c_str(), image.c_str()), 0);
    WriteRecords(fill, chunk.data(), 64, written);
    EXPECT_EQ(TakeFileStatus(), DosInvalidHandle) << c.name;
    CloseRecordFile(fill);
    EXPECT_EQ(TakeFileStatus(), c.code) << c.name;
    EXPECT_FALSE(fill.open) << c.name;
    CloseRecordFile(fill);
    EXPECT_EQ(TakeFileStatus(), DosFileNotOpen) << c.name;
    EXPECT_EQ(ReadBytes(image), first) << c.name;
    // The handle is free again: all of them can be opened.
    for (int i = 0; i < 15; ++i) {
      RecordFile other;
      NameFile(other, TextFromBytes("A:\\KEEP.BIN"));
      OpenRecordFile(other, 512);
      ASSERT_EQ(TakeFileStatus(), 0) << c.name << ", handle " << i;
    }
    CloseAllDosFiles();
    ResetDosServices();
    ExpectSoundDisk(c.name, 0);
  }
}

// A read that fails anywhere in the system's fill (the map, the create,
// the look before each chunk, the close, the attributes): the fill says
// so, or the error stop ends it with 161, never with another number; the
// volume stays clean and every other file as it was.
TEST_F(ChangedMedia, HostReadFailuresAtEveryPointOfTheFill) {
  MakeFloppy(image, 160);
  PutPatternFile(image, "KEEP.BIN", 1500, 3);
  const Image base = ReadBytes(image);
  files = ExtractAllFiles(image);
  bool reachedTheEnd = false;
  for (unsigned failing = 1; !reachedTheEnd && failing < 200; ++failing) {
    const std::string what = "read " + std::to_string(failing) + " fails";
    WriteBytes(image, base);
    AssignImageDrive(1, image);
    DeviceFaults faults;
    faults.failReadNumber = failing;
    SetDriveFaults(1, faults);
    const OperationRun run = RunProtection(1);
    reachedTheEnd = DriveFaults(1).reads < failing;
    if (run.exitCode != -1) {
      EXPECT_EQ(run.exitCode, DosReadFault) << what;
      EXPECT_EQ(run.console.substr(0, 18), "Runtime error 161 ") << what;
      EXPECT_EQ(run.errors, "zelbor: " + image + ": Input/output error\n") << what;
    }
    ResetDosServices();
    std::string report;
    EXPECT_EQ(FsckExitCode(image, &report), 0) << what << "\n" << report;
    EXPECT_EQ(FileDifferences(files, UserFiles(image)), "") << what;
  }
  EXPECT_TRUE(reachedTheEnd);
}

}  // namespace
