// What a cell shows where the locale cannot write its glyph (the C locale
// of a bare container or ssh session, or a single-byte code page without
// it): a character of the terminal's line-drawing set for the frames,
// blocks and the few symbols that set has, else the nearest ASCII
// character, so that frames stay frames and "Diskettenfüllen" stays
// readable as "Diskettenfullen" instead of losing its letters.
#pragma once

#include <cstdint>

struct NarrowGlyph {
  char character = ' ';
  bool lineDrawing = false;  // drawn from the alternate character set
};

NarrowGlyph NarrowGlyphFor(std::uint8_t code);
