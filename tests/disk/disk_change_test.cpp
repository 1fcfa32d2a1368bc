// A disk changed while a file on it is open: the drive stays mounted for
// the open file, yet nothing of the old disk's FAT or directory may ever be
// written onto the new one.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/fixtures/system_operations.h"

namespace {

class DiskChange : public ScratchDiskTest {
 protected:
  void MakeDisk(const std::string& path, const std::string& fileName, unsigned seed) {
    MakeFloppy(path, 360);
    WritePatternFile(dir / "source", 4000, seed);
    RunOrFail("mcopy -i " + ShellQuote(path) + " " + ShellQuote(dir / "source") + " ::" + fileName);
  }
};

TEST_F(DiskChange, AHandleLeftOpenDoesNotHideWhatAnotherToolWrote) {
  MakeDisk(image, "KEEP.TXT", 1);
  AssignDrive(1, image);
  // Binding a new name leaves the handle open, as DOS leaves it.
  RecordFile probe;
  NameFile(probe, TextFromBytes("A:\\KEEP.TXT"));
  OpenRecordFile(probe, 512);
  ASSERT_EQ(TakeFileStatus(), 0);
  NameFile(probe, TextFromBytes("A:\\KEEP.TXT"));

  // mtools takes no lock, so it can change the disk meanwhile.
  WritePatternFile(dir / "new", 9000, 2);
  RunOrFail("mcopy -i " + ShellQuote(image) + " " + ShellQuote(dir / "new") + " ::NEW.TXT");
  const auto files = ExtractAllFiles(image);
  const std::int32_t freeNow = static_cast<std::int32_t>(MdirFreeBytes(image));
  EXPECT_EQ(DriveFreeSpace(1), freeNow);

  const OperationRun protection = RunProtection(1);
  EXPECT_FALSE(protection.failed);
  EXPECT_EQ(protection.fillUnits * 512, static_cast<std::uint32_t>(freeNow));
  std::string report;
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  auto after = ExtractAllFiles(image);
  EXPECT_EQ(after.erase(ExtractedFillFile), 1u);
  EXPECT_EQ(FileDifferences(files, after), "");
}

TEST_F(DiskChange, ADiskChangedInTheMiddleOfTheFillIsNotWritten) {
  struct Case {
    const char* name;
    const char* command;  // OTHER becomes the disk at IMG
  };
  const Case cases[] = {
      {"image replaced by another file", "mv OTHER IMG"},
      {"image overwritten in place", "cp OTHER IMG && rm OTHER"},
  };
  for (const Case& c : cases) {
    MakeDisk(image, "FIRST.BIN", 1);
    const std::string other = dir / "other.img";
    MakeDisk(other, "OTHER.BIN", 2);
    const auto otherBytes = ReadBytes(other);
    AssignDrive(1, image);
    RecordFile fill;
    NameFile(fill, FillFilePathOn('A'));
    CreateRecordFile(fill, 512);
    ASSERT_EQ(TakeFileStatus(), 0) << c.name;
    const std::vector<std::uint8_t> buffer(32768, 0xF6);
    std::uint16_t written = 0;
    WriteRecords(fill, buffer.data(), 64, written);
    ASSERT_EQ(written, 64) << c.name;

    RunOrFail(WithPaths(c.command, {{"OTHER", other}, {"IMG", image}}));

    WriteRecords(fill, buffer.data(), 64, written);
    EXPECT_EQ(TakeFileStatus(), DosInvalidHandle) << c.name;
    EXPECT_EQ(written, 0) << c.name;
    CloseRecordFile(fill);
    EXPECT_EQ(TakeFileStatus(), DosInvalidHandle) << c.name;
    CloseAllDosFiles();
    EXPECT_EQ(ReadBytes(image), otherBytes) << c.name;
    // The new disk is seen as it is.
    DirEntry entry;
    FindEntry(TextFromBytes("A:\\OTHER.BIN"), 7, entry);
    EXPECT_EQ(DosStatus, 0) << c.name;
    ResetDosServices();
  }
}

}  // namespace
