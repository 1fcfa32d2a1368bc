// The error stop keeps its "Runtime error NNN at XXXX:XXXX." and, when the
// host gave a reason for the failure, adds one English line on the error
// stream that names it, as Unix tools do: "zelbor: IMAGE: REASON".
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <regex>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/fixtures/system_operations.h"
#include "tests/support/test_media.h"

namespace {

class HostReason : public KeepDiskTest {
 protected:
  void SetUp() override {
    KeepDiskTest::SetUp();
    files = ExtractAllFiles(image);
    base = ReadBytes(image);
  }
  void ExpectOtherFilesKept(const std::string& what) {
    EXPECT_EQ(FileDifferences(files, UserFiles(image)), "") << what;
  }
  std::map<std::string, std::string> files;
  std::vector<std::uint8_t> base;
};

const std::regex RuntimeErrorLine(R"(Runtime error \d{3} at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n)");

TEST_F(HostReason, AFailedHostWriteIsNamedAfterTheRuntimeError) {
  struct Case {
    int error;
    const char* reason;
  };
  const Case cases[] = {
      {ENOSPC, "No space left on device"},
      {EDQUOT, "Disk quota exceeded"},
      {EFBIG, "File too large"},
      {EIO, "Input/output error"},
  };
  for (const Case& c : cases) {
    const std::string what = c.reason;
    WriteBytes(image, base);
    AssignImageDrive(1, image);
    DeviceFaults faults;
    faults.failWriteNumber = 6;  // the second chunk's data
    faults.failLaterWrites = true;
    faults.writeErrno = c.error;
    SetDriveFaults(1, faults);
    const OperationRun run = RunProtection(1);
    EXPECT_EQ(run.exitCode, DosWriteFault) << what;
    EXPECT_TRUE(std::regex_match(run.console, RuntimeErrorLine)) << what << ": " << run.console;
    EXPECT_EQ(run.console.substr(0, 17), "Runtime error 160") << what;
    EXPECT_EQ(run.errors, "zelbor: " + image + ": " + c.reason + "\n") << what;
    ResetDosServices();
    ExpectOtherFilesKept(what);
  }
}

// A real host refusal: with a file size limit every write past 100 KB of
// the image fails with EFBIG.
TEST_F(HostReason, AFileSizeLimitIsNamed) {
  const std::string named = "zelbor: " + image + ": File too large\n";
  const int child = ProtectionUnderFileSizeLimit(image, 100 * 1024, [&](const OperationRun& run) {
    return run.exitCode == DosWriteFault && run.errors == named;
  });
  ASSERT_NE(child, -1);
  EXPECT_EQ(child, 0);
  std::string report;
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  ExpectOtherFilesKept("file size limit");
}

TEST_F(HostReason, ADiskTakenOutDuringTheFillIsNamed) {
  AssignImageDrive(1, image);
  const std::string away = dir / "away.img";
  // Before the third chunk's data: that write still reaches the disk that
  // was taken out (it is open), and the look before the fourth finds none.
  SetDriveFaults(1, BeforeWrite(10, [path = image, away] {
    ASSERT_EQ(std::rename(path.c_str(), away.c_str()), 0);
  }));
  const OperationRun run = RunProtection(1);
  EXPECT_EQ(run.exitCode, DosDriveNotReady);
  EXPECT_EQ(run.console.substr(0, 17), "Runtime error 152");
  EXPECT_EQ(run.errors, "zelbor: " + image + ": No such file or directory\n");
}

// A failure that is no host's (a disk changed under the open file) has no
// reason line, and no reason of an earlier failure is carried over to it.
TEST_F(HostReason, OnlyTheHostsOwnFailureIsNamed) {
  const std::string other = dir / "other.img";
  MakeFloppy(other, 360);
  AssignImageDrive(1, image);
  DeviceFaults faults;
  faults.failReadNumber = 1;
  SetDriveFaults(1, faults);
  EXPECT_EQ(DriveCapacity(1), -1);  // a read fault, with its reason

  SetDriveFaults(1, BeforeWrite(10, [path = image, other] {
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  }));
  const OperationRun run = RunProtection(1);
  EXPECT_EQ(run.exitCode, DosInvalidHandle);
  EXPECT_EQ(run.console.substr(0, 17), "Runtime error 006");
  EXPECT_EQ(run.errors, "");

  // The same for a file operation that fails before it reaches a drive.
  faults = DeviceFaults{};
  faults.failReadNumber = 1;
  SetDriveFaults(1, faults);
  EXPECT_EQ(DriveFreeSpace(1), -1);
  RecordFile closed;
  NameFile(closed, FillFilePathOn('A'));
  std::uint16_t written = 0;
  WriteRecords(closed, "", 1, written);
  EXPECT_EQ(FileStatus, DosFileNotOpen);
  EXPECT_EQ(FileStatusReason(), "");
}

}  // namespace
