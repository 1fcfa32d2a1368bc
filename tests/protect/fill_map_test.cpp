// The occupancy map while the whole tool writes a protection, looked at on
// the headless machine at the moment of every write that reaches the disk
// and at every key test after a chunk: the W cells of the chunk being
// written, the yellow ◙ of what is written, and nothing past the disk's end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk/drives.h"
#include "platform/headless/headless.h"
#include "protect/disk_map.h"
#include "protect/program_entry.h"
#include "protect/state.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/protect/scenario_support.h"
#include "tests/support/test_media.h"

namespace {

// A medium in memory that calls back at every write, before the write.
class WatchedMedium final : public Medium {
 public:
  WatchedMedium(std::unique_ptr<Medium> inner, std::function<void(std::uint64_t)> on_write)
      : inner_(std::move(inner)), onWrite_(std::move(on_write)) {}
  std::uint64_t Size() const override { return inner_->Size(); }
  bool WriteProtected() const override { return inner_->WriteProtected(); }
  DosCode Read(std::uint64_t offset, void* data, std::size_t length) override {
    return inner_->Read(offset, data, length);
  }
  DosCode Write(std::uint64_t offset, const void* data, std::size_t length) override {
    onWrite_(offset);
    return inner_->Write(offset, data, length);
  }
  DosCode Flush() override { return inner_->Flush(); }
  bool StillInDrive() override { return inner_->StillInDrive(); }

 private:
  std::unique_ptr<Medium> inner_;
  std::function<void(std::uint64_t)> onWrite_;
};

void AssignWatchedDrive(std::shared_ptr<std::vector<std::uint8_t>> image,
                        std::function<void(std::uint64_t)> on_write) {
  AssignDriveMedium(1, [image, on_write](std::unique_ptr<Medium>& medium) {
    medium = std::make_unique<WatchedMedium>(MakeMemoryMedium(image), on_write);
    return DosOk;
  });
}

struct Look {
  std::uint8_t glyph;
  std::uint8_t attribute;
};
constexpr Look Occupied{8, 0x1F};
constexpr Look Free{177, 0x1F};
constexpr Look Written{10, 0x1E};
constexpr Look Writing{'W', 0x07};
constexpr Look Blank{' ', 0x10};
constexpr Look Markers[] = {{'B', 0x2B}, {'F', 0x1D}, {'D', 0x6E}};

Look CellOnScreen(int cell) {
  const int column = cell / 19 + 2;
  const int row = cell % 19 + 2;
  return {ScreenChar(column, row), ScreenAttr(column, row)};
}

// The map of a disk of total units (two to a cell) whose first used units
// are other data, while the fill has written its units up to written and
// is writing the chunk writingFirst..writingLast (none when first > last).
// A cell shows the kind of the unit drawn last in it.
Look ExpectedCell(int cell, int total, int used, int written, int writingFirst, int writingLast) {
  if (cell <= 2) return Markers[cell];
  const int low = 2 * cell;
  const int high = 2 * cell + 1;
  if (low > total) return Blank;
  if (high >= writingFirst && low <= writingLast) return Writing;
  if (high <= used) return Occupied;
  if (low <= written) return Written;
  return Free;
}

std::string Describe(Look look) {
  return std::to_string(look.glyph) + "/" + std::to_string(look.attribute);
}

// Compares the whole map area with the expectation; the first difference.
std::string MapDifference(int total, int used, int written, int writingFirst, int writingLast) {
  for (int cell = 0; cell < 19 * 78; ++cell) {
    const Look want = ExpectedCell(cell, total, used, written, writingFirst, writingLast);
    const Look got = CellOnScreen(cell);
    if (want.glyph != got.glyph || want.attribute != got.attribute)
      return "cell " + std::to_string(cell) + ": " + Describe(got) + ", expected " + Describe(want);
  }
  return "";
}

// The chunk the fill hands to the disk next: 64 records while they fit,
// halved until they do.
int NextChunk(int used, int total) {
  int chunk = 64;
  while (chunk != 0 && used + chunk > total) chunk /= 2;
  return chunk;
}

// Both the W cells while a chunk is written and the yellow ◙ once it is:
// an empty disk, and one with 7 units of data, whose cell 3 (units 6 and 7)
// keeps its ◘ while the first chunk takes units 8 to 71 from cell 4 on.
TEST(FillMap, TheChunkBeingWrittenShowsWAndWrittenUnitsAYellowCell) {
  struct Case {
    const char* name;
    int sizeKb;
    std::size_t dataBytes;
    int total, used;
  };
  const Case cases[] = {
      {"empty 360 KB disk", 360, 0, 708, 0},
      {"1.44 MB disk with 7 units of data", 1440, 7 * 512, 2847, 7},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "disk.img";
    MakeFloppy(path, c.sizeKb);
    if (c.dataBytes != 0) PutPatternFile(path, "DATA.BIN", c.dataBytes, 3);
    auto image = std::make_shared<std::vector<std::uint8_t>>(ReadBytes(path));
    const std::uint64_t dataArea = LayoutOf(*image).dataOffset;

    StartScenarioMachine();
    ForgetLooks();
    std::vector<int> chunkStarts;  // UsedUnits at each data write
    std::vector<std::string> writeDifferences;
    std::vector<std::string> testDifferences;
    int keyTests = 0;
    AssignWatchedDrive(image, [&](std::uint64_t offset) {
      if (!FillFile.open || offset < dataArea) return;
      const int used = UsedUnits;
      if (chunkStarts.empty() || chunkStarts.back() != used) chunkStarts.push_back(used);
      const int chunk = NextChunk(used, c.total);
      const std::string difference = MapDifference(c.total, c.used, used, used + 1, used + chunk);
      if (!difference.empty()) writeDifferences.push_back("write at " + std::to_string(used) + ", " + difference);
    });
    SetKeyPollHook([&] {
      if (!InFillKeyTest()) return;
      ++keyTests;
      const std::string difference = MapDifference(c.total, c.used, UsedUnits, 1, 0);
      if (!difference.empty()) testDifferences.push_back("test at " + std::to_string(UsedUnits) + ", " + difference);
    });
    Play({Space, Enter, Enter, Message, Space, Enter});
    const HeadlessResult result = RunHeadless(ZelborProgram);
    ASSERT_EQ(result.exitCode, 0) << c.name;

    // Every chunk reached the disk, each in its turn.
    std::vector<int> expectedStarts;
    for (int used = c.used; NextChunk(used, c.total) != 0; used += NextChunk(used, c.total))
      expectedStarts.push_back(used);
    EXPECT_EQ(chunkStarts, expectedStarts) << c.name;
    EXPECT_EQ(keyTests, static_cast<int>(expectedStarts.size()) + 1) << c.name << ": and the empty write";
    EXPECT_TRUE(writeDifferences.empty()) << c.name << ": " << writeDifferences.front();
    EXPECT_TRUE(testDifferences.empty()) << c.name << ": " << testDifferences.front();
    ResetDosServices();
  }
}

// A disk without free space: the chunk halves to nothing at once, the only
// write is the empty one, and no cell of the map is drawn; a 0-byte fill
// file with attributes 7 stays.
TEST(FillMap, ADiskWithoutFreeSpaceGetsOnlyTheEmptyWrite) {
  ScratchDir dir;
  const std::string path = dir / "full.img";
  MakeFloppy(path, 360);
  PutPatternFile(path, "FULL.BIN", 708 * 512, 5);
  ASSERT_EQ(MdirFreeBytes(path), 0);
  AssignImageDrive(1, path);
  StartScenarioMachine();
  ForgetLooks();
  std::string mapBefore;
  std::string mapAtTest;
  std::vector<int> usedAtTests;
  Play({Space, Enter});
  ScriptAction([&] { mapBefore = ScreenDump(); });  // the operation menu waits
  Play({Enter, Message, Space, Enter});
  SetKeyPollHook([&] {
    if (!InFillKeyTest()) return;
    usedAtTests.push_back(UsedUnits);
    mapAtTest = ScreenDump();
  });
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, Protected);
  EXPECT_EQ(usedAtTests, std::vector<int>{708}) << "one write, the empty one";
  EXPECT_EQ(mapAtTest, mapBefore) << "a cell was drawn";
  const std::string listing = RunOrFail("mdir -a -i " + ShellQuote(path) + " " + MtoolsFillFile);
  EXPECT_NE(listing.find(" 0 "), std::string::npos) << listing;
  const std::string flags = RunOrFail("mattrib -i " + ShellQuote(path) + " " + MtoolsFillFile);
  EXPECT_NE(flags.find("SHR"), std::string::npos) << flags;
  EXPECT_EQ(flags.find('A'), std::string::npos) << flags;
  EXPECT_EQ(FsckExitCode(path), 0);
  ResetDosServices();
}

// A FAT16 volume of 65503 units: the last chunk's 16-bit sum wraps past
// 65535, and the chunk asked for reaches beyond the disk's last unit; no
// cell past the disk's last one may change.
TEST(FillMap, NoCellPastTheDisksEndChangesOnAVolumeNear65535Units) {
  ScratchDir dir;
  const std::string path = dir / "fat16.img";
  RunOrFail("mkfs.fat -C -F 16 -s 1 -R 1 -r 512 " + ShellQuote(path) + " 33024 >/dev/null");
  AssignImageDrive(1, path);
  StartScenarioMachine();
  ForgetLooks();
  const int total = 65503;
  const int lastCell = total / MapUnitsPerCell(static_cast<std::uint16_t>(total));
  ASSERT_EQ(lastCell, 1423);
  std::string changed;
  const auto lookPastTheEnd = [&] {
    for (int cell = lastCell + 1; cell < 19 * 78 && changed.empty(); ++cell) {
      const Look got = CellOnScreen(cell);
      if (got.glyph != Blank.glyph || got.attribute != Blank.attribute)
        changed = "cell " + std::to_string(cell) + " shows " + Describe(got) + " at " +
                  std::to_string(UsedUnits);
    }
  };
  SetKeyPollHook([&] {
    if (InFillKeyTest()) lookPastTheEnd();
  });
  Play({Space, Enter, Enter});
  ScriptAction(lookPastTheEnd);  // the message box
  Play({Space, Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(TotalUnits, total);
  EXPECT_TRUE(changed.empty()) << changed;
  EXPECT_EQ(MdirFreeBytes(path), 0);
  EXPECT_EQ(FsckExitCode(path), 0);
  ResetDosServices();
}

}  // namespace
