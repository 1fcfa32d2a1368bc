// The occupancy map: one screen cell for every two 512-byte units of the
// disk, in rising unit order the units occupied by other data, the free
// units, then the units of the fill file. A picture of counts, not of
// where on the disk the clusters lie.
#pragma once

#include <cstdint>

enum MapCellKind : std::uint8_t {
  CellFree = 0,
  CellOccupied = 1,
  CellWritten = 2,
  CellFillFile = 3,
  CellWriting = 4,
};

// The map area: rows 2 to 20, columns 2 to 79, filled column by column.
inline constexpr int MapRows = 19;
inline constexpr int MapColumns = 78;
inline constexpr int MapCells = MapRows * MapColumns;

// Units per cell: 2 for every disk whose units fit the area (up to 2963,
// every format up to 1.44 MB); a larger disk gets the smallest even number
// that keeps all its units inside the area.
int MapUnitsPerCell(std::uint16_t totalUnits);

// Draws the cell that holds the unit, in the kind's glyph and colours, or
// the marker letter of cells 0 to 2.
void DrawMapCell(std::uint16_t unit, MapCellKind kind);
// Computes FillUnits, TotalUnits and UsedUnits for DriveChoice and
// DrivePath from the disk services, and draws nothing: the counts that the
// fill works with and that the command line reports.
void CountDiskUnits();
// CountDiskUnits, then DrawMapOfCounts.
void DrawDiskMap();
// The occupied, free and fill-file runs, drawn from the counts as they are.
void DrawMapOfCounts();
