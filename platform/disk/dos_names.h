// Paths and 8.3 names as DOS forms them from what a program hands it.
#pragma once

#include <cstdint>

#include "platform/base/dos_codes.h"
#include "platform/base/types.h"

constexpr int DirNameBytes = 11;  // 8 of base, 3 of extension, padded with blanks

// Splits "X:\NAME.EXT" (or "X:NAME.EXT": the root is the only directory)
// into the drive (1 A:, 2 B:) and the directory form of the name: letters
// a-z upper-cased, other legal bytes (byte 255 too) kept, parts longer
// than 8 and 3 cut as DOS cuts them, a leading E5h stored as 05h. With
// wildcards allowed, "?" matches any byte and "*" fills the rest of its
// part with "?". A drive other than A: or B:: DosInvalidDrive; a
// subdirectory or an illegal name: DosPathNotFound.
DosCode ParseDosPath(const ScreenText& path, bool allowWildcards, std::uint8_t& drive,
                     std::uint8_t name[DirNameBytes]);

// Whether the directory name matches a pattern from ParseDosPath.
bool DirNameMatches(const std::uint8_t* dirName, const std::uint8_t pattern[DirNameBytes]);

// "NAME.EXT" from a directory name, zero-terminated, as a search reports it.
void FormatDirName(const std::uint8_t* dirName, char out[13]);
