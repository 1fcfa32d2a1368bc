// Disks that no interruption of zelbor leaves so, and what the command line
// makes of them: a complete fill file whose chain was damaged afterwards is
// called damaged, counted by its clusters, and left alone until fsck.fat -a
// has mended it; lost clusters are freed only where they are provably the
// fill's (nothing but $F6, linked as the fill links them), and FAT copies
// that differ are made alike only where they differ in such clusters.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/base/dos_codes.h"
#include "program/batch.h"
#include "tests/fixtures/batch_machine.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"

namespace {

using Image = std::vector<std::uint8_t>;

// A 360 KB disk (clusters of 1024 bytes) with KEEP.BIN (five clusters)
// and SUB/INNER.DAT, as the real tools make it, and where its files are.
struct Disk {
  std::string path;  // where the real tools may change it
  Image bytes;
  ImageLayout layout;
  std::size_t keepEntry = 0;
  std::vector<std::uint32_t> keep;
  std::size_t fillEntry = 0;  // when protected
  std::vector<std::uint32_t> fill;
  std::uint32_t firstFree = 0;  // when not
  // What --status says of it before any damage.
  std::uint32_t usedUnits = 0;
  std::uint32_t fillUnits = 0;
  std::uint32_t freeUnits = 0;
};

void SetFatValueInSecondCopy(Image& bytes, ImageLayout layout, std::uint32_t cluster,
                             std::uint32_t value) {
  layout.fatOffset += layout.fatBytes;
  layout.fatCount = 1;
  SetFatValue(bytes, layout, cluster, value);
}

void FillClusters(Image& bytes, const ImageLayout& layout, std::uint32_t first, std::uint32_t count,
                  std::uint8_t byte) {
  std::fill_n(bytes.begin() + static_cast<long>(ClusterOffset(layout, first)),
              count * layout.clusterBytes, byte);
}

class DiskOutOfStep : public testing::Test {
 protected:
  ImageReport Run(ImageOperation operation) { return OperateOnImage(operation, image); }

  Disk MakeDisk(bool protect) {
    MakeFloppy(image, 360);
    PutPatternFile(image, "KEEP.BIN", 5120, 1);
    PutDirectory(image, "SUB");
    PutPatternFile(image, "SUB/INNER.DAT", 2500, 2);
    if (protect) {
      EXPECT_EQ(OutcomeName(Run(ImageOperation::Protect).outcome), "protected");
    }
    const ImageReport status = Run(ImageOperation::Status);
    Disk disk;
    disk.path = image;
    disk.bytes = ReadBytes(image);
    disk.layout = LayoutOf(disk.bytes);
    disk.keepEntry = RootEntryOffset(disk.bytes, disk.layout, "KEEP    BIN");
    disk.keep = ChainOf(disk.bytes, disk.layout, EntryFirstCluster(disk.bytes, disk.keepEntry));
    if (protect) {
      disk.fillEntry = RootEntryOffset(disk.bytes, disk.layout, FillFileDirName);
      disk.fill = ChainOf(disk.bytes, disk.layout, EntryFirstCluster(disk.bytes, disk.fillEntry));
    }
    disk.firstFree = 2;
    while (FatValue(disk.bytes, disk.layout, disk.firstFree) != 0) ++disk.firstFree;
    disk.usedUnits = status.usedUnits;
    disk.fillUnits = status.fillUnits;
    disk.freeUnits = status.freeUnits;
    return disk;
  }

  // Runs fsck.fat -a on the image, which must then be clean.
  void MendWithFsck() {
    RunCommand("fsck.fat -a " + ShellQuote(image));
    std::string report;
    EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  }

  BatchMachine machine;
  ScratchDir dir;
  std::string image = dir / "disk.img";
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- A complete fill file, damaged afterwards --------------------------------

struct Damage {
  const char* name;
  std::function<void(Disk&)> apply;
  const char* finding;  // what the report says is wrong
  // Another file is involved: fsck.fat would cut one of the two, so the
  // report names it and advises nothing.
  bool namesTheOtherFile = false;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

const Damage Damages[] = {
    {"ChainPastItsSize",
     [](Disk& d) {
       SetEntryFileSize(d.bytes, d.fillEntry,
                        static_cast<std::uint32_t>((d.fill.size() - 1) * d.layout.clusterBytes));
     },
     "more than its size of"},
    {"ChainShortOfItsSize",
     [](Disk& d) {
       SetEntryFileSize(d.bytes, d.fillEntry,
                        static_cast<std::uint32_t>((d.fill.size() + 1) * d.layout.clusterBytes));
     },
     "bytes needs more than the"},
    {"ChainInALoop",
     [](Disk& d) { SetFatValue(d.bytes, d.layout, d.fill.back(), d.fill[d.fill.size() - 3]); },
     "runs in a loop"},
    {"ChainIntoAnotherFile",
     [](Disk& d) { SetFatValue(d.bytes, d.layout, d.fill[d.fill.size() - 4], d.keep[2]); },
     "its clusters run into another file's; the file involved is KEEP.BIN; zelbor changes nothing "
     "on it",
     true},
    {"SizeZeroWithAChain", [](Disk& d) { SetEntryFileSize(d.bytes, d.fillEntry, 0); },
     "its size is 0, but it holds"},
    {"FatCopiesDifferInItsChain",
     [](Disk& d) {
       SetFatValueInSecondCopy(d.bytes, d.layout, d.fill[d.fill.size() - 2], 0xFFF);
       SetFatValueInSecondCopy(d.bytes, d.layout, d.fill.back(), 0);
     },
     "the FAT copies differ in its clusters"},
};

class DamagedFillFile : public DiskOutOfStep, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedFillFile, IsCalledDamagedAndLeftAloneUntilFsckMendsIt) {
  const Damage& damage = GetParam();
  Disk disk = MakeDisk(true);
  damage.apply(disk);
  WriteBytes(image, disk.bytes);
  ASSERT_NE(FsckExitCode(image), 0) << "the damage is one fsck.fat sees";

  const ImageReport status = Run(ImageOperation::Status);
  EXPECT_EQ(OutcomeName(status.outcome), "damaged_fill_file") << status.message;
  EXPECT_TRUE(status.ok);
  EXPECT_TRUE(Contains(status.message, "the protection file is damaged: ")) << status.message;
  EXPECT_TRUE(Contains(status.message, damage.finding)) << status.message;
  if (damage.namesTheOtherFile)
    EXPECT_FALSE(Contains(status.message, "fsck.fat")) << status.message;
  else
    EXPECT_TRUE(Contains(status.message, "; fsck.fat -a " + image + " mends it")) << status.message;
  EXPECT_FALSE(Contains(status.message, "zelbor --")) << status.message;
  // Counted by its clusters (and what its damage cut off from them), not
  // by its size.
  EXPECT_EQ(status.fillUnits, disk.fillUnits);
  EXPECT_EQ(status.usedUnits, disk.usedUnits);

  for (const ImageOperation operation :
       {ImageOperation::Remove, ImageOperation::Renew, ImageOperation::Protect}) {
    SCOPED_TRACE(OperationName(operation));
    const ImageReport refused = Run(operation);
    EXPECT_EQ(OutcomeName(refused.outcome), "damaged_fill_file") << refused.message;
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.errorCode, DosGeneralFailure);
    EXPECT_TRUE(Contains(refused.message, damage.finding)) << refused.message;
    EXPECT_TRUE(ReadBytes(image) == disk.bytes) << "nothing is written";
  }
  if (damage.namesTheOtherFile) return;

  // The advice holds: once fsck.fat has mended the disk, the protection
  // can be taken away, and the disk is clean.
  MendWithFsck();
  EXPECT_NE(OutcomeName(Run(ImageOperation::Status).outcome), "damaged_fill_file");
  const ImageReport removal = Run(ImageOperation::Remove);
  EXPECT_TRUE(removal.ok) << removal.message;
  std::string report;
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedFillFile, testing::ValuesIn(Damages),
                         testing::PrintToStringParamName());

// ---- Lost clusters and FAT copies that differ ----------------------------------

struct Finding {
  const char* name;
  bool protect;                      // on a protected disk
  std::function<void(Disk&)> apply;  // changes disk.bytes
  const char* statusOutcome;
  const char* statusWords;  // a part of the --status line
  // Whether --remove frees what is lost (and makes the copies alike), or
  // leaves the disk as it is, naming fsck.fat -a.
  bool removeCures;
};

void PrintTo(const Finding& finding, std::ostream* out) { *out << finding.name; }

// Three free clusters made a lost chain, holding byte.
void LostChain(Disk& d, std::uint8_t byte) {
  const std::uint32_t c = d.firstFree;
  SetFatValue(d.bytes, d.layout, c, c + 1);
  SetFatValue(d.bytes, d.layout, c + 1, c + 2);
  SetFatValue(d.bytes, d.layout, c + 2, 0xFFF);
  FillClusters(d.bytes, d.layout, c, 3, byte);
}

const Finding Findings[] = {
    {"LostChainOfTheFillByte", false, [](Disk& d) { LostChain(d, 0xF6); }, "interrupted_fill_file",
     "an interrupted protection left 6 units (3,072 bytes) in clusters that no file holds; "
     "zelbor --remove ",
     true},
    {"LostPiecesOfATornRemoval", false,
     [](Disk& d) {
       // A piece that points at a cluster already freed, and one that ends.
       const std::uint32_t c = d.firstFree;
       SetFatValue(d.bytes, d.layout, c, c + 1);
       SetFatValue(d.bytes, d.layout, c + 3, 0xFFF);
       FillClusters(d.bytes, d.layout, c, 4, 0xF6);
     },
     "interrupted_fill_file", "an interrupted protection left 4 units (2,048 bytes)", true},
    {"LostClustersOfTheFillBesideAProtection", true,
     [](Disk& d) {
       // The fill file ends three clusters early, with a size to match: the
       // three are a lost chain of $F6.
       SetFatValue(d.bytes, d.layout, d.fill[d.fill.size() - 4], 0xFFF);
       SetEntryFileSize(d.bytes, d.fillEntry,
                        static_cast<std::uint32_t>((d.fill.size() - 3) * d.layout.clusterBytes));
     },
     "interrupted_fill_file",
     "of fill, but an interrupted protection left 6 units (3,072 bytes) in clusters that no file "
     "holds; zelbor --remove ",
     true},
    {"LostFillClustersInTheSecondFatCopyOnly", false,
     [](Disk& d) {
       const std::uint32_t c = d.firstFree;
       SetFatValueInSecondCopy(d.bytes, d.layout, c, c + 1);
       SetFatValueInSecondCopy(d.bytes, d.layout, c + 1, 0xFFF);
       FillClusters(d.bytes, d.layout, c, 2, 0xF6);
     },
     "interrupted_fill_file", "in clusters that no file holds, the FAT copies differ in them",
     true},
    {"LostPieceOfTheFillByteRunningIntoALeftOverFillFile", false,
     [](Disk& d) {
       // Below the left-over file's clusters, a hole; its cluster, all
       // $F6, links into the file's chain, as a torn FAT write may leave
       // it: the link is cut with the piece, the file taken away.
       WriteBytes(d.path, d.bytes);
       PutPatternFile(d.path, "HOLE.BIN", 1000, 5);
       PutFillFile(d.path, 10 * 1024);
       RunOrFail("mdel -i " + ShellQuote(d.path) + " ::HOLE.BIN");
       d.bytes = ReadBytes(d.path);
       const std::vector<std::uint32_t> fill = ChainOf(
           d.bytes, d.layout,
           EntryFirstCluster(d.bytes, RootEntryOffset(d.bytes, d.layout, FillFileDirName)));
       SetFatValue(d.bytes, d.layout, d.firstFree, fill[5]);
       FillClusters(d.bytes, d.layout, d.firstFree, 1, 0xF6);
     },
     "interrupted_fill_file",
     "an interrupted protection file is left (22 units (11,264 bytes)): 2 units (1,024 bytes) of it "
     "in clusters that no entry holds; zelbor --remove ",
     true},
    {"LostChainOfOtherBytes", false, [](Disk& d) { LostChain(d, 0x00); }, "not_protected",
     "; 6 units (3,072 bytes) lie in clusters that no file holds and that zelbor cannot prove its "
     "own: fsck.fat -a ",
     false},
    // A FAT write that landed in part leaves links that point anywhere:
    // where a lost piece holds nothing but the fill byte, it is zelbor's,
    // and its link is cut, never followed.
    {"LostChainOfTheFillByteLinkedDownwards", false,
     [](Disk& d) {
       const std::uint32_t c = d.firstFree;
       SetFatValue(d.bytes, d.layout, c + 1, c);
       SetFatValue(d.bytes, d.layout, c, 0xFFF);
       FillClusters(d.bytes, d.layout, c, 2, 0xF6);
     },
     "interrupted_fill_file", "an interrupted protection left 4 units (2,048 bytes)", true},
    {"LostChainOfTheFillByteRunningIntoAFile", false,
     [](Disk& d) {
       const std::uint32_t c = d.firstFree;
       SetFatValue(d.bytes, d.layout, c, d.keep[3]);
       FillClusters(d.bytes, d.layout, c, 1, 0xF6);
     },
     "interrupted_fill_file", "an interrupted protection left 2 units (1,024 bytes)", true},
    // The earlier write order linked each chunk from the file's end: a
    // FAT12 entry across two sectors, half written, left that link pointing
    // into another file's clusters. The chain is cut at the tear (the other
    // file is not touched), the file and the clusters beyond the tear taken
    // away.
    {"InterruptedFillFileWithATornLinkIntoAFile", false,
     [](Disk& d) {
       WriteBytes(d.path, d.bytes);
       PutFillFile(d.path, 10 * 1024);
       d.bytes = ReadBytes(d.path);
       const std::vector<std::uint32_t> fill = ChainOf(
           d.bytes, d.layout,
           EntryFirstCluster(d.bytes, RootEntryOffset(d.bytes, d.layout, FillFileDirName)));
       SetFatValue(d.bytes, d.layout, fill[5], d.keep[2]);
     },
     "interrupted_fill_file",
     "a torn link of its chain points into the clusters of KEEP.BIN, which stay as they are",
     true},
    {"LostChainOfOtherBytesRunningIntoAFile", false,
     [](Disk& d) {
       const std::uint32_t c = d.firstFree;
       SetFatValue(d.bytes, d.layout, c, d.keep[3]);
       FillClusters(d.bytes, d.layout, c, 1, 0x00);
     },
     "not_protected", "that zelbor cannot prove its own", false},
    // fsck.fat -a would take the first copy, which may be the wrong one for
    // KEEP.BIN: the report names the file and advises nothing.
    {"FatCopiesDifferInAnotherFile", true,
     [](Disk& d) { SetFatValueInSecondCopy(d.bytes, d.layout, d.keep[1], 0xFFF); }, "unreadable",
     "the FAT copies differ in 1 entry, not only in zelbor's own clusters: a damaged medium (DOS "
     "error 157); the file involved is KEEP.BIN; zelbor changes nothing on it",
     false},
};

class OutOfStep : public DiskOutOfStep, public testing::WithParamInterface<Finding> {};

TEST_P(OutOfStep, RemoveFreesOnlyWhatIsProvablyTheFills) {
  const Finding& finding = GetParam();
  Disk disk = MakeDisk(finding.protect);
  const auto files = UserFiles(image);
  finding.apply(disk);
  WriteBytes(image, disk.bytes);
  ASSERT_NE(FsckExitCode(image), 0) << "the finding is one fsck.fat sees";

  const ImageReport status = Run(ImageOperation::Status);
  EXPECT_EQ(OutcomeName(status.outcome), finding.statusOutcome) << status.message;
  EXPECT_TRUE(Contains(status.message, finding.statusWords)) << status.message;
  if (std::string(finding.statusOutcome) == "unreadable") {
    EXPECT_EQ(status.reason, "damaged_fat");
  }
  EXPECT_TRUE(ReadBytes(image) == disk.bytes);
  if (finding.removeCures) {
    EXPECT_TRUE(Contains(status.message, "zelbor --remove " + image)) << status.message;
    const ImageReport protection = Run(ImageOperation::Protect);
    EXPECT_FALSE(protection.ok);
    EXPECT_EQ(OutcomeName(protection.outcome), "interrupted_fill_file") << protection.message;
    EXPECT_TRUE(ReadBytes(image) == disk.bytes) << "--protect leaves it alone";
  } else {
    // A command only where it cuts no user's file.
    EXPECT_TRUE(Contains(status.message, "fsck.fat -a " + image) ||
                Contains(status.message, "zelbor changes nothing on it"))
        << status.message;
    EXPECT_FALSE(Contains(status.message, "zelbor --remove")) << status.message;
  }

  const ImageReport removal = Run(ImageOperation::Remove);
  std::string report;
  if (finding.removeCures) {
    EXPECT_TRUE(removal.ok) << removal.message;
    EXPECT_EQ(OutcomeName(removal.outcome), "removed") << removal.message;
    EXPECT_EQ(removal.freeUnits, disk.freeUnits + disk.fillUnits) << removal.message;
    EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  } else {
    // Nothing of it is freed, and no removal is advised again.
    EXPECT_TRUE(ReadBytes(image) == disk.bytes) << removal.message;
    EXPECT_FALSE(Contains(removal.message, "zelbor --remove")) << removal.message;
    EXPECT_TRUE(Contains(removal.message, "fsck.fat -a " + image) ||
                Contains(removal.message, "zelbor changes nothing on it"))
        << removal.message;
    EXPECT_NE(FsckExitCode(image), 0);
    MendWithFsck();
    EXPECT_FALSE(Contains(Run(ImageOperation::Status).message, "fsck.fat"));
  }
  // What fsck.fat saved of the lost clusters, as the advice says.
  auto after = UserFiles(image);
  const bool saved = after.erase("FSCK0000.REC") == 1;
  EXPECT_EQ(saved, !finding.removeCures &&
                       Contains(status.message, "saves them as FSCKnnnn.REC files"))
      << status.message;
  EXPECT_EQ(FileDifferences(files, after), "");
}

INSTANTIATE_TEST_SUITE_P(Findings, OutOfStep, testing::ValuesIn(Findings),
                         testing::PrintToStringParamName());

// A fill file made by other tools whose size ends inside a unit: its units
// are those of its clusters, and the other files keep theirs.
TEST_F(DiskOutOfStep, AFillFileIsCountedByItsClusters) {
  const Disk disk = MakeDisk(false);
  PutFillFile(image, MdirFreeBytes(image) - 100, FinishedFillFlags);
  const ImageReport status = Run(ImageOperation::Status);
  EXPECT_EQ(OutcomeName(status.outcome), "protected") << status.message;
  EXPECT_EQ(status.fillUnits, disk.freeUnits);
  EXPECT_EQ(status.usedUnits, disk.usedUnits);
  EXPECT_TRUE(Contains(status.message, "protected, " + std::to_string(disk.freeUnits) + " units ("))
      << status.message;
}

// A path the shell would split or expand is quoted in the advice.
TEST_F(DiskOutOfStep, TheAdviceQuotesAPathTheShellWouldChange) {
  image = dir / "my disk's copy.img";
  Disk disk = MakeDisk(false);
  LostChain(disk, 0x00);
  WriteBytes(image, disk.bytes);
  const ImageReport status = Run(ImageOperation::Status);
  EXPECT_TRUE(Contains(
      status.message,
      "fsck.fat -a '" + dir.path() + "/my disk'\\''s copy.img' saves them as FSCKnnnn.REC files"))
      << status.message;
}

}  // namespace
