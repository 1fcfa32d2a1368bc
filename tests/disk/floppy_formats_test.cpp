// Every standard floppy format and a few other well-formed volumes, made by
// mformat/mkfs.fat and checked against what mtools and fsck.fat see after
// the system's own fill operation wrote the fill file and its removal took
// it away again.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/system_operations.h"

namespace {

// Files, a subdirectory, a long name and a hidden file, so that the fill has
// neighbours to leave alone.
void AddNeighbours(const ScratchDir& dir, const std::string& image) {
  WritePatternFile(dir / "data.bin", 3000, 1);
  WritePatternFile(dir / "notes.txt", 700, 2);
  WritePatternFile(dir / "inner.dat", 1500, 3);
  const std::string i = " -i " + ShellQuote(image) + " ";
  RunOrFail("mcopy" + i + ShellQuote(dir / "data.bin") + " ::DATA.BIN");
  RunOrFail("mcopy" + i + ShellQuote(dir / "notes.txt") + " '::Long file name.txt'");
  RunOrFail("mmd" + i + "::SUB");
  RunOrFail("mcopy" + i + ShellQuote(dir / "inner.dat") + " ::SUB/INNER.DAT");
  RunOrFail("mcopy" + i + ShellQuote(dir / "notes.txt") + " ::HIDDEN.SYS");
  RunOrFail("mattrib" + i + "+h +s ::HIDDEN.SYS");
}

struct Format {
  const char* name;
  std::string makeCommand;  // IMG stands for the image path
  std::int32_t units;       // data space in units of 512 bytes; 0: as the tools say
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

class FloppyFormat : public testing::TestWithParam<Format> {
 protected:
  void SetUp() override { ResetDosServices(); }
  void TearDown() override { ResetDosServices(); }
};

TEST_P(FloppyFormat, CapacityAndFreeSpaceAsDosReportsThem) {
  ScratchDir dir;
  const std::string image = dir / "disk.img";
  RunOrFail(WithPaths(GetParam().makeCommand, {{"IMG", image}}));
  AssignDrive(1, image);
  if (GetParam().units != 0) {
    EXPECT_EQ(DriveCapacity(1), GetParam().units * 512);
  }
  EXPECT_EQ(DriveCapacity(1), ToolCapacityBytes(image));
  EXPECT_EQ(DriveFreeSpace(1), MdirFreeBytes(image));
  EXPECT_EQ(DriveFreeSpace(1), DriveCapacity(1));

  AddNeighbours(dir, image);
  EXPECT_EQ(DriveFreeSpace(1), MdirFreeBytes(image));
  EXPECT_LT(DriveFreeSpace(1), DriveCapacity(1));
}

TEST_P(FloppyFormat, FillWrittenAndRemovedAsTheRealToolsSeeIt) {
  ScratchDir dir;
  const std::string image = dir / "disk.img";
  RunOrFail(WithPaths(GetParam().makeCommand, {{"IMG", image}}));
  AddNeighbours(dir, image);
  const auto before = ExtractAllFiles(image);
  ASSERT_EQ(before.size(), 4u);
  AssignDrive(1, image);
  const std::int32_t freeBefore = DriveFreeSpace(1);
  ASSERT_GT(freeBefore, 0);

  const ScreenText path = FillFilePathOn('A');
  const OperationRun protection = RunProtection(1);
  ASSERT_FALSE(protection.failed) << protection.message;
  ASSERT_EQ(protection.exitCode, -1) << protection.console;
  EXPECT_EQ(protection.message, "");
  ASSERT_TRUE(protection.fillFound);
  const std::uint32_t records = protection.fillUnits;
  EXPECT_EQ(records * 512, static_cast<std::uint32_t>(freeBefore));
  EXPECT_EQ(DriveFreeSpace(1), 0);
  EXPECT_EQ(MdirFreeBytes(image), 0);

  DirEntry entry;
  FindEntry(path, 7, entry);
  ASSERT_EQ(DosStatus, 0);
  EXPECT_EQ(entry.size, records * 512);
  EXPECT_EQ(entry.attributes, 7);
  EXPECT_EQ(std::string(entry.name), "\xFFZELBOR!.$$$");
  EXPECT_EQ(FillFileAttributes(image), "SHR");
  std::string fsck;
  EXPECT_EQ(FsckExitCode(image, &fsck), 0) << fsck;

  auto after = ExtractAllFiles(image);
  const std::string fillName = ExtractedFillFile;
  ASSERT_EQ(after.count(fillName), 1u);
  const std::string content = after[fillName];
  EXPECT_EQ(content.size(), records * 512u);
  EXPECT_TRUE(std::all_of(content.begin(), content.end(), [](char c) { return c == '\xF6'; }));
  after.erase(fillName);
  EXPECT_EQ(FileDifferences(before, after), "");

  const OperationRun removal = RunRemoval(1);
  EXPECT_FALSE(removal.failed);
  EXPECT_FALSE(removal.fillFound);
  EXPECT_EQ(DriveFreeSpace(1), freeBefore);
  EXPECT_EQ(MdirFreeBytes(image), freeBefore);
  FindEntry(path, 7, entry);
  EXPECT_NE(DosStatus, 0);
  EXPECT_EQ(FsckExitCode(image, &fsck), 0) << fsck;
  EXPECT_EQ(FileDifferences(before, ExtractAllFiles(image)), "");
}

const char* Mformat(int size) {
  static std::map<int, std::string> commands;
  commands[size] = "mformat -C -i IMG -f " + std::to_string(size) + " -N 19940517 ::";
  return commands[size].c_str();
}

INSTANTIATE_TEST_SUITE_P(
    Disk, FloppyFormat,
    testing::Values(Format{"160K", Mformat(160), 313}, Format{"180K", Mformat(180), 351},
                    Format{"320K", Mformat(320), 630}, Format{"360K", Mformat(360), 708},
                    Format{"720K", Mformat(720), 1426}, Format{"1200K", Mformat(1200), 2371},
                    Format{"1440K", Mformat(1440), 2847}, Format{"2880K", Mformat(2880), 5726},
                    // One FAT copy, 4 sectors a cluster, 16 root entries.
                    Format{"Custom12", "mformat -C -i IMG -t 20 -h 2 -s 8 -c 4 -r 1 -d 1 -N 1 ::",
                           0},
                    // FAT16 by its cluster count, on a 16 MB volume.
                    Format{"Fat16", "mkfs.fat -C -F 16 -s 4 IMG 16384 >/dev/null", 0},
                    // 65372 units: just inside what the space query can report.
                    Format{"Fat16At32MB", "mkfs.fat -C -F 16 -s 4 IMG 32768 >/dev/null", 65372},
                    // Sectors of 1024 bytes.
                    Format{"Sector1024", "mformat -C -i IMG -t 80 -h 2 -s 9 -S 3 -N 1 ::", 0}),
    [](const testing::TestParamInfo<Format>& param) { return std::string(param.param.name); });

}  // namespace
