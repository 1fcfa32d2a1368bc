// The machine's floppy drives in the command line's words: zelbor --drives,
// and the list that an error about a drive letter gives.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/floppy_drives/floppy_drive_finder.h"

// The letter the drive at index (0 first) of the found ones gets: "A:",
// "B:", or "" past the second.
std::string DriveLetterOf(std::size_t index);
// "floppy controller drive", "USB floppy drive TEAC FD-05PUB (0644:0000)".
std::string DriveKindText(const FloppyDrive& drive);
// "medium not known until the drive is read", "no medium", "medium in,
// 1,474,560 bytes".
std::string DriveMediumText(const FloppyDrive& drive);
// "A: /dev/fd0: floppy controller drive; medium not known ...", without
// the line end.
std::string DriveLine(std::size_t index, const FloppyDrive& drive);
// The JSON object of one drive.
std::string DriveJson(std::size_t index, const FloppyDrive& drive);
// What was found, for an error: "A: /dev/fd0 (floppy controller drive)"
// joined by ", ", or why nothing was: "no floppy drive was found in /sys".
std::string FoundDrivesText(const FloppyDriveFinder& finder);

// zelbor --drives: one line (or JSON object) per drive on out; no drive
// found is said on err (unless quiet) with exit code 1; 0 otherwise.
int ListDrives(FloppyDriveFinder& finder, bool json, bool quiet, std::FILE* out, std::FILE* err);
