// Text buffers of the PC's 80 x 25 screen (character and attribute byte of
// each cell) for the front end's tests to draw.
#pragma once

#include <cstdint>
#include <vector>

// Blanks in one attribute.
std::vector<std::uint8_t> BlankCells(std::uint8_t attribute);
// One cell set, column and row 1-based.
void PutCell(std::vector<std::uint8_t>& cells, int column, int row, std::uint8_t code,
             std::uint8_t attribute);
