// One wrong byte in the boot sector or the FAT of a disk with files: the
// disk is refused as an unknown medium before anything is written, since a
// write by the layout such a byte gives lands on the real root and data.
// And the volumes the real tools make at the edges of those checks still
// take the protection.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "platform/disk/disk_io.h"
#include "platform/disk/drives.h"
#include "platform/disk/little_endian.h"
#include "platform/dos/dos_services.h"
#include "protect/program_entry.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/fixtures/system_operations.h"
#include "tests/protect/scenario_support.h"

namespace {

struct ByteDamage {
  const char* name;
  std::size_t offset;
  std::uint8_t value;
  // Whether fsck.fat -n finds fault with the image as well; it does not
  // compare the parameter block's media byte with the FAT's.
  bool fsckSeesIt = true;
};

class DamagedBootSector : public ScratchDiskTest {
 protected:
  // 720 KB: the FAT copies at sectors 1 and 4, the root at 7, data from 14.
  // Files in the root and in a subdirectory.
  ImageBytes MakeDiskWithFiles() {
    MakeFloppy(image, 720);
    PutPatternFile(image, "ONE.BIN", 30000, 1);
    PutPatternFile(image, "TWO.BIN", 5000, 2);
    PutDirectory(image, "SUB");
    PutPatternFile(image, "SUB/THREE.DAT", 1500, 3);
    return ReadBytes(image);
  }
};

constexpr std::size_t FirstFat = 512;
constexpr std::size_t SecondFat = 4 * 512;

const ByteDamage Damages[] = {
    {"no FAT", 16, 0},
    {"one FAT, so that the second copy reads as the root", 16, 1},
    {"three FATs", 16, 3},
    {"nine FATs", 16, 9},
    {"FAT of 4 sectors", 22, 4},
    {"FAT of 2 sectors, too small for the clusters", 22, 2},
    {"FAT of 48 sectors", 22, 0x30},
    {"FAT of 259 sectors", 23, 1},
    {"no reserved sector", 14, 0},
    {"two reserved sectors", 14, 2},
    {"257 reserved sectors", 15, 1},
    {"sector size 0", 12, 0},
    {"sector size 256", 12, 1},
    {"sector size 513", 11, 1},
    {"sector size 1024", 12, 4},
    {"no sectors a cluster", 13, 0},
    {"3 sectors a cluster", 13, 3},
    {"1 sector a cluster: the FAT is too small", 13, 1},
    {"4 sectors a cluster: the FAT is larger than the disk could need", 13, 4},
    {"128 sectors a cluster: clusters of 64 KB, the FAT larger than they need", 13, 0x80},
    {"no root entries", 17, 0},
    {"113 root entries: the root's last sector half used", 17, 0x71},
    {"120 root entries: no multiple of 16", 17, 0x78},
    {"65392 root entries", 18, 0xFF},
    {"1456 sectors, more than the image holds", 19, 0xB0},
    {"1696 sectors", 20, 6},
    {"media F8h in the parameter block, F9h in the FAT", 21, 0xF8, false},
    {"media F8h in the first FAT copy", FirstFat, 0xF8},
    {"the second FAT entry no end of chain", FirstFat + 1, 0x0F},
    {"the first copy's chain of ONE.BIN changed", FirstFat + 4, 0x77},
    {"the second copy differs in a free entry", SecondFat + 100, 0x55},
};

// mkfs.fat's default 5.5 MB volume, whose structures are rounded up to
// whole clusters of 4 sectors: 4 reserved sectors, FATs of 12 sectors where
// 11 are the most the clusters could need, 512 root entries, data from
// sector 60. A wrong byte next to each of these choices is still damage.
const ByteDamage AlignedDamages[] = {
    {"FAT of 16 sectors: a whole cluster more than the padding gives", 22, 16},
    {"FAT of 13 sectors", 22, 13},
    {"5 reserved sectors", 14, 5},
    {"8 reserved sectors", 14, 8},
    {"8 sectors a cluster", 13, 8},
    {"528 root entries: the data area off its cluster boundary", 17, 0x10},
    {"520 root entries", 17, 0x08},
};

void ExpectRefusedWithNothingWritten(const std::string& image, const ImageBytes& good,
                                     const ByteDamage& damage) {
  SCOPED_TRACE(damage.name);
  ImageBytes damaged = good;
  ASSERT_NE(damaged[damage.offset], damage.value);
  damaged[damage.offset] = damage.value;
  WriteBytes(image, damaged);
  if (damage.fsckSeesIt) {
    std::string report;
    EXPECT_NE(FsckExitCode(image, &report), 0) << report;
  }
  AssignDrive(1, image);

  // What the main menu asks before it offers an operation.
  EXPECT_EQ(DriveCapacity(1), -1);
  EXPECT_EQ(DriveFreeSpace(1), -1);
  RecordFile file;
  NameFile(file, FillFilePathOn('A'));
  OpenRecordFile(file, 512);
  EXPECT_EQ(TakeFileStatus(), DosUnknownMedium);
  // The fill's first call, and the erase of the removal.
  CreateRecordFile(file, 512);
  EXPECT_EQ(TakeFileStatus(), DosUnknownMedium);
  EraseRecordFile(file);
  EXPECT_EQ(TakeFileStatus(), DosUnknownMedium);
  // The system's own operations all the same.
  const OperationRun protection = RunProtection(1);
  EXPECT_TRUE(protection.failed);
  EXPECT_EQ(protection.exitCode, -1) << protection.console;
  EXPECT_EQ(protection.message, AccessError);
  EXPECT_FALSE(protection.fillFound);
  EXPECT_TRUE(RunRemoval(1).failed);
  EXPECT_EQ(ReadBytes(image), damaged);
  ResetDrives();
}

TEST_F(DamagedBootSector, OneWrongByteIsAnUnknownMediumAndNothingIsWritten) {
  const ImageBytes good = MakeDiskWithFiles();
  for (const ByteDamage& damage : Damages) ExpectRefusedWithNothingWritten(image, good, damage);
}

TEST_F(DamagedBootSector, OneWrongByteBesideAFormattersPaddingIsDamageToo) {
  RunOrFail("mkfs.fat -C " + ShellQuote(image) + " 5632 >/dev/null");
  PutPatternFile(image, "ONE.BIN", 30000, 1);
  PutDirectory(image, "SUB");
  PutPatternFile(image, "SUB/TWO.DAT", 1500, 2);
  const ImageBytes good = ReadBytes(image);
  ASSERT_EQ(LayoutOf(good).dataOffset, 60u * 512) << "the layout these damages are made for";
  for (const ByteDamage& damage : AlignedDamages) ExpectRefusedWithNothingWritten(image, good, damage);
}

// A medium of any size that holds nothing but a few pieces (the rest reads
// as zeros), and counts the bytes read of it.
class SparseMedium final : public Medium {
 public:
  SparseMedium(std::uint64_t size, std::map<std::uint64_t, ImageBytes> pieces,
               std::uint64_t& bytesRead)
      : size_(size), pieces_(std::move(pieces)), bytesRead_(bytesRead) {}
  std::uint64_t Size() const override { return size_; }
  bool WriteProtected() const override { return false; }
  DosCode Read(std::uint64_t offset, void* data, std::size_t length) override {
    bytesRead_ += length;
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::fill(bytes, bytes + length, 0);
    for (const auto& [at, piece] : pieces_)
      for (std::size_t i = 0; i < piece.size(); ++i)
        if (at + i >= offset && at + i < offset + length) bytes[at + i - offset] = piece[i];
    return DosOk;
  }
  DosCode Write(std::uint64_t, const void*, std::size_t) override { return DosWriteFault; }
  DosCode Flush() override { return DosOk; }
  bool StillInDrive() override { return true; }

 private:
  std::uint64_t size_;
  std::map<std::uint64_t, ImageBytes> pieces_;
  std::uint64_t& bytesRead_;
};

// A parameter block that puts 65535 reserved sectors of 4096 bytes (256 MB)
// before FATs that are where it says, on a medium long enough to hold it
// all: no formatter leaves such a reserved area, and taking it would read
// all of it into memory at every mount.
TEST_F(DamagedBootSector, AReservedAreaNoFormatterLeavesIsRefusedUnread) {
  constexpr std::uint32_t SectorBytes = 4096, Reserved = 65535, FatSectors = 2, Clusters = 4000;
  constexpr std::uint32_t TotalSectors = Reserved + 2 * FatSectors + 4 + Clusters;  // 4: the root
  ImageBytes boot(512, 0);
  boot[0] = 0xEB;
  boot[1] = 0x3C;
  boot[2] = 0x90;
  Store16(&boot[11], SectorBytes);
  boot[13] = 1;
  Store16(&boot[14], Reserved);
  boot[16] = 2;
  Store16(&boot[17], 512);
  boot[21] = 0xF8;
  Store16(&boot[22], FatSectors);
  Store32(&boot[32], TotalSectors);
  const ImageBytes fatStart = {0xF8, 0xFF, 0xFF};
  const std::uint64_t fat = std::uint64_t{Reserved} * SectorBytes;
  const std::map<std::uint64_t, ImageBytes> pieces = {
      {0, boot}, {fat, fatStart}, {fat + FatSectors * SectorBytes, fatStart}};
  std::uint64_t bytesRead = 0;
  AssignDriveMedium(1, [&](std::unique_ptr<Medium>& medium) {
    medium = std::make_unique<SparseMedium>(std::uint64_t{TotalSectors} * SectorBytes, pieces,
                                            bytesRead);
    return DosOk;
  });
  EXPECT_EQ(DriveCapacity(1), -1);
  EXPECT_EQ(LatestRefusal().kind, MediumRefusal::DamagedBootSector);
  EXPECT_LE(bytesRead, 4096u) << "the boot sector is all a refusal needs";
}

// The whole program: the probe finds no disk it knows, and the disk stays
// as it was.
TEST_F(DamagedBootSector, TheProgramShowsNoDiskAndLeavesItAlone) {
  const ImageBytes good = MakeDiskWithFiles();
  const ByteDamage damages[] = {
      {"three FATs", 16, 3}, {"FAT of 4 sectors", 22, 4}, {"two reserved sectors", 14, 2}};
  for (const ByteDamage& damage : damages) {
    SCOPED_TRACE(damage.name);
    ImageBytes damaged = good;
    damaged[damage.offset] = damage.value;
    WriteBytes(image, damaged);
    StartHeadless();
    ForgetLooks();
    AssignDrive(1, image);
    Play({Space, Enter, Message, Space, Enter});
    const HeadlessResult result = RunHeadless(ZelborProgram);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, NoDisk);
    EXPECT_EQ(ReadBytes(image), damaged);
    ResetDrives();
  }
}

struct ToolVolume {
  const char* name;
  std::string makeCommand;  // IMG stands for the image path
};

void PrintTo(const ToolVolume& volume, std::ostream* out) { *out << volume.name; }

class ToolVolumeAtTheEdge : public ScratchDiskTest,
                            public testing::WithParamInterface<ToolVolume> {};

TEST_P(ToolVolumeAtTheEdge, MountsAndTakesTheProtection) {
  RunOrFail(WithPaths(GetParam().makeCommand, {{"IMG", image}}));
  PutPatternFile(image, "ONE.BIN", 20000, 4);
  PutDirectory(image, "SUB");
  PutPatternFile(image, "SUB/TWO.BIN", 3000, 5);
  const auto files = ExtractAllFiles(image);
  AssignDrive(1, image);
  ASSERT_EQ(DriveCapacity(1), ToolCapacityBytes(image));
  const std::int32_t freeBefore = DriveFreeSpace(1);
  ASSERT_EQ(freeBefore, MdirFreeBytes(image));

  const OperationRun protection = RunProtection(1);
  ASSERT_FALSE(protection.failed) << protection.message;
  ASSERT_EQ(protection.exitCode, -1) << protection.console;
  EXPECT_EQ(protection.fillUnits * 512, static_cast<std::uint32_t>(freeBefore));
  EXPECT_EQ(MdirFreeBytes(image), 0);
  std::string report;
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;

  const OperationRun removal = RunRemoval(1);
  EXPECT_FALSE(removal.failed);
  EXPECT_FALSE(removal.fillFound);
  EXPECT_EQ(MdirFreeBytes(image), freeBefore);
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  EXPECT_EQ(FileDifferences(files, ExtractAllFiles(image)), "");
}

// The standard formats and FAT16 up to 32 MB are in the floppy format
// tests; these are the layouts that come nearest to what mounting refuses.
INSTANTIATE_TEST_SUITE_P(
    Disk, ToolVolumeAtTheEdge,
    testing::Values(
        // FAT12 whose FAT is a third larger than its clusters need.
        ToolVolume{"Fat12WithRoomyFat", "mkfs.fat -C -F 12 IMG 16000 >/dev/null"},
        // Four reserved sectors.
        ToolVolume{"Fat12FourReserved", "mkfs.fat -C IMG 8000 >/dev/null"},
        // Sectors of 2048 and 4096 bytes, the FAT counted in 512-byte ones.
        ToolVolume{"Sector2048", "mformat -C -i IMG -t 80 -h 2 -s 9 -S 4 -N 1 ::"},
        ToolVolume{"Sector4096", "mformat -C -i IMG -t 80 -h 2 -s 9 -S 5 -N 1 ::"},
        // One FAT copy at 32 MB.
        ToolVolume{"Fat16OneFat", "mkfs.fat -C -F 16 -s 4 -f 1 IMG 32768 >/dev/null"},
        // 64995 clusters of one sector: the longest chains a check walks.
        ToolVolume{"Fat16SmallClusters", "mkfs.fat -C -F 16 -s 1 IMG 32768 >/dev/null"},
        // mkfs.fat's default: FATs of 64 sectors where 63 hold every entry,
        // so that the data area starts on a cluster boundary.
        ToolVolume{"Fat16PaddedToClusters", "mkfs.fat -C IMG 32000 >/dev/null"},
        // mformat stops FAT12 at its 4084 clusters: FATs of 72 sectors
        // where 12 hold every entry.
        ToolVolume{"Fat12AtItsMostClusters", "mformat -C -i IMG -t 1024 -h 4 -s 16 -c 16 -N 1 ::"},
        // Clusters of 64 KB.
        ToolVolume{"Clusters64K", "mkfs.fat -C -s 128 IMG 32000 >/dev/null"}),
    testing::PrintToStringParamName());

// What the FAT's first entries may hold besides what mformat writes: the
// volume state flags of FAT16, and F9h in the FAT of a disk whose parameter
// block says F0h.
TEST_F(DamagedBootSector, FatEntriesOtherFormattersLeave) {
  struct Case {
    const char* name;
    std::string makeCommand;
    std::size_t offset;  // in every FAT copy
    std::uint8_t value;
  };
  const Case cases[] = {
      {"FAT16 not cleanly unmounted", "mkfs.fat -C -F 16 -s 1 IMG 2400 >/dev/null", 3, 0x7F},
      {"FAT16 with errors seen", "mkfs.fat -C -F 16 -s 1 IMG 2400 >/dev/null", 3, 0xBF},
      {"F0h and F9h", "mformat -C -i IMG -f 1440 -N 1 ::", 0, 0xF9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(image.c_str());
    RunOrFail(WithPaths(c.makeCommand, {{"IMG", image}}));
    ImageBytes bytes = ReadBytes(image);
    const ImageLayout layout = LayoutOf(bytes);
    for (std::size_t copy = 0; copy < layout.fatCount; ++copy)
      bytes[layout.fatOffset + copy * layout.fatBytes + c.offset] = c.value;
    WriteBytes(image, bytes);
    AssignDrive(1, image);
    const std::int32_t capacity = DriveCapacity(1);
    EXPECT_GT(capacity, 0);
    const OperationRun protection = RunProtection(1);
    EXPECT_FALSE(protection.failed) << protection.message;
    EXPECT_EQ(protection.fillUnits * 512, static_cast<std::uint32_t>(capacity));
    EXPECT_FALSE(RunRemoval(1).failed);
    // The entries stay as they were.
    const ImageBytes after = ReadBytes(image);
    EXPECT_EQ(after[layout.fatOffset + c.offset], c.value);
    ResetDrives();
  }
}

}  // namespace
