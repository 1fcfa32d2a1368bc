/*
 * Checks the occupancy map on the headless text screen, both cell by cell and against real floppy
 * images. The usual path is to make an image, put it in a drive, call StartMap for a blank screen
 * and zeroed counts, then draw or count and read back screen cells and the global counts. Those
 * counts (TotalUnits, UsedUnits, FillUnits, MapIndex) are shared with the code under test, so a
 * test that presets one does so after StartMap, which would wipe it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/disk/drives.h"
#include "platform/dos/console.h"
#include "platform/headless/headless.h"
#include "protect/disk_map.h"
#include "protect/fill_file.h"
#include "protect/state.h"
#include "screen/boxes.h"
#include "screen/screen_writer.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/system_operations.h"

namespace {

// A machine with the main screen's blank map area, and the drive chosen.
void StartMap(std::uint8_t drive = 1) {
  StartHeadless();
  InitConsole();
  InitScreenWriter();
  FrameAndBlank(1, 1, 80, 25, 15, 1, 2);
  // Colour 0 on background 1 leaves the inside as spaces with attribute 0x10, the value
  // MapAreaBlank and OnlyMapAreaWritten compare with.
  FrameAndBlank(2, 2, 79, 24, 0, 1, 0);
  DriveChoice = drive;
  DrivePath = drive == 1 ? Cp437("A:") : Cp437("B:");
  TotalUnits = UsedUnits = FillUnits = MapIndex = 0;
}

bool MapAreaBlank() {
  for (int row = 2; row <= 20; ++row)
    for (int column = 2; column <= 79; ++column)
      if (ScreenChar(column, row) != ' ' || ScreenAttr(column, row) != 0x10) return false;
  return true;
}

// Nothing outside rows 2 to 20 and columns 2 to 79 differs from the frame
// and the blank inside.
bool OnlyMapAreaWritten() {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      if (row >= 2 && row <= 20 && column >= 2 && column <= 79) continue;
      const bool frame = row == 1 || row == 25 || column == 1 || column == 80;
      if (!frame && (ScreenChar(column, row) != ' ' || ScreenAttr(column, row) != 0x10))
        return false;
    }
  return true;
}

struct CellAt {
  int column, row;
};

// Holds only at two units to a cell. Cells run down 19 rows and then on to the next column, and
// the 2s skip the frame: unit 708 is cell 354, which is 18 full columns and 12 rows, so column 20,
// row 14.
CellAt CellOfUnit(int unit) {
  const int cell = unit / 2;
  return {cell / 19 + 2, cell % 19 + 2};
}

TEST(DrawMapCell, GeometryAndMarkerCells) {
  StartMap();
  // The disk's size sets how many units share a cell; 2847 units still fit at two to a cell, which
  // the positions below assume.
  TotalUnits = 2847;
  // Cells 0 to 2 keep their letters B, F and D whatever kind is drawn there. Units 0 and 1 share
  // cell 0, unit 3 falls into cell 1 and unit 4 into cell 2.
  for (int kind = CellFree; kind <= CellWriting; ++kind) {
    for (const std::uint16_t unit : {std::uint16_t{0}, std::uint16_t{1}}) {
      DrawMapCell(unit, static_cast<MapCellKind>(kind));
      EXPECT_EQ(ScreenChar(2, 2), 'B');
      EXPECT_EQ(ScreenAttr(2, 2), 0x2B);
    }
    DrawMapCell(3, static_cast<MapCellKind>(kind));
    EXPECT_EQ(ScreenChar(2, 3), 'F');
    EXPECT_EQ(ScreenAttr(2, 3), 0x1D);
    DrawMapCell(4, static_cast<MapCellKind>(kind));
    EXPECT_EQ(ScreenChar(2, 4), 'D');
    EXPECT_EQ(ScreenAttr(2, 4), 0x6E);
  }
  struct Place {
    std::uint16_t unit;
    int column, row;
  };
  // Unit 37 is cell 18, the bottom of the first column; unit 38 is cell 19 and wraps to the top of
  // the next. Unit 2846 is cell 1423, or 74 columns and 17 rows.
  for (const Place& p : {Place{37, 2, 20}, Place{38, 3, 2}, Place{76, 4, 2}, Place{2846, 76, 19}}) {
    DrawMapCell(p.unit, CellFree);
    EXPECT_EQ(ScreenChar(p.column, p.row), 177) << p.unit;
  }
  struct Look {
    MapCellKind kind;
    int glyph, attribute;
  };
  const Look looks[] = {{CellFree, 177, 0x1F},
                        {CellOccupied, 8, 0x1F},
                        {CellWritten, 10, 0x1E},
                        {CellFillFile, 10, 0x1A},
                        {CellWriting, 'W', 0x07}};
  for (const Look& look : looks) {
    // Unit 100 is cell 50, column 4, row 14. Every kind goes to this same cell, so each must fully
    // replace the glyph and attribute before it.
    DrawMapCell(100, look.kind);
    EXPECT_EQ(ScreenChar(4, 14), look.glyph) << int(look.kind);
    EXPECT_EQ(ScreenAttr(4, 14), look.attribute) << int(look.kind);
  }
}

TEST(DrawDiskMap, EmptyDisksOfEveryStandardSize) {
  ScratchDir dir;
  struct Case {
    int sizeKb;
    int units;
  };
  // A unit is 512 bytes of the data area: a 1440 KB disk has 2880 sectors, and 33 go to the boot
  // sector, the FATs and the root directory, leaving 2847.
  const Case cases[] = {{160, 313}, {180, 351}, {320, 630},   {360, 708},
                        {720, 1426}, {1200, 2371}, {1440, 2847}, {2880, 5726}};
  for (const Case& c : cases) {
    const std::string image = dir / ("empty-" + std::to_string(c.sizeKb) + "k.img");
    MakeFloppy(image, c.sizeKb);
    AssignDrive(1, image);
    StartMap();
    DrawDiskMap();
    EXPECT_EQ(TotalUnits, c.units) << c.sizeKb;
    EXPECT_EQ(UsedUnits, 0) << c.sizeKb;
    EXPECT_EQ(FillUnits, 0) << c.sizeKb;
    EXPECT_EQ(MapIndex, c.units) << "the free run ends at the last unit";
    EXPECT_EQ(ScreenChar(2, 2), 'B');
    EXPECT_EQ(ScreenChar(2, 3), 'F');
    EXPECT_EQ(ScreenChar(2, 4), 'D');
    EXPECT_TRUE(OnlyMapAreaWritten()) << c.sizeKb;
    // The area has 78 columns of 19 rows, 1482 cells, so at two units to a cell the highest unit
    // is 2963. The 2880 KB disk is beyond that and CellOfUnit does not apply to it.
    if (c.units <= 2963) {
      const CellAt last = CellOfUnit(c.units);
      EXPECT_EQ(ScreenChar(last.column, last.row), 177) << c.sizeKb;
      EXPECT_EQ(ScreenAttr(last.column, last.row), 0x1F) << c.sizeKb;
      // Two units on is sure to be the next cell; one on may not be, as units 708 and 709 share
      // cell 354.
      const CellAt beyond = CellOfUnit(c.units + 2);
      EXPECT_EQ(ScreenChar(beyond.column, beyond.row), ' ') << c.sizeKb;
    }
  }
}

TEST(DrawDiskMap, ThreeSixtyKilobytesEndsAtColumnTwentyRowFourteen) {
  ScratchDir dir;
  MakeFloppy(dir / "empty-360k.img", 360);
  AssignDrive(1, dir / "empty-360k.img");
  StartMap();
  DrawDiskMap();
  EXPECT_EQ(ScreenChar(20, 14), 177);
  EXPECT_EQ(ScreenChar(20, 15), ' ');
  EXPECT_EQ(ScreenChar(2, 5), 177) << "cell 3 is the first free one";
}

TEST(DrawDiskMap, TwoPointEightyEightMegabytesFitsTheArea) {
  ScratchDir dir;
  MakeFloppy(dir / "empty-2880k.img", 2880);
  AssignDrive(1, dir / "empty-2880k.img");
  StartMap();
  DrawDiskMap();
  // Two units to a cell would need cells up to 2863, and the area ends at cell 1481.
  EXPECT_EQ(MapUnitsPerCell(TotalUnits), 4);
  // 5726 units of four to a cell: cells 0 to 1431, the last at column 77, row 8.
  EXPECT_EQ(ScreenChar(77, 8), 177);
  EXPECT_EQ(ScreenChar(77, 9), ' ');
  EXPECT_TRUE(OnlyMapAreaWritten());
}

TEST(DrawDiskMap, ACellSharedByTwoKindsShowsItsHigherUnit) {
  ScratchDir dir;
  // With 7 used units both halves of cell 3 are occupied. With 6, unit 7 is free and drawn later,
  // so the cell shows free.
  for (int usedUnits : {7, 6}) {
    const std::string image = dir / ("used-" + std::to_string(usedUnits) + ".img");
    MakeFloppy(image, 1440);
    WritePatternFile(dir / "data.bin", static_cast<std::size_t>(usedUnits) * 512, 1);
    RunOrFail("mcopy -i " + ShellQuote(image) + " " + ShellQuote(dir / "data.bin") + " ::DATA.BIN");
    AssignDrive(1, image);
    StartMap();
    DrawDiskMap();
    EXPECT_EQ(UsedUnits, usedUnits);
    // Cell 3 holds units 6 and 7, at column 2, row 5.
    EXPECT_EQ(ScreenChar(2, 5), usedUnits == 7 ? 8 : 177) << usedUnits;
  }
}

TEST(DrawDiskMap, ADiskFilledByAFillFile) {
  ScratchDir dir;
  const std::string image = dir / "protected-360k.img";
  MakeFloppy(image, 360);
  WritePatternFile(dir / "data.bin", 10 * 1024, 2);
  RunOrFail("mcopy -i " + ShellQuote(image) + " " + ShellQuote(dir / "data.bin") + " ::DATA.BIN");
  AssignDrive(1, image);
  // The 10 KB file takes 20 of the 708 units, and the fill takes the other 688.
  ASSERT_EQ(RunProtection(1).fillUnits, 688u);
  StartMap();
  DrawDiskMap();
  EXPECT_EQ(TotalUnits, 708);
  EXPECT_EQ(FillUnits, 688);
  EXPECT_EQ(UsedUnits, 20);
  EXPECT_EQ(MapIndex, 708);
  // Starts at cell 11, the first with fill in both halves; cell 10 is shared by unit 20 of the
  // data file and unit 21 of the fill.
  for (int unit = 22; unit <= 708; unit += 2) {
    const CellAt at = CellOfUnit(unit);
    EXPECT_EQ(ScreenChar(at.column, at.row), 10) << unit;
    EXPECT_EQ(ScreenAttr(at.column, at.row), 0x1A) << unit;
  }
  const CellAt used = CellOfUnit(19);  // units 18 and 19: both the data file's
  EXPECT_EQ(ScreenChar(used.column, used.row), 8);
}

TEST(DrawDiskMap, EmptyDriveDrawsNothing) {
  AssignDrive(2, "");
  StartMap(2);
  // A stale count from an earlier disk, which the empty drive must bring back to zero.
  UsedUnits = 99;
  DrawDiskMap();
  EXPECT_EQ(TotalUnits, 0);
  EXPECT_EQ(UsedUnits, 0);
  EXPECT_EQ(FillUnits, 0);
  EXPECT_TRUE(MapAreaBlank());
}

// The counts alone, for the command line and for the fill, come from the
// disk services as DrawDiskMap's do, and leave the screen as it was.
TEST(CountDiskUnits, TheMapsCountsWithoutACell) {
  ScratchDir dir;
  const std::string image = dir / "protected-360k.img";
  MakeFloppy(image, 360);
  WritePatternFile(dir / "data.bin", 10 * 1024, 2);
  RunOrFail("mcopy -i " + ShellQuote(image) + " " + ShellQuote(dir / "data.bin") + " ::DATA.BIN");
  AssignDrive(1, image);
  ASSERT_EQ(RunProtection(1).fillUnits, 688u);
  // Deleting the file after the protection leaves 20 units free, so the fill's 688 cannot be had
  // by subtracting the used units from the total.
  RunOrFail("mdel -i " + ShellQuote(image) + " ::DATA.BIN");
  StartMap();
  MapIndex = 5;
  CountDiskUnits();
  EXPECT_EQ(TotalUnits, 708);
  EXPECT_EQ(FillUnits, 688);
  EXPECT_EQ(UsedUnits, 0);
  EXPECT_EQ(MapIndex, 5) << "no run was stepped through";
  EXPECT_TRUE(MapAreaBlank());

  // The same disk in drive B:, with none in A:: the chosen drive is counted.
  AssignDrive(1, "");
  AssignDrive(2, image);
  StartMap(2);
  CountDiskUnits();
  EXPECT_EQ(TotalUnits, 708);
  EXPECT_EQ(FillUnits, 688);
  // Drive assignments outlast StartMap, so the image is taken out here lest a later test find it
  // in B:.
  AssignDrive(2, "");
}

// The count is the map's without its drawing: what the command line takes,
// which has no screen anybody sees.
TEST(DrawDiskMap, TheCountDrawsNothing) {
  ScratchDir dir;
  const std::string image = dir / "used-1440k.img";
  MakeFloppy(image, 1440);
  WritePatternFile(dir / "data.bin", 7 * 512, 1);
  RunOrFail("mcopy -i " + ShellQuote(image) + " " + ShellQuote(dir / "data.bin") + " ::DATA.BIN");
  AssignDrive(1, image);
  StartMap();
  CountDiskUnits();
  const std::uint16_t total = TotalUnits, used = UsedUnits;
  EXPECT_EQ(total, 2847);
  EXPECT_EQ(used, 7);
  EXPECT_TRUE(MapAreaBlank());
  // The same counts drawn: the map's first cells hold the used units.
  DrawMapOfCounts();
  // DrawMapOfCounts works from the counts left by CountDiskUnits, which therefore has to run
  // first.
  EXPECT_EQ(ScreenChar(2, 5), 8);
}

TEST(DrawDiskMap, CountsThatDoNotAddUpStayInsideTheArea) {
  StartMap();
  TotalUnits = 708;
  // At two units to a cell, unit 65528, the last one tried, would lie in column 1726. The step of
  // 7 from 1 lands exactly on 65535, so the 16-bit counter ends the loop without wrapping.
  for (std::uint16_t unit = 1; unit < 65535; unit += 7) DrawMapCell(unit, CellOccupied);
  EXPECT_TRUE(OnlyMapAreaWritten());
}

}  // namespace
