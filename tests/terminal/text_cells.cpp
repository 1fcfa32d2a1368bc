/*
 * Fills and edits buffers of character and attribute byte pairs, stored row after row.
 */
#include "tests/terminal/text_cells.h"

#include "platform/pc/video_adapter.h"

std::vector<std::uint8_t> BlankCells(std::uint8_t attribute) {
  std::vector<std::uint8_t> cells(TextBufferBytes);
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = attribute;
  }
  return cells;
}

void PutCell(std::vector<std::uint8_t>& cells, int column, int row, std::uint8_t code,
             std::uint8_t attribute) {
  // With 80 columns, column 3 of row 2 gives (80 + 2) * 2 = 164.
  const auto at = static_cast<std::size_t>(((row - 1) * TextColumns + (column - 1)) * 2);
  cells[at] = code;
  cells[at + 1] = attribute;
}
