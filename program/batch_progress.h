// The progress line of the command line's operations on standard error,
// when that is a terminal and the work takes more than a moment: the
// image (n of N), the bytes written of it and the rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A batch of count images begins; wanted: a progress line may be shown on
// stream.
void StartProgress(bool wanted, std::FILE* stream, std::size_t count);
// Image number (from 1) begins: its line at once.
void ProgressOnImage(std::size_t number, const std::string& path);
// A fill begins on a disk with usedUnits of its totalUnits in use, and
// ends.
void FillProgressStarts(std::uint32_t usedUnits, std::uint32_t totalUnits);
void FillProgressEnds();
// The fill has written up to the unit: the line, at most ten times a
// second.
void FillProgressReached(std::uint32_t unit);
// Takes the line away (before a report line is printed, and at the end).
void ClearProgress();
// The line itself: image number of count at path, and while a fill runs
// the bytes written of goalBytes and their rate over ms, in at most columns.
// The counts and the rate are kept whole; the path is shortened from its
// start ("...floppies/games.img") to what room is left.
std::string ProgressLine(std::size_t number, std::size_t count, const std::string& path,
                         bool filling, std::uint64_t bytes, std::uint64_t goalBytes,
                         std::uint64_t ms, int columns);
