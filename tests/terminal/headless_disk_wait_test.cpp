// The disk calls that can take time are waits for the user: the DOS file
// services tell the host as each begins and ends, and at that moment the
// screen must already show what the disk is doing. On the headless host a
// test looks at the screen at each of these waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "platform/headless/headless.h"
#include "platform/pc/keyboard_bios.h"
#include "protect/program_entry.h"
#include "tests/fixtures/disk_images.h"

namespace {

struct MapCounts {
  int writing = 0;  // W, light grey on black
  int written = 0;  // the yellow mark of written units
};

MapCounts CountMapCells() {
  MapCounts counts;
  for (int row = 2; row <= 20; ++row)
    for (int column = 2; column <= 79; ++column) {
      if (ScreenChar(column, row) == 'W' && ScreenAttr(column, row) == 0x07) ++counts.writing;
      if (ScreenChar(column, row) == 10) ++counts.written;
    }
  return counts;
}

TEST(HeadlessDiskWaits, EveryChunkShowsItsWCellsWhileTheDiskWritesIt) {
  ScratchDir dir;
  const std::string image = dir / "fresh-160k.img";
  MakeFloppy(image, 160);
  StartHeadless();
  AssignDrive(1, image);
  AssignDrive(2, "");
  std::vector<MapCounts> atWaits;
  bool filling = false;
  SetDiskWaitHook([&] {
    if (filling) atWaits.push_back(CountMapCells());
  });
  ScriptKeyWord(0x3920);  // past the info screen
  ScriptKeyWord(0x1C0D);  // drive A:
  ScriptAction([&] {      // the highlighted write
    filling = true;
    StoreKey(0x1C0D);
  });
  ScriptAction([&] {  // the success message
    filling = false;
    StoreKey(0x3920);
  });
  ScriptKeyWord(0x1C0D);  // the end
  const HeadlessResult result = RunHeadless(ZelborProgram);
  ResetDosServices();
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(HeadlessDiskWaitsOpen(), 0) << "every disk wait that began has ended";

  // 313 units in chunks of 64, 64, 64, 64, 32, 16, 8 and 1: each write of
  // a chunk is a wait with its W cells on the screen, and each shows more
  // written units than the one before.
  std::vector<MapCounts> chunks;
  for (const MapCounts& counts : atWaits)
    if (counts.writing > 0) chunks.push_back(counts);
  ASSERT_EQ(chunks.size(), 8u);
  for (std::size_t i = 1; i < chunks.size(); ++i)
    EXPECT_GT(chunks[i].written, chunks[i - 1].written) << "chunk " << i;
  EXPECT_EQ(chunks.front().written, 0);
  EXPECT_GT(chunks.front().writing, chunks.back().writing);  // 64 units against 1
  // The file's creation comes before any W, its closing after the last.
  EXPECT_EQ(atWaits.front().writing, 0);
  EXPECT_EQ(atWaits.back().writing, 0);
  EXPECT_GT(atWaits.back().written, chunks.back().written);
  EXPECT_GE(HeadlessDiskWaitCount(), static_cast<int>(atWaits.size()));
}

}  // namespace
