// The machine's text screen as plain text with SGR colours, for the
// terminal's normal screen once the program has handed it back: what a
// user who ended the program with Ctrl+Break, or whom the error stop
// ended, would still see on a terminal without an alternate screen.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/cell_look.h"

// The 25 rows of cells (4000 bytes: character, attribute), each cell with
// the look the painter gives it (its colours by depth, or the monochrome
// rules; bold, blink, underline, reverse; bold_intensity as the painter
// has it), every row ending with the attributes reset and a line end, so
// that what follows is in the terminal's default colours. The glyphs in
// UTF-8, or without it the nearest ASCII character. The colours in the
// palette the painter draws with.
std::string ScreenDumpText(const std::uint8_t* cells, bool monochrome_rules, ColourDepth depth,
                           bool bold_intensity, bool utf8,
                           ColourPalette palette = ColourPalette::Terminal);
