// A damaged volume on which an entry holds a cluster that the FAT calls
// free: its first cluster is free, or its chain runs into a free cluster.
// First fit would hand that cluster to the fill, and the two would share
// it; the fill file could then never be taken away again (its removal is
// refused as a cross-link), and the other entry's cluster would hold $F6.
// The protection is refused as on a damaged medium, with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/fixtures/system_operations.h"
#include "tests/protect/scenario_support.h"

namespace {

struct Disk {
  ImageBytes bytes;
  ImageLayout layout;
  std::uint32_t firstFree = 0;  // the cluster first fit takes first
};

class ClaimedFreeCluster : public ScratchDiskTest {
 protected:
  // A 160 KB disk with KEEP.BIN, OTHER.BIN and SUB/INNER.DAT.
  Disk MakeDisk() {
    MakeFloppy(image, 160);
    PutPatternFile(image, "KEEP.BIN", 1500, 1);
    PutPatternFile(image, "OTHER.BIN", 700, 2);
    PutDirectory(image, "SUB");
    PutPatternFile(image, "SUB/INNER.DAT", 900, 3);
    Disk disk;
    disk.bytes = ReadBytes(image);
    disk.layout = LayoutOf(disk.bytes);
    disk.firstFree = 2;
    while (FatValue(disk.bytes, disk.layout, disk.firstFree) != 0) ++disk.firstFree;
    return disk;
  }
};

// A new entry in the first never-used slot of the directory at offset.
void AddEntry(ImageBytes& bytes, std::size_t directory, const char* name, std::uint8_t attributes,
              std::uint32_t cluster, std::uint32_t size) {
  std::size_t at = directory;
  while (bytes[at] != 0) at += 32;
  std::copy(name, name + 11, bytes.begin() + static_cast<long>(at));
  bytes[at + 11] = attributes;
  SetEntryFirstCluster(bytes, at, cluster);
  SetEntryFileSize(bytes, at, size);
}

struct Damage {
  const char* name;
  std::function<void(Disk&)> apply;
  // The entry stands behind a never-used slot: it is in the directory only
  // once a new entry takes that slot, as the fill file's does.
  bool forANewEntry = false;
};

const Damage Damages[] = {
    {"a directory entry in the root starts at a free cluster",
     [](Disk& d) { AddEntry(d.bytes, d.layout.rootOffset, "LOST       ", 0x10, d.firstFree, 0); }},
    {"a file in the subdirectory starts at a free cluster",
     [](Disk& d) {
       const std::uint32_t sub =
           EntryFirstCluster(d.bytes, RootEntryOffset(d.bytes, d.layout, "SUB        "));
       AddEntry(d.bytes, ClusterOffset(d.layout, sub), "GHOST   DAT", 0x20, d.firstFree, 300);
     }},
    // The fill file's entry takes the never-used slot, and what stands
    // behind it is then in the directory.
    {"a file behind the never-used slot the fill would take starts at a free cluster",
     [](Disk& d) {
       std::size_t slot = d.layout.rootOffset;
       while (d.bytes[slot] != 0) slot += 32;
       AddEntry(d.bytes, slot + 32, "BEHIND  DAT", 0x20, d.firstFree, 300);
     },
     true},
    {"a file's chain runs into a free cluster",
     [](Disk& d) {
       const std::size_t keep = RootEntryOffset(d.bytes, d.layout, "KEEP    BIN");
       const std::vector<std::uint32_t> chain =
           ChainOf(d.bytes, d.layout, EntryFirstCluster(d.bytes, keep));
       SetFatValue(d.bytes, d.layout, chain.back(), d.firstFree);
       SetEntryFileSize(d.bytes, keep, static_cast<std::uint32_t>(chain.size() * 512 + 100));
     }},
};

TEST_F(ClaimedFreeCluster, TheProtectionIsRefusedAndNothingIsWritten) {
  const Disk sound = MakeDisk();
  for (const Damage& damage : Damages) {
    SCOPED_TRACE(damage.name);
    Disk disk = sound;
    damage.apply(disk);
    WriteBytes(image, disk.bytes);
    std::string report;
    EXPECT_NE(FsckExitCode(image, &report), 0) << report;
    EXPECT_NE(report.find("Contains a free cluster (" + std::to_string(disk.firstFree) + ")"),
              std::string::npos)
        << report;

    AssignDrive(1, image);
    // DOS counts the cluster free, and so does the driver.
    EXPECT_EQ(DriveFreeSpace(1), MdirFreeBytes(image));
    const OperationRun run = RunProtection(1);
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.exitCode, -1) << run.console;
    EXPECT_EQ(run.message, AccessError);
    EXPECT_FALSE(run.fillFound);
    EXPECT_EQ(ReadBytes(image), disk.bytes);

    RecordFile fill;
    NameFile(fill, FillFilePathOn('A'));
    CreateRecordFile(fill, 512);
    EXPECT_EQ(TakeFileStatus(), DosGeneralFailure);
    EXPECT_FALSE(fill.open);
    EXPECT_EQ(ReadBytes(image), disk.bytes);
    ResetDrives();
  }
}

// A file that was open before (here: a sound one, opened anew) never gets
// the cluster either: its write is refused before anything is written.
TEST_F(ClaimedFreeCluster, AGrowingFileNeverTakesTheCluster) {
  const Disk sound = MakeDisk();
  for (const Damage& damage : Damages) {
    if (damage.forANewEntry) continue;
    SCOPED_TRACE(damage.name);
    Disk disk = sound;
    damage.apply(disk);
    WriteBytes(image, disk.bytes);
    AssignDrive(1, image);
    RecordFile other;
    NameFile(other, TextFromBytes("A:\\OTHER.BIN"));
    OpenRecordFile(other, 512);
    ASSERT_EQ(TakeFileStatus(), 0);
    // Over its two records and one on: the third needs a new cluster, and
    // the lowest free one is the one that another entry holds.
    const ImageBytes records(3 * 512, 0x55);
    std::uint16_t written = 9;
    WriteRecords(other, records.data(), 3, written);
    EXPECT_EQ(TakeFileStatus(), DosGeneralFailure);
    EXPECT_EQ(written, 0);
    CloseRecordFile(other);
    EXPECT_EQ(TakeFileStatus(), 0);
    EXPECT_EQ(ReadBytes(image), disk.bytes);
    ResetDrives();
  }
}

// Once repaired (fsck.fat takes the damaged entry's claim away), the disk
// is protected and the protection can be taken away again.
TEST_F(ClaimedFreeCluster, ARepairedDiskIsProtectedAndFreedAgain) {
  Disk disk = MakeDisk();
  Damages[0].apply(disk);
  WriteBytes(image, disk.bytes);
  // fsck.fat first ends the directory at its free cluster, then deletes it.
  for (int pass = 0; pass < 3 && FsckExitCode(image) != 0; ++pass)
    RunCommand("fsck.fat -a " + ShellQuote(image));
  ASSERT_EQ(FsckExitCode(image), 0);
  const auto files = ExtractAllFiles(image);
  AssignDrive(1, image);
  const OperationRun protection = RunProtection(1);
  EXPECT_FALSE(protection.failed) << protection.message;
  EXPECT_EQ(MdirFreeBytes(image), 0);
  const OperationRun removal = RunRemoval(1);
  EXPECT_FALSE(removal.failed) << removal.message;
  EXPECT_EQ(FsckExitCode(image), 0);
  EXPECT_EQ(FileDifferences(files, ExtractAllFiles(image)), "");
}

}  // namespace
