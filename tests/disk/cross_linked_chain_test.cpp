// A protected disk whose FAT got cross-linked afterwards: the fill file's
// chain runs into another file's, or another file's into the fill file's.
// Removing or renewing the protection must not free the other file's
// clusters (the fill would then write $F6 over them): the operation is
// refused as a damaged medium and nothing is written.
#include <gtest/gtest.h>

#include <functional>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "protect/program_entry.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/fixtures/system_operations.h"
#include "tests/protect/scenario_support.h"

namespace {

const std::string Keep = "KEEP    BIN";
const std::string Spare = "SPARE   BIN";
const std::string Sub = "SUB        ";
const std::string Inner = "INNER   DAT";

// Where the files of the protected disk are.
struct ProtectedDisk {
  ImageBytes bytes;
  ImageLayout layout;
  std::size_t fillEntry = 0;
  std::vector<std::uint32_t> fill;   // the fill file's clusters
  std::size_t keepEntry = 0;
  std::vector<std::uint32_t> keep;   // KEEP.BIN's, five clusters
  std::uint32_t sub = 0;             // the subdirectory's one cluster
  std::size_t innerEntry = 0;
  std::vector<std::uint32_t> inner;  // SUB/INNER.DAT's, three clusters
};

class CrossLinkedChain : public ScratchDiskTest {
 protected:
  // A 360 KB disk (clusters of 1024 bytes) with KEEP.BIN, SPARE.BIN and
  // SUB/INNER.DAT, protected through the DOS services as the program does
  // it; with spare, SPARE.BIN is deleted afterwards, so that the disk has
  // room and the program offers the renewal.
  ProtectedDisk MakeProtectedDisk(bool deleteSpare = false) {
    MakeFloppy(image, 360);
    PutPatternFile(image, "KEEP.BIN", 5120, 1);
    PutPatternFile(image, "SPARE.BIN", 3000, 2);
    PutDirectory(image, "SUB");
    PutPatternFile(image, "SUB/INNER.DAT", 2500, 3);
    AssignDrive(1, image);
    const OperationRun protection = RunProtection(1);
    EXPECT_FALSE(protection.failed) << protection.message;
    ResetDrives();
    if (deleteSpare) RunOrFail("mdel -i " + ShellQuote(image) + " ::SPARE.BIN");
    EXPECT_EQ(FsckExitCode(image), 0);

    ProtectedDisk disk;
    disk.bytes = ReadBytes(image);
    disk.layout = LayoutOf(disk.bytes);
    disk.fillEntry = RootEntryOffset(disk.bytes, disk.layout, FillFileDirName);
    disk.fill = ChainOf(disk.bytes, disk.layout, EntryFirstCluster(disk.bytes, disk.fillEntry));
    disk.keepEntry = RootEntryOffset(disk.bytes, disk.layout, Keep);
    disk.keep = ChainOf(disk.bytes, disk.layout, EntryFirstCluster(disk.bytes, disk.keepEntry));
    disk.sub = EntryFirstCluster(disk.bytes, RootEntryOffset(disk.bytes, disk.layout, Sub));
    disk.innerEntry =
        EntryOffset(disk.bytes, ClusterOffset(disk.layout, disk.sub), 32, Inner);
    disk.inner = ChainOf(disk.bytes, disk.layout, EntryFirstCluster(disk.bytes, disk.innerEntry));
    EXPECT_EQ(disk.keep.size(), 5u);
    EXPECT_EQ(disk.inner.size(), 3u);
    EXPECT_GT(disk.fill.size(), 100u);
    return disk;
  }
};

struct Damage {
  const char* name;
  std::function<void(ProtectedDisk&)> apply;  // changes disk.bytes
};

// Each damage keeps the FAT copies alike, as a damaged FAT that DOS wrote
// has them. Where a chain runs into another one it does so where its own
// length stays what its size needs, so that only the shared clusters tell.
const Damage Damages[] = {
    {"the fill file's chain runs on into KEEP.BIN's",
     [](ProtectedDisk& d) { SetFatValue(d.bytes, d.layout, d.fill.back(), d.keep.front()); }},
    {"the fill file's chain joins KEEP.BIN's at its third cluster",
     [](ProtectedDisk& d) {
       SetFatValue(d.bytes, d.layout, d.fill[d.fill.size() - 4], d.keep[2]);
     }},
    {"KEEP.BIN's chain joins the fill file's",
     [](ProtectedDisk& d) {
       SetFatValue(d.bytes, d.layout, d.keep[1], d.fill[d.fill.size() - 3]);
     }},
    {"KEEP.BIN's entry points into the fill file's chain",
     [](ProtectedDisk& d) {
       SetEntryFirstCluster(d.bytes, d.keepEntry, d.fill[d.fill.size() - 5]);
     }},
    {"SUB/INNER.DAT's chain joins the fill file's",
     [](ProtectedDisk& d) {
       SetFatValue(d.bytes, d.layout, d.inner[0], d.fill[d.fill.size() - 2]);
     }},
    {"the fill file's chain runs into SUB/INNER.DAT's",
     [](ProtectedDisk& d) {
       SetFatValue(d.bytes, d.layout, d.fill[d.fill.size() - 4], d.inner[0]);
     }},
    {"the fill file's chain runs into the subdirectory",
     [](ProtectedDisk& d) {
       SetFatValue(d.bytes, d.layout, d.fill[d.fill.size() - 2], d.sub);
     }},
    {"the fill file's chain is a cluster longer than its size",
     [](ProtectedDisk& d) {
       SetEntryFileSize(d.bytes, d.fillEntry,
                        static_cast<std::uint32_t>((d.fill.size() - 1) * d.layout.clusterBytes));
     }},
    {"the fill file's chain is a cluster shorter than its size",
     [](ProtectedDisk& d) {
       SetEntryFileSize(d.bytes, d.fillEntry,
                        static_cast<std::uint32_t>((d.fill.size() + 1) * d.layout.clusterBytes));
     }},
};

// The removal (attributes 0, then the erase) and the renewal's create over
// the existing file, through the DOS services and as the system's own
// operations.
TEST_F(CrossLinkedChain, RemoveAndRenewAreRefusedAndWriteNothing) {
  const ProtectedDisk disk = MakeProtectedDisk();
  for (const Damage& damage : Damages) {
    SCOPED_TRACE(damage.name);
    ProtectedDisk damaged = disk;
    damage.apply(damaged);
    WriteBytes(image, damaged.bytes);
    std::string report;
    EXPECT_NE(FsckExitCode(image, &report), 0) << report;
    const auto files = UserFiles(image);

    AssignDrive(1, image);
    RecordFile fill;
    NameFile(fill, FillFilePathOn('A'));
    ChangeAttributes(fill, 0);
    ASSERT_EQ(DosStatus, 0);
    const ImageBytes before = ReadBytes(image);
    EraseRecordFile(fill);
    EXPECT_EQ(TakeFileStatus(), DosGeneralFailure);
    EXPECT_EQ(ReadBytes(image), before);
    CreateRecordFile(fill, 512);
    EXPECT_EQ(TakeFileStatus(), DosGeneralFailure);
    EXPECT_FALSE(fill.open);
    EXPECT_EQ(ReadBytes(image), before);
    EXPECT_TRUE(RunRemoval(1).failed);
    EXPECT_EQ(ReadBytes(image), before);
    // The renewal's writing ends at that create.
    const OperationRun renewal = RunProtection(1);
    EXPECT_TRUE(renewal.failed);
    EXPECT_EQ(renewal.exitCode, -1) << renewal.console;
    EXPECT_EQ(renewal.message, AccessError);
    EXPECT_EQ(ReadBytes(image), before);

    EXPECT_EQ(FileDifferences(files, UserFiles(image)), "");
    ResetDrives();
  }
}

// Writing to a file whose chain is damaged would extend or overwrite
// clusters that are another file's as well.
TEST_F(CrossLinkedChain, WritingToADamagedChainIsRefused) {
  const ProtectedDisk disk = MakeProtectedDisk(true);
  const Damage damages[] = {
      Damages[2],  // KEEP.BIN's chain joins the fill file's
      {"KEEP.BIN's chain is a cluster longer than its size",
       [](ProtectedDisk& d) { SetEntryFileSize(d.bytes, d.keepEntry, 4096); }},
      {"KEEP.BIN's chain is a cluster shorter than its size",
       [](ProtectedDisk& d) { SetFatValue(d.bytes, d.layout, d.keep[3], 0xFFF); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    ProtectedDisk damaged = disk;
    damage.apply(damaged);
    WriteBytes(image, damaged.bytes);
    AssignDrive(1, image);
    RecordFile keep;
    NameFile(keep, TextFromBytes("A:\\KEEP.BIN"));
    OpenRecordFile(keep, 512);
    ASSERT_EQ(TakeFileStatus(), 0);
    // Over the whole file and one record on.
    const std::vector<std::uint8_t> records(11 * 512, 0x55);
    std::uint16_t written = 9;
    WriteRecords(keep, records.data(), 11, written);
    EXPECT_EQ(TakeFileStatus(), DosGeneralFailure);
    EXPECT_EQ(written, 0);
    CloseRecordFile(keep);
    EXPECT_EQ(TakeFileStatus(), 0);
    EXPECT_EQ(ReadBytes(image), damaged.bytes);
    ResetDrives();
  }
}

// The whole program on a full disk (the removal is offered) and on one that
// has room (the renewal is offered): the failure message, and the image as
// it was to the byte (the removal gives the attributes it took away first
// back, so the disk still reads as protected).
TEST_F(CrossLinkedChain, TheProgramReportsTheFailureAndKeepsTheOtherFiles) {
  struct Run {
    bool room;
    std::size_t damage;
    const char* message;
  };
  for (const Run run : {Run{false, 1, AccessError}, Run{true, 1, AccessError},
                        Run{true, 4, AccessError}}) {
    SCOPED_TRACE(std::string(Damages[run.damage].name) + (run.room ? ", renewal" : ", removal"));
    ResetDrives();
    ProtectedDisk damaged = MakeProtectedDisk(run.room);
    Damages[run.damage].apply(damaged);
    WriteBytes(image, damaged.bytes);
    const auto files = UserFiles(image);

    StartHeadless();
    ForgetLooks();
    AssignDrive(1, image);
    Play({Space, Enter, OperationMenu, Enter, Message, Space, Enter});
    const HeadlessResult result = RunHeadless(ZelborProgram);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(HighlightedItems(), (std::vector<int>{run.room ? 3 : 2}));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, run.message);

    EXPECT_EQ(ReadBytes(image), damaged.bytes);
    EXPECT_EQ(FileDifferences(files, UserFiles(image)), "");
  }
}

}  // namespace
