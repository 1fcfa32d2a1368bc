// Every way a medium can fail the disk services: foreign and damaged
// images, a write-protected medium, host read and write failures, a drive
// another program holds, and the error stop that ends the program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>

#include "platform/disk/drives.h"
#include "platform/disk/little_endian.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/program_exit.h"
#include "platform/pc/host.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/fixtures/system_operations.h"
#include "tests/protect/scenario_support.h"
#include "tests/support/test_media.h"

namespace {

using Image = std::vector<std::uint8_t>;
// One way of damaging an image, named for the failure message.
struct Damage {
  const char* name;
  std::function<void(Image&)> damage;
};

ScreenText Path(const std::string& bytes) { return TextFromBytes(bytes); }

// 360 KB layout: FAT copies at sectors 1 and 3, root directory at sector 5.
constexpr std::size_t Fat1 = 512, Fat2 = 3 * 512, Root = 5 * 512;

void SetFat12(Image& image, std::uint32_t cluster, std::uint32_t value) {
  for (std::size_t fat : {Fat1, Fat2}) {
    std::uint8_t* p = image.data() + fat + cluster + cluster / 2;
    std::uint16_t pair = Load16(p);
    pair = cluster & 1 ? static_cast<std::uint16_t>((pair & 0x000F) | (value << 4))
                       : static_cast<std::uint16_t>((pair & 0xF000) | value);
    Store16(p, pair);
  }
}

class DiskErrors : public ScratchDiskTest {
 protected:
  // VICTIM.DAT (entry 0, clusters 2-4) and KEEP.TXT on a 360 KB disk.
  Image MakeVictimDisk() {
    MakeFloppy(image, 360);
    WritePatternFile(dir / "victim", 3000, 1);
    WritePatternFile(dir / "keep", 500, 2);
    RunOrFail("mcopy -i " + ShellQuote(image) + " " + ShellQuote(dir / "victim") +
              " ::VICTIM.DAT");
    RunOrFail("mcopy -i " + ShellQuote(image) + " " + ShellQuote(dir / "keep") + " ::KEEP.TXT");
    return ReadBytes(image);
  }

  // The victim disk in drive A: and the fill file just created on it, open
  // for writing as a fill has it before its first write.
  void CreateFillOnVictimDisk(RecordFile& fill) {
    MakeVictimDisk();
    AssignImageDrive(1, image);
    NameFile(fill, FillFilePathOn('A'));
    CreateRecordFile(fill, 512);
    ASSERT_EQ(TakeFileStatus(), 0);
    ASSERT_TRUE(fill.open);
  }
};

TEST_F(DiskErrors, ForeignOrBrokenParameterBlocksAreAnUnknownMedium) {
  const Image good = MakeVictimDisk();
  const Damage cases[] = {
      {"no jump before the parameter block", [](Image& i) { i[0] = 0; }},
      {"sector size 0", [](Image& i) { Store16(&i[11], 0); }},
      {"sector size 300", [](Image& i) { Store16(&i[11], 300); }},
      {"sector size 8192", [](Image& i) { Store16(&i[11], 8192); }},
      {"3 sectors a cluster", [](Image& i) { i[13] = 3; }},
      {"0 sectors a cluster", [](Image& i) { i[13] = 0; }},
      {"no reserved sector", [](Image& i) { Store16(&i[14], 0); }},
      {"no FAT", [](Image& i) { i[16] = 0; }},
      {"no root entries", [](Image& i) { Store16(&i[17], 0); }},
      {"no sectors", [](Image& i) { Store16(&i[19], 0); Store32(&i[32], 0); }},
      {"media byte 12h", [](Image& i) { i[21] = 0x12; }},
      {"no FAT sectors", [](Image& i) { Store16(&i[22], 0); }},
      {"FAT too short for the clusters", [](Image& i) { Store16(&i[22], 1); }},
      {"reserved area over the whole disk", [](Image& i) { Store16(&i[14], 720); }},
      {"more sectors than the image holds", [](Image& i) { Store16(&i[19], 721); }},
      {"FAT32 fields", [](Image& i) { Store16(&i[17], 0); Store16(&i[22], 0); Store32(&i[36], 3); }},
      {"exFAT", [](Image& i) {
         std::fill(i.begin() + 11, i.begin() + 64, 0);
         std::memcpy(&i[3], "EXFAT   ", 8);
       }},
      {"image cut short", [](Image& i) { i.resize(100 * 1024); }},
      {"image of 100 bytes", [](Image& i) { i.resize(100); }},
      {"empty image", [](Image& i) { i.clear(); }},
  };
  for (const Damage& c : cases) {
    Image damaged = good;
    c.damage(damaged);
    WriteBytes(image, damaged);
    AssignImageDrive(1, image);
    EXPECT_EQ(DriveCapacity(1), -1) << c.name;
    EXPECT_EQ(DriveFreeSpace(1), -1) << c.name;
    DirEntry entry;
    FindEntry(Path("A:\\VICTIM.DAT"), 7, entry);
    EXPECT_EQ(DosStatus, DosUnknownMedium) << c.name;
    RecordFile file;
    NameFile(file, FillFilePathOn('A'));
    CreateRecordFile(file, 512);
    EXPECT_EQ(TakeFileStatus(), DosUnknownMedium) << c.name;
    EXPECT_EQ(ReadBytes(image), damaged) << c.name;
  }
}

TEST_F(DiskErrors, VolumesTheRealToolsMakeButDosDoesNotKnow) {
  const char* commands[] = {
      "mkfs.fat -C -F 16 -s 4 IMG 33000",  // FAT16 of 65812 units, beyond 65535
      "mkfs.fat -C -F 16 -s 2 IMG 40000",
      "mkfs.fat -C -F 32 -s 1 IMG 40000",
  };
  for (const char* command : commands) {
    std::remove(image.c_str());
    RunOrFail(WithPaths(command, {{"IMG", image}}) + " >/dev/null");
    AssignImageDrive(1, image);
    EXPECT_EQ(DriveCapacity(1), -1) << command;
    RecordFile file;
    NameFile(file, FillFilePathOn('A'));
    OpenRecordFile(file, 512);
    EXPECT_EQ(TakeFileStatus(), DosUnknownMedium) << command;
  }
}

TEST_F(DiskErrors, DamagedChainsStopTheOperationAndChangeNothing) {
  const Image good = MakeVictimDisk();
  const Damage cases[] = {
      {"chain loops back", [](Image& i) { SetFat12(i, 4, 2); }},
      {"chain loops on itself", [](Image& i) { SetFat12(i, 3, 3); }},
      {"chain leaves the volume", [](Image& i) { SetFat12(i, 3, 400); }},
      {"chain reaches a free cluster", [](Image& i) { SetFat12(i, 3, 0); }},
      {"chain reaches a bad cluster", [](Image& i) { SetFat12(i, 3, 0xFF7); }},
      {"chain reaches a reserved value", [](Image& i) { SetFat12(i, 3, 1); }},
      {"first cluster beyond the volume", [](Image& i) { Store16(&i[Root + 26], 1000); }},
      {"first cluster 1", [](Image& i) { Store16(&i[Root + 26], 1); }},
  };
  for (const Damage& c : cases) {
    Image damaged = good;
    c.damage(damaged);
    WriteBytes(image, damaged);
    AssignImageDrive(1, image);
    EXPECT_EQ(DriveCapacity(1), 708 * 512) << c.name;
    DirEntry entry;
    FindEntry(Path("A:\\VICTIM.DAT"), 7, entry);
    EXPECT_EQ(DosStatus, 0) << c.name;

    RecordFile file;
    NameFile(file, Path("A:\\VICTIM.DAT"));
    CreateRecordFile(file, 512);
    EXPECT_EQ(TakeFileStatus(), DosGeneralFailure) << c.name;
    EraseRecordFile(file);
    EXPECT_EQ(TakeFileStatus(), DosGeneralFailure) << c.name;
    OpenRecordFile(file, 512);
    ASSERT_EQ(TakeFileStatus(), 0) << c.name;
    std::uint16_t written = 9;
    const Image records(1024, 0x55);
    WriteRecords(file, records.data(), 2, written);
    EXPECT_EQ(TakeFileStatus(), DosGeneralFailure) << c.name;
    EXPECT_EQ(written, 0) << c.name;
    CloseRecordFile(file);
    EXPECT_EQ(TakeFileStatus(), 0) << c.name;
    EXPECT_EQ(ReadBytes(image), damaged) << c.name;
  }
}

// Whatever refuses writing, reading still works and nothing changes.
void ExpectWriteProtected(const std::string& what) {
  EXPECT_EQ(DriveCapacity(1), 708 * 512) << what;
  DirEntry entry;
  FindEntry(Path("A:\\VICTIM.DAT"), 7, entry);
  EXPECT_EQ(DosStatus, 0) << what;
  EXPECT_EQ(entry.size, 3000u) << what;

  RecordFile file;
  NameFile(file, FillFilePathOn('A'));
  CreateRecordFile(file, 512);
  EXPECT_EQ(TakeFileStatus(), DosWriteProtected) << what;
  NameFile(file, Path("A:\\VICTIM.DAT"));
  CreateRecordFile(file, 512);
  EXPECT_EQ(TakeFileStatus(), DosWriteProtected) << what;
  EraseRecordFile(file);
  EXPECT_EQ(TakeFileStatus(), DosWriteProtected) << what;
  ChangeAttributes(file, 7);
  EXPECT_EQ(DosStatus, DosWriteProtected) << what;
  // As on a floppy with its tab set, the open succeeds and the write fails.
  OpenRecordFile(file, 512);
  ASSERT_EQ(TakeFileStatus(), 0) << what;
  const Image records(512, 0);
  std::uint16_t written = 9;
  WriteRecords(file, records.data(), 1, written);
  EXPECT_EQ(TakeFileStatus(), DosWriteProtected) << what;
  EXPECT_EQ(written, 0);
  CloseRecordFile(file);
  EXPECT_EQ(TakeFileStatus(), 0) << what;
}

TEST_F(DiskErrors, WriteProtectedMediaGive150OnEveryWrite) {
  const Image good = MakeVictimDisk();
  AssignImageDrive(1, image);
  DeviceFaults faults;
  faults.refuseReadWriteOpen = true;
  SetDriveFaults(1, faults);
  ExpectWriteProtected("image that refuses the read-write open");
  EXPECT_EQ(ReadBytes(image), good);

  auto memory = std::make_shared<Image>(good);
  AssignMemoryDrive(1, memory, true);
  ExpectWriteProtected("write-protected memory medium");
  EXPECT_EQ(*memory, good);
}

// Runs only as the child of ReadOnlyImageFileForReal, as a user that the
// file's mode keeps from writing.
TEST(DiskChild, ReadOnlyImageFile) {
  const char* path = std::getenv("ZELBOR_READONLY_IMAGE");
  if (!path) GTEST_SKIP() << "runs as the child of ReadOnlyImageFileForReal";
  AssignImageDrive(1, path);
  ExpectWriteProtected(path);
  ResetDosServices();
}

// An ordinary user is kept from writing by the file's mode; root is not, so
// as root the child runs as nobody.
TEST_F(DiskErrors, ReadOnlyImageFileForReal) {
  std::string asUser;
  if (::geteuid() == 0) {
    if (RunCommand("command -v runuser").exitCode != 0)
      GTEST_SKIP() << "as root it needs runuser to run a child as nobody";
    asUser = "runuser -u nobody -- ";
  }
  const Image good = MakeVictimDisk();
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(image.c_str(), 0444), 0);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  if (!asUser.empty()) {
    // A copy of the test program where nobody can reach it (a checkout in
    // /root is closed to other users).
    const std::string copy = dir / "child";
    ASSERT_TRUE(std::filesystem::copy_file(self, copy));
    self = copy;
    ASSERT_EQ(::chmod(self.c_str(), 0755), 0);
  }
  const CommandResult child =
      RunCommand("ZELBOR_READONLY_IMAGE=" + ShellQuote(image) + " " + asUser + ShellQuote(self) +
                 " --gtest_filter=DiskChild.ReadOnlyImageFile");
  if (!asUser.empty() && child.output.find("Permission denied") != std::string::npos)
    GTEST_SKIP() << "nobody cannot run the test binary here: " << child.output;
  EXPECT_EQ(child.exitCode, 0) << child.output;
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
  EXPECT_EQ(ReadBytes(image), good);
}

TEST_F(DiskErrors, HostReadFailuresGive161) {
  MakeVictimDisk();
  // Mounting reads the boot sector, then the FATs and the root; once an
  // earlier mount of the drive knows where they end, all of them in one
  // read. Each of these reads in turn fails, in each of the calls.
  for (const bool known : {false, true}) {
    const auto prepare = [&](unsigned failing) {
      ResetDrives();
      AssignImageDrive(1, image);
      if (known) {
        ASSERT_EQ(DriveCapacity(1), 708 * 512);
      }
      DeviceFaults faults;
      faults.failReadNumber = failing;
      SetDriveFaults(1, faults);
    };
    prepare(0);
    ASSERT_EQ(DriveCapacity(1), 708 * 512);
    const unsigned reads = DriveFaults(1).reads;
    EXPECT_EQ(reads, known ? 1u : 2u);
    for (unsigned failing = 1; failing <= reads; ++failing) {
      const std::string what = std::to_string(failing) + (known ? " of a known disk" : "");
      prepare(failing);
      EXPECT_EQ(DriveCapacity(1), -1) << what;
      prepare(failing);
      DirEntry entry;
      FindEntry(Path("A:\\VICTIM.DAT"), 7, entry);
      EXPECT_EQ(DosStatus, DosReadFault) << what;
      prepare(failing);
      RecordFile file;
      NameFile(file, Path("A:\\VICTIM.DAT"));
      OpenRecordFile(file, 512);
      EXPECT_EQ(TakeFileStatus(), DosReadFault) << what;
    }
  }
  SetDriveFaults(1, DeviceFaults{});
  EXPECT_EQ(DriveCapacity(1), 708 * 512);
}

TEST_F(DiskErrors, AFailedFlushFailsTheClose) {
  // A write of file data flushes nothing: its FAT and entry wait in memory
  // for the close, whose flushes come after the data, after the FAT copies
  // and after the entry. Any of them failing fails the close.
  for (unsigned failing = 1; failing <= 3; ++failing) {
    const std::string what = "flush " + std::to_string(failing) + " of the close fails";
    RecordFile fill;
    ASSERT_NO_FATAL_FAILURE(CreateFillOnVictimDisk(fill)) << what;
    DeviceFaults faults;
    faults.failFlushNumber = failing;
    SetDriveFaults(1, faults);
    const Image records(512, 0xF6);
    std::uint16_t written = 9;
    for (int i = 0; i < 3; ++i) {
      WriteRecords(fill, records.data(), 1, written);
      EXPECT_EQ(TakeFileStatus(), 0) << what;
      EXPECT_EQ(written, 1) << what;
    }
    EXPECT_EQ(DriveFaults(1).flushes, 0u) << what;
    CloseRecordFile(fill);
    EXPECT_EQ(TakeFileStatus(), DosWriteFault) << what;
    EXPECT_FALSE(fill.open) << what;
    EXPECT_GE(DriveFaults(1).flushes, failing) << what;
    ResetDosServices();
    // What the failed close wrote was put back: the disk holds the empty
    // file its create made.
    std::string report;
    EXPECT_EQ(FsckExitCode(image, &report), 0) << what << "\n" << report;
  }
}

// A host write fails (the Nth one of the fill, at every N): other files stay
// as they were. A single failure is taken back, so that once DOS has closed
// the files at the program's end the volume is clean; a host disk that stays
// full leaves a volume that fsck.fat repairs without touching other files.
TEST_F(DiskErrors, HostWriteFailuresAtEveryPointOfTheFill) {
  MakeFloppy(image, 160);
  WritePatternFile(dir / "keep", 1500, 3);
  RunOrFail("mcopy -i " + ShellQuote(image) + " " + ShellQuote(dir / "keep") + " ::KEEP.BIN");
  RunOrFail("mmd -i " + ShellQuote(image) + " ::SUB");
  RunOrFail("mcopy -i " + ShellQuote(image) + " " + ShellQuote(dir / "keep") + " ::SUB/IN.BIN");
  const Image base = ReadBytes(image);
  const auto files = ExtractAllFiles(image);

  struct Mode {
    const char* name;
    bool lasting;
    int error;
  };
  for (const Mode mode : {Mode{"one EIO", false, EIO}, Mode{"lasting ENOSPC", true, ENOSPC},
                          Mode{"one EFBIG", false, EFBIG}}) {
    bool reachedTheEnd = false;
    for (unsigned failing = 1; !reachedTheEnd && failing < 200; ++failing) {
      const std::string what = std::string(mode.name) + " at write " + std::to_string(failing);
      WriteBytes(image, base);
      AssignImageDrive(1, image);
      DeviceFaults faults;
      faults.failWriteNumber = failing;
      faults.failLaterWrites = mode.lasting;
      faults.writeErrno = mode.error;
      SetDriveFaults(1, faults);
      const OperationRun run = RunProtection(1);
      if (!run.failed && run.exitCode == -1) {
        reachedTheEnd = true;  // the fill needs fewer writes than that
        continue;
      }
      if (run.exitCode == -1) {
        // The create, or the attributes of the finished file, failed: the
        // operation says so itself and goes on.
        EXPECT_EQ(run.message, AccessError) << what;
      } else {
        // A write or the close failed: the error stop ends the program.
        EXPECT_EQ(run.exitCode, DosWriteFault) << what;
        EXPECT_EQ(run.console.substr(0, 18), "Runtime error 160 ") << what;
      }
      ResetDosServices();

      auto after = ExtractAllFiles(image);
      after.erase(ExtractedFillFile);
      EXPECT_EQ(FileDifferences(files, after), "") << what;
      std::string report;
      if (!mode.lasting) {
        EXPECT_EQ(FsckExitCode(image, &report), 0) << what << "\n" << report;
        continue;
      }
      const std::string repaired = dir / "repaired.img";
      RunOrFail("cp " + ShellQuote(image) + " " + ShellQuote(repaired) + "; fsck.fat -a " +
                ShellQuote(repaired) + " >/dev/null || true");
      EXPECT_EQ(FsckExitCode(repaired, &report), 0) << what << "\n" << report;
      after = ExtractAllFiles(repaired);
      after.erase(ExtractedFillFile);
      // fsck.fat keeps the clusters the fill had taken as a file of its own.
      std::erase_if(after, [](const auto& file) { return file.first.rfind("FSCK", 0) == 0; });
      EXPECT_EQ(FileDifferences(files, after), "") << what;
    }
    EXPECT_TRUE(reachedTheEnd) << mode.name;
  }
}

// A real host refusal without injection: a file size limit makes every
// write past 100 KB of the image fail with EFBIG.
TEST_F(DiskErrors, AFileSizeLimitStopsTheFillWith160) {
  MakeVictimDisk();
  const auto files = ExtractAllFiles(image);
  const auto stopped = [](const OperationRun& run) {
    return run.exitCode == DosWriteFault && run.fillUnits > 0 && run.fillUnits < 708;
  };
  const int child = ProtectionUnderFileSizeLimit(image, 100 * 1024, stopped);
  ASSERT_NE(child, -1);
  EXPECT_EQ(child, 0);
  std::string report;
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  auto after = ExtractAllFiles(image);
  after.erase(ExtractedFillFile);
  EXPECT_EQ(FileDifferences(files, after), "");
}

TEST_F(DiskErrors, ADriveAnotherProgramHoldsIsNotReady) {
  MakeVictimDisk();
  AssignImageDrive(1, image);
  const int other = ::open(image.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(DriveCapacity(1), -1);
  RecordFile file;
  NameFile(file, FillFilePathOn('A'));
  CreateRecordFile(file, 512);
  EXPECT_EQ(TakeFileStatus(), DosDriveNotReady);
  ::close(other);
  EXPECT_EQ(DriveCapacity(1), 708 * 512);

  // And a second process that holds the lock.
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(release[1]);  // or the read below would never see the end
    ::close(ready[0]);
    const int fd = ::open(image.c_str(), O_RDWR);
    const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char byte;
    (void)!::read(release[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  EXPECT_EQ(DriveFreeSpace(1), -1);
  DirEntry entry;
  FindEntry(Path("A:\\VICTIM.DAT"), 7, entry);
  EXPECT_EQ(DosStatus, DosDriveNotReady);
  ::close(release[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  EXPECT_GT(DriveFreeSpace(1), 0);
}

TEST_F(DiskErrors, AnOpenFileKeepsTheDriveLockedUntilItIsClosed) {
  RecordFile fill;
  ASSERT_NO_FATAL_FAILURE(CreateFillOnVictimDisk(fill));
  const int other = ::open(image.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
  CloseRecordFile(fill);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
}

std::string Console;
bool Released = false;
const HostInterface CapturingHost = {
    [] {}, [](int) {}, [](unsigned) {}, [] { return std::uint64_t{0}; },
    [] { Released = true; }, [](std::string_view text) { Console += text; }, [](unsigned) {},
    [](std::string_view text) { Console += text; }};

std::string StopHere(std::uint16_t status) {
  Console.clear();
  FileStatus = status;
  try {
    StopOnFileError();
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, status);
    return Console;
  }
  return "no stop";
}

TEST_F(DiskErrors, ErrorStopReportsTheNumberAndAStablePlace) {
  InstallHost(&CapturingHost);
  Released = false;
  const std::string first = StopHere(160);
  EXPECT_TRUE(Released);
  EXPECT_TRUE(std::regex_match(first, std::regex("Runtime error 160 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << first;
  EXPECT_EQ(StopHere(160), first);  // the same place
  const std::string other = [] {
    Console.clear();
    FileStatus = 5;
    try {
      StopOnFileError();
    } catch (const ProgramExit&) {
    }
    return Console;
  }();
  EXPECT_EQ(other.substr(0, 21), "Runtime error 005 at ");
  EXPECT_NE(other.substr(21), first.substr(21));  // another place
  Console.clear();
  FileStatus = 0;
  StopOnFileError();
  EXPECT_EQ(Console, "");
  InstallHost(nullptr);
}

TEST_F(DiskErrors, TheStopClosesOpenFilesSoTheVolumeStaysClean) {
  RecordFile fill;
  ASSERT_NO_FATAL_FAILURE(CreateFillOnVictimDisk(fill));
  InstallHost(&CapturingHost);
  const Image records(32768, 0xF6);
  std::uint16_t written = 0;
  WriteRecords(fill, records.data(), 64, written);
  ASSERT_EQ(written, 64);
  EXPECT_THROW(ErrorStop(162), ProgramExit);
  InstallHost(nullptr);
  EXPECT_EQ(FsckExitCode(image), 0);
  DirEntry entry;
  FindEntry(FillFilePathOn('A'), 7, entry);
  EXPECT_EQ(entry.size, 32768u);
  const int other = ::open(image.c_str(), O_RDWR);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);  // the drive was let go
  ::close(other);
}

}  // namespace
