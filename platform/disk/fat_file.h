// The changes of a file's clusters and directory entry, each ordered so
// that a stop at any moment leaves every other file intact: what gets new
// clusters writes data, then the FAT copies, then the entry; what gives
// clusters back writes the entry first, so that no entry ever points at a
// cluster the FAT calls free. A file whose chain is damaged (broken, not
// as long as its size needs, or sharing clusters with another entry) gets
// DosGeneralFailure from each of them, with nothing written.
#pragma once

#include <cstdint>

#include "platform/disk/fat_volume.h"

// Writes length bytes at position of the file whose root entry is index,
// taking free clusters first-fit from the lowest as it grows. A full volume
// gives a short count (written) and no error. On an error nothing of the
// file's entry changes and written is 0.
DosCode WriteFileData(FatVolume& volume, std::uint32_t index, std::uint32_t position,
                      const std::uint8_t* data, std::uint32_t length, std::uint32_t& written);

// Empties the file and gives it the attributes, date and time, as a create
// over an existing file does.
DosCode TruncateFile(FatVolume& volume, std::uint32_t index, std::uint8_t attributes,
                     std::uint16_t date, std::uint16_t time);

// Deletes the file: its entry is marked deleted (keeping the rest of it, as
// DOS does) and its clusters are freed.
DosCode DeleteFile(FatVolume& volume, std::uint32_t index);

// Writes the entry's sector after a change of the entry in memory.
DosCode WriteRootEntry(FatVolume& volume, std::uint32_t index);
