// Every value from FF8h (FAT12) or FFF8h (FAT16) up ends a chain, not only
// the FFFh/FFFFh that most tools write: DOS and the tools of other systems
// have written the others, and a disk that carries one is as sound as any.
// A user file or the fill file ended by each of them is read as the same
// file ended by the usual mark: the same status, and a protection written
// and removed around it that keeps the user's files and leaves a disk
// fsck.fat finds clean.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/batch_run.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"

namespace {

struct Volume {
  const char* name;
  const char* make;  // IMG stands for the image
  std::uint32_t firstMark;  // the lowest end mark, FF8h or FFF8h
  std::uint32_t usualMark;  // the one the tools and zelbor write, FFFh or FFFFh
};

const Volume Volumes[] = {
    {"FAT12 720 KB", "mformat -C -i IMG -f 720 -N 19940517 ::", 0xFF8, 0xFFF},
    {"FAT16 2.4 MB", "mkfs.fat -C -F 16 -s 1 IMG 2400 >/dev/null", 0xFFF8, 0xFFFF},
};

// What --status says of the image, its JSON line (the same path each time).
std::string StatusOf(const std::string& image) {
  const BatchRun run = RunBatchLine({"--status", "--json", image});
  EXPECT_EQ(run.err, "");
  return run.out;
}

void ExpectClean(const std::string& image, const char* after) {
  std::string report;
  EXPECT_EQ(FsckExitCode(image, &report), 0) << after << ":\n" << report;
}

// The last cluster of the chain that starts at the entry, set to mark.
void EndChainWith(const std::string& image, const std::string& dirName, std::uint32_t mark) {
  ImageBytes bytes = ReadBytes(image);
  const ImageLayout layout = LayoutOf(bytes);
  const std::vector<std::uint32_t> chain =
      ChainOf(bytes, layout, EntryFirstCluster(bytes, RootEntryOffset(bytes, layout, dirName)));
  ASSERT_GE(chain.size(), 2u);
  SetFatValue(bytes, layout, chain.back(), mark);
  WriteBytes(image, bytes);
}

TEST(ChainEndMarks, EveryEndMarkEndsAUserFileAndTheFillFile) {
  for (const Volume& volume : Volumes) {
    SCOPED_TRACE(volume.name);
    ScratchDir dir;
    const std::string image = dir / "disk.img";
    RunOrFail(WithPaths(volume.make, {{"IMG", image}}));
    PutPatternFile(image, "KEEP.BIN", 5000, 1);
    PutDirectory(image, "SUB");
    PutPatternFile(image, "SUB/INNER.DAT", 2500, 2);
    const ImageBytes plain = ReadBytes(image);
    const auto files = UserFiles(image);
    const std::string plainStatus = StatusOf(image);
    ASSERT_EQ(RunBatchLine({"--protect", image}).exitCode, 0);
    const ImageBytes protectedDisk = ReadBytes(image);
    const std::string protectedStatus = StatusOf(image);
    ASSERT_NE(plainStatus, protectedStatus);
    {
      const ImageLayout layout = LayoutOf(protectedDisk);
      ASSERT_EQ(FatValue(protectedDisk, layout,
                         ChainOf(protectedDisk, layout,
                                 EntryFirstCluster(protectedDisk,
                                                   RootEntryOffset(protectedDisk, layout,
                                                                   FillFileDirName)))
                             .back()),
                volume.usualMark)
          << "the fill is ended by the usual mark, which the cases below replace";
    }

    for (std::uint32_t mark = volume.firstMark; mark < volume.usualMark; ++mark) {
      SCOPED_TRACE("end mark " + std::to_string(mark));

      // The user's file ends with the mark.
      WriteBytes(image, plain);
      EndChainWith(image, "KEEP    BIN", mark);
      ExpectClean(image, "the mark put in");
      EXPECT_EQ(StatusOf(image), plainStatus);
      EXPECT_EQ(RunBatchLine({"--protect", image}).exitCode, 0);
      EXPECT_EQ(StatusOf(image), protectedStatus);
      ExpectClean(image, "--protect");
      EXPECT_EQ(RunBatchLine({"--remove", image}).exitCode, 0);
      EXPECT_EQ(StatusOf(image), plainStatus);
      ExpectClean(image, "--remove");
      EXPECT_EQ(FileDifferences(files, UserFiles(image)), "");

      // The fill file ends with it.
      WriteBytes(image, protectedDisk);
      EndChainWith(image, FillFileDirName, mark);
      ExpectClean(image, "the mark put in the fill");
      EXPECT_EQ(StatusOf(image), protectedStatus);
      EXPECT_EQ(RunBatchLine({"--remove", image}).exitCode, 0);
      EXPECT_EQ(StatusOf(image), plainStatus);
      ExpectClean(image, "--remove of the fill");
      EXPECT_EQ(FileDifferences(files, UserFiles(image)), "");
    }
  }
}

}  // namespace
