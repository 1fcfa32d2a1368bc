// Entries of the fixed root directory: the fields of a 32-byte entry, the
// DOS search rule, and the choice of a slot for a new entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/disk/dos_names.h"
#include "platform/disk/fat_volume.h"

constexpr std::uint8_t AttrReadOnly = 0x01;
constexpr std::uint8_t AttrHidden = 0x02;
constexpr std::uint8_t AttrSystem = 0x04;
constexpr std::uint8_t AttrVolumeLabel = 0x08;
constexpr std::uint8_t AttrDirectory = 0x10;
constexpr std::uint8_t AttrArchive = 0x20;
constexpr std::uint8_t AttrLongName = 0x0F;  // read-only + hidden + system + label

// Offsets in an entry.
constexpr std::size_t EntryAttributes = 11;
constexpr std::size_t EntryTime = 22;
constexpr std::size_t EntryDate = 24;
constexpr std::size_t EntryCluster = 26;
constexpr std::size_t EntrySize = 28;
constexpr std::uint8_t EntryDeleted = 0xE5;

inline std::uint8_t* RootEntry(FatVolume& volume, std::uint32_t index) {
  return volume.root.data() + static_cast<std::size_t>(index) * 32;
}
inline const std::uint8_t* RootEntry(const FatVolume& volume, std::uint32_t index) {
  return volume.root.data() + static_cast<std::size_t>(index) * 32;
}

// The next entry from index start on that a search with the pattern and the
// attribute mask finds (hidden and system entries only when their bits are
// in the mask, directories only with the directory bit, a volume label only
// with the label bit). Long-name and deleted entries never match, and the
// search ends at the first never-used entry.
bool SearchRoot(const FatVolume& volume, const std::uint8_t pattern[DirNameBytes],
                std::uint8_t mask, std::uint32_t start, std::uint32_t& index);
// The file or directory of exactly this name (hidden and system included;
// not a volume label).
bool FindNamedEntry(const FatVolume& volume, const std::uint8_t name[DirNameBytes],
                    std::uint32_t& index);
// The first slot that is free or holds a deleted entry, as DOS takes it.
bool FindFreeSlot(const FatVolume& volume, std::uint32_t& index);

// Marks in claimed, one flag per cluster number, every cluster that an
// entry other than the root entry skip holds: the chains of the files and
// subdirectories in the root and, read from the medium, in every directory
// below it. A chain counts as far as it is sound; a directory is read up to
// its end marker.
DosCode MarkClaimedClusters(FatVolume& volume, std::uint32_t skip, std::vector<bool>& claimed);

// The paths ("KEEP.BIN", "SUB\INNER.DAT") of the files and directories
// other than the root entry skip whose chains hold a cluster marked in
// wanted (one flag per cluster number), read as MarkClaimedClusters reads
// them; bytes of a name that are no printable ASCII show as "?".
DosCode NameHolders(FatVolume& volume, std::uint32_t skip, const std::vector<bool>& wanted,
                    std::vector<std::string>& names);

// The date and time of now in the directory's packed form.
void DosDateTimeNow(std::uint16_t& date, std::uint16_t& time);
