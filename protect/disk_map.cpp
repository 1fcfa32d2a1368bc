#include "protect/disk_map.h"

#include "platform/dos/dos_services.h"
#include "protect/fill_file.h"
#include "protect/state.h"
#include "screen/screen_writer.h"

namespace {

// What a map cell shows: its glyph and attribute in the text buffer.
struct MapCellLook {
  std::uint8_t glyph;
  TextAttr attribute;
};

constexpr MapCellLook KindLooks[] = {
    {177, 0x1F},  // CellFree: ▒ white on blue
    {8, 0x1F},    // CellOccupied: ◘ white on blue
    {10, 0x1E},   // CellWritten: ◙ yellow on blue
    {10, 0x1A},   // CellFillFile: ◙ light green on blue
    {'W', 0x07},  // CellWriting: W light grey on black
};

// The first three cells are labels rather than units: B, F and D.
constexpr MapCellLook MarkerLooks[] = {
    {'B', 0x2B},  // light cyan on green
    {'F', 0x1D},  // light magenta on blue
    {'D', 0x6E},  // yellow on brown
};

// One run of the map: units first to last (16-bit, taken once), each drawn
// in the kind; nothing when first is greater than last.
void DrawRun(std::uint16_t first, std::uint16_t last, MapCellKind kind) {
  if (first > last) return;
  MapIndex = first;
  for (;;) {
    DrawMapCell(MapIndex, kind);
    if (MapIndex == last) break;
    ++MapIndex;
  }
}

}  // namespace

int MapUnitsPerCell(std::uint16_t totalUnits) {
  constexpr int UnitsInArea = 2 * MapCells;  // 2964 units: 0 to 2963
  if (totalUnits < UnitsInArea) return 2;
  return 2 * ((totalUnits + UnitsInArea) / UnitsInArea);
}

void DrawMapCell(std::uint16_t unit, MapCellKind kind) {
  const int cell = unit / MapUnitsPerCell(TotalUnits);
  // Counts that do not add up (a damaged disk) must not spill over the
  // menus and the frame below and beside the map.
  if (cell >= MapCells) return;
  const int column = cell / MapRows + 2;
  const int row = cell % MapRows + 2;
  MapCellLook look = KindLooks[kind <= CellWriting ? kind : CellFree];
  if (cell <= 2) look = MarkerLooks[cell];
  ScreenText glyph;
  glyph.Append(look.glyph);
  PutText(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row), look.attribute, glyph);
}

void CountDiskUnits() {
  DirEntry entry;
  FindEntry(FillFilePath(), 7, entry);
  FillUnits = DosStatus == 0 ? static_cast<std::uint16_t>(entry.size / 512) : 0;

  TotalUnits = static_cast<std::uint16_t>(DriveCapacity(DriveChoice) / 512);
  const std::int32_t freeUnits = DriveFreeSpace(DriveChoice) / 512;
  UsedUnits = static_cast<std::uint16_t>(static_cast<std::int32_t>(TotalUnits) - freeUnits -
                                         static_cast<std::int32_t>(FillUnits));
}

void DrawDiskMap() {
  CountDiskUnits();
  DrawMapOfCounts();
}

void DrawMapOfCounts() {
  DrawRun(1, UsedUnits, CellOccupied);
  DrawRun(static_cast<std::uint16_t>(UsedUnits + 1), static_cast<std::uint16_t>(TotalUnits - FillUnits),
          CellFree);
  DrawRun(static_cast<std::uint16_t>(TotalUnits - FillUnits + 1), TotalUnits, CellFillFile);
}
