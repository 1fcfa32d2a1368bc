// Draws the PC's 80 x 25 text buffer into the curses screen in the
// terminal's top-left corner, sending only the cells that changed since
// the last drawing, and the notice shown while the terminal is too small.
#pragma once

#include <cstdint>

#include "platform/terminal/cell_look.h"
#include "platform/pc/video_adapter.h"

// Sets up the colour pairs for depth on the current curses screen (after
// newterm), learns which glyphs the locale can write (the others are drawn
// as line-drawing or ASCII characters) and forgets what was drawn.
void StartScreenPainter(ColourDepth depth);
// Draws the cells (4000 bytes: character, attribute) that differ from the
// last drawing, by the monochrome rules or the colour ones, puts the
// cursor, and pushes the result out. Returns how many cells it drew.
int PaintTextScreen(const std::uint8_t* cells, bool monochrome_rules, const VideoCursor& cursor);
// Clears the whole terminal screen; the next PaintTextScreen draws every cell.
void ForgetPaintedScreen();
// Clears the screen and shows why nothing else is shown: the terminal has
// columns x rows and the system needs 80 x 25.
void PaintSizeNotice(int columns, int rows);
