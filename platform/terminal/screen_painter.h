// Draws the PC's 80 x 25 text buffer on the terminal in its top-left
// corner, sending only the cells that changed since the last drawing, and
// the notice shown while the terminal is too small.
//
// Each drawing is built as one frame of terminal bytes (from the terminal's
// own terminfo strings and curses' attribute sequences) and reaches the
// terminal in one write: curses itself would flush at every cursor
// movement, a write per changed run of cells. Curses keeps the rest: the
// terminal's set-up, its modes and the hand-back.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/cell_look.h"
#include "platform/pc/video_adapter.h"

// Sets up the colour pairs for depth on the current curses screen (after
// newterm), learns which glyphs the locale can write (the others are drawn
// as line-drawing or ASCII characters) and the terminal's strings, and
// forgets what was drawn.
void StartScreenPainter(ColourDepth depth, ColourPalette palette = ColourPalette::Terminal);
// The depth the painter was started with: the terminal's, which all that
// draws on it or dumps its screen goes by (None before the start).
ColourDepth PaintDepth();
// The palette it draws the 16 colours in (the terminal's own with fewer).
ColourPalette PaintPalette();
// Whether intensified foregrounds are drawn bold as well as bright on a
// 16-colour screen (ColourCellLook's bold_intensity); off at the start. A
// change draws every cell again at the next PaintTextScreen.
void SetIntensityBold(bool bold);
bool IntensityBold();
// Where the frames go: the terminal's file descriptor (standard output
// unless set otherwise).
void SetPaintOutput(int fd);
// Draws the cells (4000 bytes: character, attribute) that differ from the
// last drawing, by the monochrome rules or the colour ones, puts the
// cursor, and writes the frame out. Returns how many cells it drew; with
// nothing changed and the cursor where it was, nothing is written.
int PaintTextScreen(const std::uint8_t* cells, bool monochrome_rules, const VideoCursor& cursor);
// The next PaintTextScreen clears the terminal screen and draws every cell.
void ForgetPaintedScreen();
// Clears the screen and shows why nothing else is shown: the terminal has
// columns x rows and the system needs 80 x 25; then the keys that quit.
// Each of the two begins a row of its own and is broken between words
// where the terminal is too narrow for it.
void PaintSizeNotice(int columns, int rows);
// The notice's texts, UTF-8, in the screen's language ("{size}" in notice
// stands for the terminal's size, as "80x24"); English until set.
void SetSizeNoticeTexts(std::string notice, std::string quit);
// How many frames have been written since StartScreenPainter.
int PaintedFrames();
