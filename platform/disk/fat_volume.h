// A mounted FAT12/FAT16 volume: its geometry, the file allocation table and
// the fixed root directory held in memory, and the writes that carry changes
// of either back to the medium (every FAT copy alike).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/disk/disk_io.h"
#include "platform/disk/boot_parameters.h"
#include "platform/disk/little_endian.h"
#include "platform/base/dos_codes.h"

// What the latest check of one file's chain found (fat_file.cpp), kept
// while nothing but that file's own growth changes the volume in memory:
// its clusters, and which clusters the other entries hold. A fill asks
// for both at every chunk; walking the chain and every directory of the
// volume each time would be the same work over again.
struct ChainCheck {
  bool valid = false;
  std::uint32_t index = 0;              // the file's root entry
  std::vector<std::uint32_t> chain;
  std::vector<bool> claimed;            // per cluster: held by another entry
};

struct FatVolume {
  BlockDevice* device = nullptr;
  std::vector<std::uint8_t> bootSector;
  FatGeometry geometry;
  // The dirty marks: 1 for a sector whose changes in memory are not yet
  // written, per sector; bytes rather than bits, since every chunk of a
  // fill looks through all of them.
  std::vector<std::uint8_t> fat;       // the first copy, which is the one DOS reads
  std::vector<std::uint8_t> fatDirty;  // per sector of one copy
  std::vector<std::uint8_t> root;
  std::vector<std::uint8_t> rootDirty; // per sector
  std::uint32_t freeClusters = 0;
  std::uint32_t freeHint = 2;     // no cluster below it is free
  // The boot sector, every FAT copy and the root as the medium last showed
  // them, at their offsets on it: what the driver last read there or wrote
  // there. A write back and a look compare the medium with these bytes,
  // for another program may have written since; bootSector, fat and root
  // above are the volume in memory, which may be ahead of them. Kept, so
  // that a look reads into it rather than into fresh buffers.
  std::vector<std::uint8_t> onMedium;
  // What a look or a write back reads from the medium to compare with
  // onMedium; kept, so that a fill does not allocate per chunk.
  std::vector<std::uint8_t> scratch;
  ChainCheck checked;
};

// What a look at a mounted medium compares with what the driver last read
// or wrote there. The whole look reads the boot sector, the FATs and the
// root in one read; a narrow one only the sectors an operation relies on
// before it writes (a chunk of a fill: the FAT sectors of the chain's end
// and of the clusters it is about to take, which must still be free before
// the chunk's data goes into them, and the root sector of its entry, which
// an image overwritten with another disk does not hold; a create: that
// sector and the FAT sectors from the first free cluster on; a deletion,
// an attribute change or a file's close, which read and compare every
// sector they write before the first goes out: that root sector alone).
// The sectors a call writes back are read once more before their write
// anyway.
struct MediumLook {
  bool whole = true;
  bool readsFat = true;  // false: the root sector alone
  std::uint32_t firstFatSector = 0;  // of the first copy, counted from its start
  std::uint32_t lastFatSector = 0;
  std::uint32_t rootSector = 0xFFFFFFFFu;  // counted from the root's start; none
};

// The bytes from the start of the volume to its data area: the boot
// sector, the reserved sectors, the FATs and the root.
inline std::uint64_t MetadataBytes(const FatGeometry& g) {
  return static_cast<std::uint64_t>(g.firstDataSector) * g.bytesPerSector;
}

// What a group of FAT changes replaced, so that a failed write can take
// them back in memory.
struct FatUndo {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // cluster, old value
};

// Reads and checks the boot sector, then reads the FAT copies and the root
// directory and checks that the FATs stand where the boot sector puts them
// (the media entry, every copy alike). A layout these checks show to be
// wrong is DosUnknownMedium, and nothing is written. kept is the volume of
// an earlier mount of the same drive, or an empty one: when the medium
// still holds its bytes to the last one, its parse (and its count of free
// clusters) is taken over instead of made again, after the one read that
// a mount needs anyway. kept is consumed either way. With copiesMayDiffer
// the FAT copies are not compared: the first is the volume's FAT, and what
// the others hold is for the caller to judge (fat_leftovers.h); nothing
// but that judgment may write to such a volume.
DosCode MountVolume(BlockDevice& device, FatVolume& volume, FatVolume& kept,
                    bool copiesMayDiffer = false);

// The comparison of the FAT copies that MountVolume leaves out with
// copiesMayDiffer, made later on the same mount: DosUnknownMedium when a
// further copy differs from the first, as the medium last showed them.
DosCode CheckFatCopiesAlike(const FatVolume& volume);

// Whether the medium still holds what the mounted volume holds in memory,
// as far as the look goes (boot sector, first FAT copy, root directory;
// the sectors this volume has yet to write, and with the whole look the
// further FAT copies, must hold what the driver last read or wrote there):
// matches is false for a changed medium. A medium that cannot be read gives
// the read's code, and matches says nothing then.
DosCode MediumStillMatches(FatVolume& volume, const MediumLook& look, bool& matches);

// A cluster's entry in the first FAT copy as the medium last showed it
// (onMedium): where the FAT in memory is ahead of it, this is the value a
// power cut would find.
std::uint32_t FatEntryOnMedium(const FatVolume& volume, std::uint32_t cluster);
// Whether the volume in memory holds FAT or directory sectors not yet
// written (the write-behind of a file being written, or a write that failed).
bool MetadataPending(const FatVolume& volume);
// Whether a FAT sector is among them: what is pending is more than a
// directory sector alone.
bool AnyFatSectorDirty(const FatVolume& volume);

// The FAT sector of one copy (counted from the copy's start) that holds
// the first byte of a cluster's entry, and the one that holds its last:
// a FAT12 entry can straddle two.
std::uint32_t FatSectorOf(const FatVolume& volume, std::uint32_t cluster);
std::uint32_t LastFatSectorOf(const FatVolume& volume, std::uint32_t cluster);

constexpr std::uint32_t FirstCluster = 2;
inline std::uint32_t LastCluster(const FatVolume& volume) {
  return volume.geometry.clusterCount + 1;
}
inline bool ClusterInRange(const FatVolume& volume, std::uint32_t cluster) {
  return cluster >= FirstCluster && cluster <= LastCluster(volume);
}

// Where a cluster's entry begins in one FAT copy: two bytes each in FAT16,
// one and a half in FAT12, where an entry shares a byte with its neighbour
// (and its two bytes may lie in two sectors).
inline std::size_t FatEntryOffset(const FatVolume& volume, std::uint32_t cluster) {
  return volume.geometry.fatBits == 16 ? std::size_t{cluster} * 2 : cluster + cluster / 2;
}

// Here, where the loops over every cluster of a volume can have it inline.
inline std::uint32_t FatEntry(const FatVolume& volume, std::uint32_t cluster) {
  const std::uint32_t pair = Load16(volume.fat.data() + FatEntryOffset(volume, cluster));
  if (volume.geometry.fatBits == 16) return pair;
  return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}
// The clusters whose entry in the FAT in memory is 0, counted a mount at
// a time (once per image of a status run).
std::uint32_t CountFreeClusters(const FatVolume& volume);
// Sets one entry in memory, keeps the free count, and records the old value
// in undo when one is given.
void SetFatEntry(FatVolume& volume, std::uint32_t cluster, std::uint32_t value,
                 FatUndo* undo = nullptr);
void UndoFatChanges(FatVolume& volume, const FatUndo& undo);
inline bool IsEndOfChain(const FatVolume& volume, std::uint32_t value) {
  return value >= (volume.geometry.fatBits == 16 ? 0xFFF8u : 0xFF8u);
}
std::uint32_t EndOfChainMark(const FatVolume& volume);

// The clusters of the chain that starts at first (none for 0). A chain that
// leaves the data area, reaches a free, reserved or bad entry, or runs
// longer than the volume has clusters (a loop) is DosGeneralFailure.
DosCode CollectChain(const FatVolume& volume, std::uint32_t first,
                     std::vector<std::uint32_t>& chain);
// The lowest free cluster, or 0 when the volume is full; the search moves
// the volume's hint up to it.
std::uint32_t LowestFreeCluster(FatVolume& volume);

std::uint64_t ClusterOffset(const FatVolume& volume, std::uint32_t cluster);

// Writes the changed FAT sectors to every copy, runs of neighbouring
// sectors in one host write each. A run that another program has written
// on the medium since the driver last read or wrote it is not written
// over: DosAccessDenied, and nothing more is written. Each run is read
// and compared right before its write, unless compare is false because
// CompareDirtyMetadata just compared every run the call writes.
DosCode WriteDirtyFat(FatVolume& volume, bool compare = true);
// Writes the changed sectors of the root directory, as the FAT above.
DosCode WriteDirtyRoot(FatVolume& volume, bool compare = true);
// Reads every run of changed FAT and root sectors and compares it with what
// the driver last read or wrote there, before a change writes any of them:
// DosAccessDenied for one that another program wrote since.
DosCode CompareDirtyMetadata(FatVolume& volume);
void MarkRootEntryDirty(FatVolume& volume, std::uint32_t index);
