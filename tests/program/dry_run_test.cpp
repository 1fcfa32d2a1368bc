// --dry-run: on every kind of disk, for each operation that writes, the
// image keeps every byte, and the dry run's outcome, its counts and the
// exit code of the whole run are the ones the operation then brings; the
// line says what it would write or free, or why it would fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/disk/drives.h"
#include "program/batch.h"
#include "program/command_line.h"
#include "program/dry_run_medium.h"
#include "tests/fixtures/batch_machine.h"
#include "tests/fixtures/batch_run.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;

// A file that not even root may write (chattr +i), for the time of the
// object; "" from Immutable when the file system has no such attribute.
std::string Immutable(const std::string& path) {
  // 2>&1 joins the complaint chattr makes to the output, so the text returned on failure can say
  // why in the skip message.
  const CommandResult result = RunCommand("chattr +i " + ShellQuote(path) + " 2>&1");
  return result.exitCode == 0 ? "" : "chattr +i failed: " + result.output;
}

// TearDown calls this for every case, also where the flag was never set or the image never made,
// so the error text is thrown away and the exit code ignored.
void Mutable(const std::string& path) { RunCommand("chattr -i " + ShellQuote(path) + " 2>/dev/null"); }

// One row drives two runs over the same image, first dry and then real. The real report is held
// against outcome and ok, and the dry report against the real one, so what is expected stands here
// only once.
struct DryCase {
  const char* name;
  std::function<void(const std::string&)> make;  // nothing for a missing path
  ImageOperation operation;
  const char* outcome;  // what the operation brings
  bool ok;
  // Only the start is compared, so a row may stop before figures that depend on the files, as
  // "would write " does.
  const char* says;     // the dry run's line begins so (after "PATH: ")
  // Set on the image only after make has built it, since make could not write to it otherwise.
  bool immutable = false;
};

// GoogleTest finds this by its signature, and PrintToStringParamName makes the test's name from
// it, so each row's name must be unique and hold only letters, digits and underscores.
void PrintTo(const DryCase& c, std::ostream* out) { *out << c.name; }

void WithFiles(const std::string& image, int sizeKb) {
  MakeFloppy(image, sizeKb);
  PutPatternFile(image, "KEEP.DAT", 20000, 1);
  PutDirectory(image, "SUB");
  PutPatternFile(image, "SUB/INNER.TXT", 5000, 2);
}

// The free space is asked for after the files are in place, so the fill takes exactly what they
// left. FinishedFillFlags is what sets this disk apart from the one Interrupted makes.
void Protected(const std::string& image) {
  WithFiles(image, 360);
  PutFillFile(image, MdirFreeBytes(image), FinishedFillFlags);
}

// GONE.DAT has to be there before the fill is measured. Deleting it afterwards gives a finished
// fill file beside free clusters, which Protect reports as free_space_left and Renew puts right.
void ProtectedWithRoom(const std::string& image) {
  WithFiles(image, 360);
  PutPatternFile(image, "GONE.DAT", 30000, 3);
  PutFillFile(image, MdirFreeBytes(image), FinishedFillFlags);
  RunOrFail("mdel -i " + ShellQuote(image) + " ::GONE.DAT");
}

// 300 * 512 = 153,600 bytes, the 300 units the RemoveInterrupted row expects to be freed. No flags
// are passed, so the fill file does not count as finished.
void Interrupted(const std::string& image) {
  WithFiles(image, 720);
  PutFillFile(image, 300 * 512);
}

// The layout is worked out from the bytes before the change and handed over by value. The change
// edits the copy in memory, which then replaces the whole image.
void Patch(const std::string& image, const std::function<void(ImageBytes&, ImageLayout)>& change) {
  ImageBytes bytes = ReadBytes(image);
  change(bytes, LayoutOf(bytes));
  WriteBytes(image, bytes);
}

// Three clusters of $F6 that no entry holds, as a kill in the middle of a
// chunk leaves them.
void LostFillClusters(const std::string& image) {
  WithFiles(image, 360);
  Patch(image, [](ImageBytes& bytes, ImageLayout layout) {
    // Cluster numbers begin at 2, as the first two FAT entries are reserved. The search stops at
    // the first free entry, so the disk must have one, and the two clusters after it are expected
    // to be free as well.
    std::uint32_t c = 2;
    while (FatValue(bytes, layout, c) != 0) ++c;
    // The chain runs c, c + 1, c + 2 and ends with the FAT12 end mark 0xFFF, while no directory
    // entry names c. RemoveLostFillClusters counts these three clusters as 6 units, two units of
    // 512 bytes each.
    SetFatValue(bytes, layout, c, c + 1);
    SetFatValue(bytes, layout, c + 1, c + 2);
    SetFatValue(bytes, layout, c + 2, 0xFFF);
    // The three clusters follow one another, so one run of bytes from the start of c covers them
    // all.
    std::fill_n(bytes.begin() + static_cast<long>(ClusterOffset(layout, c)), 3 * layout.clusterBytes,
                0xF6);
  });
}

void LoopingFill(const std::string& image) {
  Protected(image);
  Patch(image, [](ImageBytes& bytes, ImageLayout layout) {
    const auto fill =
        ChainOf(bytes, layout, EntryFirstCluster(bytes, RootEntryOffset(bytes, layout, FillFileDirName)));
    // The last cluster now points to the third from the end instead of holding the end mark, so
    // whoever follows the chain goes round the last three clusters forever. The fill must have at
    // least three clusters.
    SetFatValue(bytes, layout, fill.back(), fill[fill.size() - 3]);
  });
}

// Every entry of the root directory taken: the fill file has no room.
void FullRoot(const std::string& image) {
  MakeFloppy(image, 360);
  // The source files lie beside the image in its scratch directory and go away again once they are
  // copied.
  const fs::path files = fs::path(image).parent_path() / "root-files";
  fs::create_directory(files);
  std::string sources;
  // Each file holds one byte and so takes one cluster, which leaves plenty of free clusters.
  // Creating the fill file therefore fails for want of a directory entry, not of space. The short
  // upper-case names need no long-name entries.
  for (int i = 0; i < 112; ++i) {
    const std::string name = (files / ("F" + std::to_string(i))).string();
    std::FILE* file = std::fopen(name.c_str(), "w");
    std::fputs("x", file);
    std::fclose(file);
    sources += " " + ShellQuote(name);
  }
  RunOrFail("mcopy -i " + ShellQuote(image) + sources + " ::");
  fs::remove_all(files);
}

using enum ImageOperation;

// A unit is 512 bytes: an empty 1440K disk has 2847 of them for files, and 2847 * 512 = 1,457,664.
// An empty 360K disk has 708, or 362,496 bytes. Failing rows matter as much as the others, since a
// dry run must foresee the same failure.
const DryCase Cases[] = {
    {"ProtectEmpty", [](const std::string& i) { MakeFloppy(i, 1440); }, Protect, "protected", true,
     "would write 2847 units (1,457,664 bytes) of fill; nothing was written"},
    {"ProtectWithFiles", [](const std::string& i) { WithFiles(i, 720); }, Protect, "protected", true,
     "would write "},
    {"Protect2880K", [](const std::string& i) { MakeFloppy(i, 2880); }, Protect, "protected", true,
     "would write 5726 units (2,931,712 bytes) of fill"},
    {"RenewEmpty", [](const std::string& i) { MakeFloppy(i, 360); }, Renew, "protected", true,
     "would write 708 units (362,496 bytes) of fill"},
    {"RemoveUnprotected", [](const std::string& i) { MakeFloppy(i, 360); }, Remove, "not_protected",
     true, "not protected, nothing to remove"},
    {"ProtectProtected", Protected, Protect, "protected", true, "already protected, "},
    {"RemoveProtected", Protected, Remove, "removed", true, "would free "},
    {"RenewProtected", Protected, Renew, "protected", true, "would take away the old protection's "},
    {"ProtectWithRoomSince", ProtectedWithRoom, Protect, "free_space_left", false,
     "would fail: already protected, but "},
    {"RenewWithRoomSince", ProtectedWithRoom, Renew, "protected", true,
     "would take away the old protection's "},
    {"RemoveInterrupted", Interrupted, Remove, "removed", true,
     "would free 300 units (153,600 bytes) by taking away what an interrupted protection left"},
    {"ProtectInterrupted", Interrupted, Protect, "interrupted_fill_file", false,
     "would fail: an interrupted protection file is left"},
    {"RenewInterrupted", Interrupted, Renew, "interrupted_fill_file", false, "would fail: "},
    {"RemoveLostFillClusters", LostFillClusters, Remove, "removed", true,
     "would free 6 units (3,072 bytes) by taking away what an interrupted protection left"},
    {"RemoveLoopingFill", LoopingFill, Remove, "damaged_fill_file", false,
     "would fail: the protection file is damaged: its chain of clusters runs in a loop"},
    {"ProtectFullRoot", FullRoot, Protect, "failed", false,
     "would fail: cannot create the protection file: access denied: the root directory is full"},
    {"ProtectFat32",
     [](const std::string& i) { RunOrFail("mkfs.fat -F 32 -C " + ShellQuote(i) + " 40000 >/dev/null"); },
     Protect, "unreadable", false, "would fail: a FAT32 volume"},
    {"RemoveMissing", [](const std::string&) {}, Remove, "cannot_open", false,
     "would fail: cannot open: No such file or directory"},
    {"ProtectImmutable", [](const std::string& i) { WithFiles(i, 360); }, Protect, "write_protected",
     false, "would fail: write-protected (DOS error 150)", true},
    {"RemoveImmutableProtected", Protected, Remove, "write_protected", false,
     "would fail: write-protected (DOS error 150); the protection stays as it was", true},
    {"RenewImmutableProtected", Protected, Renew, "write_protected", false,
     "would fail: write-protected (DOS error 150)", true},
};

class DryRun : public testing::TestWithParam<DryCase> {
 protected:
  // Runs after a skipped test too, and before dir is destroyed. A file still immutable could not
  // be deleted with the scratch directory.
  void TearDown() override { Mutable(image); }
  ScratchDir dir;
  // Must stay below dir, because members are initialised in the order of their declaration and
  // this one uses dir.
  std::string image = dir / "disk.img";
};

// The dry run comes first and the real one then works on the same image. That is a fair comparison
// only because the dry run has left the disk as it was.
TEST_P(DryRun, KeepsEveryByteAndTellsWhatTheOperationThenDoes) {
  const DryCase& c = GetParam();
  c.make(image);
  // RemoveMissing makes no image. There the check is that the dry run does not create one.
  const bool exists = fs::exists(image);
  const std::vector<std::uint8_t> before = exists ? ReadBytes(image) : std::vector<std::uint8_t>{};
  if (c.immutable) {
    const std::string why = Immutable(image);
    // GTEST_SKIP leaves the test body at once, so neither run takes place where the file system or
    // the user's rights do not allow the flag.
    if (!why.empty()) GTEST_SKIP() << "no immutable files here: " << why;
  }
  ImageReport dry;
  {
    // Each run has a machine of its own, gone before the image is looked at again.
    BatchMachine machine;
    dry = OperateOnImage(c.operation, image, true);
  }
  EXPECT_TRUE(dry.dryRun);
  if (exists) {
    EXPECT_EQ(ReadBytes(image), before) << "the dry run wrote";
  } else {
    EXPECT_FALSE(fs::exists(image));
  }
  // rfind with position 0 finds the text only at the very start of the message.
  EXPECT_EQ(dry.message.rfind(c.says, 0), 0u) << dry.message;
  // Both sides are truth values: the message must say that nothing was written exactly when it is
  // not one of the two kinds that have nothing to do. "would fail: already protected, but " begins
  // with "would", so it needs the words too.
  EXPECT_EQ(dry.message.find("; nothing was written") != std::string::npos ||
                dry.message.find("(nothing was written)") != std::string::npos,
            dry.message != "not protected, nothing to remove" && dry.message.rfind("already", 0) != 0)
      << dry.message;

  ImageReport real;
  {
    BatchMachine machine;
    real = OperateOnImage(c.operation, image);
  }
  EXPECT_FALSE(real.dryRun);
  EXPECT_EQ(OutcomeName(real.outcome), c.outcome) << real.message;
  EXPECT_EQ(real.ok, c.ok) << real.message;
  // Dry is compared with real here, and real with the row above, so both must match the row.
  EXPECT_EQ(OutcomeName(dry.outcome), OutcomeName(real.outcome)) << dry.message << " / " << real.message;
  EXPECT_EQ(dry.ok, real.ok);
  // The counts of a dry run describe the disk as the operation would leave it, not as it is now.
  EXPECT_EQ(dry.countsKnown, real.countsKnown);
  EXPECT_EQ(dry.totalUnits, real.totalUnits);
  EXPECT_EQ(dry.usedUnits, real.usedUnits);
  EXPECT_EQ(dry.fillUnits, real.fillUnits);
  EXPECT_EQ(dry.freeUnits, real.freeUnits);
  EXPECT_EQ(dry.errorCode, real.errorCode);
  EXPECT_EQ(dry.reason, real.reason);
  // The dry run puts words such as "would fail: " around the operation's own message, so that
  // message is looked for anywhere in the line.
  if (!real.ok) {
    EXPECT_NE(dry.message.find(real.message), std::string::npos) << dry.message;
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, DryRun, testing::ValuesIn(Cases), testing::PrintToStringParamName());


// The whole run: the exit code is the one the operation then gives, the
// JSON objects say they are a dry run's, and the summary says what would.
TEST(DryRunBatch, ExitsAsTheOperationWouldAndSaysSo) {
  ScratchDir dir;
  const std::string good = dir / "good.img";
  const std::string interrupted = dir / "interrupted.img";
  MakeFloppy(good, 360);
  Interrupted(interrupted);
  const struct {
    std::vector<std::string> images;
    int exitCode;
  } runs[] = {{{good}, 0}, {{good, interrupted}, 1}};
  for (const char* operation : {"--protect", "--renew", "--remove"}) {
    for (const auto& run : runs) {
      // New copies for every operation and set of images, so what a real run changes never reaches
      // the next round. Both runs share the copies, which is why the dry one goes first.
      ScratchDir copies;
      std::vector<std::string> dryArguments{operation, "--dry-run"}, realArguments{operation};
      for (const std::string& image : run.images) {
        const std::string copy = copies / fs::path(image).filename().string();
        fs::copy_file(image, copy);
        dryArguments.push_back(copy);
        realArguments.push_back(copy);
      }
      const BatchRun dry = RunBatchLine(dryArguments);
      const BatchRun real = RunBatchLine(realArguments);
      // The codes are compared with each other because they differ by operation: --remove clears
      // away an interrupted protection, while --protect and --renew fail on it.
      EXPECT_EQ(dry.exitCode, real.exitCode) << operation << "\n" << dry.out << real.out;
    }
  }
  // These runs use the originals, which stay usable for the JSON run below because a dry run
  // leaves them unchanged.
  EXPECT_EQ(RunBatchLine({"--protect", "--dry-run", good}).exitCode, 0);
  EXPECT_EQ(RunBatchLine({"--protect", "--dry-run", good, interrupted}).exitCode, 1);

  const BatchRun json = RunBatchLine({"--protect", "--dry-run", "--json", good, interrupted});
  EXPECT_NE(json.out.find("\"outcome\":\"protected\",\"ok\":true,\"total_units\":708,\"used_units\":0,"
                          "\"fill_units\":708,\"free_units\":0"),
            std::string::npos)
      << json.out;
  // The closing brace and line end in the pattern pin dry_run as the last key of an object that
  // ends its line.
  EXPECT_NE(json.out.find("\"message\":\"would write 708 units (362,496 bytes) of fill; nothing "
                          "was written\",\"dry_run\":true}\n"),
            std::string::npos)
      << json.out;
  // The summary goes to the error stream, so the output stream can be read as JSON objects alone.
  EXPECT_EQ(json.err,
            "zelbor: dry run, 2 images: 1 would end as asked (1 protected), 1 would fail (1 "
            "interrupted_fill_file)\n");
  EXPECT_EQ(RunBatchLine({"--status", "--json", good}).out.find("dry_run"), std::string::npos)
      << "only a dry run says it is one";
}

// The medium of a dry run on its own: what is written is read back, in
// whole sectors and in parts of them, over what the image holds, and the
// image below is never written.
TEST(DryRunMedium, ReadsBackItsWritesOverTheImage) {
  auto image = std::make_shared<std::vector<std::uint8_t>>(4096);
  // Multiplying by 7 makes neighbouring bytes differ, so data read from a place a few bytes off
  // would show.
  for (std::size_t i = 0; i < image->size(); ++i) (*image)[i] = static_cast<std::uint8_t>(i * 7);
  const std::vector<std::uint8_t> original = *image;
  // Shared by every medium the opener hands out. It keeps the written data after a medium is
  // closed.
  auto writes = std::make_shared<DryRunWrites>();
  const MediumOpener open = DryRunOpener(
      [image](std::unique_ptr<Medium>& medium) {
        medium = MakeMemoryMedium(image, false);
        return DosOk;
      },
      writes);
  // A plain copy that takes the same changes directly and so shows what a reader should see.
  std::vector<std::uint8_t> expected = original;
  const struct {
    std::uint64_t offset;
    std::size_t length;
    std::uint8_t byte;
  } changes[] = {{0, 512, 1}, {700, 10, 2}, {1020, 600, 3}, {4000, 96, 4}, {710, 1, 5}};
  // The changes cover a whole sector, a piece inside one, and a run from 1020 to 1619 that starts
  // in sector 1, covers sector 2 and ends in sector 3. Then come the image's last 96 bytes and
  // byte 710, right behind the earlier piece 700 to 709, which must survive it.
  for (const auto& change : changes) {
    // Each change through a medium opened afresh, as every mount opens it.
    std::unique_ptr<Medium> medium;
    ASSERT_EQ(open(medium), DosOk);
    const std::vector<std::uint8_t> bytes(change.length, change.byte);
    ASSERT_EQ(medium->Write(change.offset, bytes.data(), bytes.size()), DosOk);
    std::fill_n(expected.begin() + static_cast<long>(change.offset), change.length, change.byte);
  }
  std::unique_ptr<Medium> medium;
  ASSERT_EQ(open(medium), DosOk);
  std::vector<std::uint8_t> seen(4096);
  ASSERT_EQ(medium->Read(0, seen.data(), seen.size()), DosOk);
  EXPECT_EQ(seen, expected);
  std::vector<std::uint8_t> part(300);
  // Bytes 600 to 899 begin and end inside a sector and mix written bytes with ones from the image.
  ASSERT_EQ(medium->Read(600, part.data(), part.size()), DosOk);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), expected.begin() + 600));
  EXPECT_EQ(*image, original) << "the image below was written";
  // Counts the bytes asked for, 1219 in all, and not the whole sectors they touch.
  EXPECT_EQ(writes->bytesWritten, 512u + 10 + 600 + 96 + 1);
  EXPECT_EQ(medium->Flush(), DosOk);
}

}  // namespace
