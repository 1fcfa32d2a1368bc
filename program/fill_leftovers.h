// The command line's look at the fill file's clusters and at what an
// interrupted run of zelbor left on the disk in a drive, and the cure of
// it. The full-screen program knows nothing of this: the system's own
// operations refuse such a disk, as the PC did.
#pragma once

#include <cstdint>

#include "platform/base/dos_codes.h"
#include "platform/disk/fat_leftovers.h"

// The fill file's chain, its lost clusters and the FAT copies of the disk
// in the drive (1 A:, 2 B:), whether the copies agree or not. Writes
// nothing. A disk that cannot be mounted even so gives the mount's code.
DosCode SurveyFillLeftovers(std::uint8_t drive, FileLeftovers& found);

// Surveys the disk again and frees what is provably zelbor's own
// (ClearLeftovers): with takeFile, the fill file too. found is what the
// survey saw. DosGeneralFailure when something is not provably its own,
// with nothing written.
DosCode ClearFillLeftovers(std::uint8_t drive, bool takeFile, FileLeftovers& found);

// The data space, the free space and what the fill file and its lost
// clusters take, in units of 512 bytes, as found gives them.
std::uint32_t TotalUnitsOf(const FileLeftovers& found);
std::uint32_t FreeUnitsOf(const FileLeftovers& found);
std::uint32_t FillUnitsOf(const FileLeftovers& found);
std::uint32_t LostUnitsOf(const FileLeftovers& found);
std::uint32_t StrayUnitsOf(const FileLeftovers& found);
