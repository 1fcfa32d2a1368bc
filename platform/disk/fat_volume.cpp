#include "platform/disk/fat_volume.h"

#include <algorithm>
#include <cstring>

#include "platform/disk/little_endian.h"

namespace {

std::uint64_t SectorOffset(const FatVolume& volume, std::uint64_t sector) {
  return sector * volume.geometry.bytesPerSector;
}

void MarkFatByteDirty(FatVolume& volume, std::size_t offset) {
  volume.fatDirty[offset / volume.geometry.bytesPerSector] = 1;
}

// Calls run(at, sector, end) for every run [sector, end) of dirty sectors
// of one region, at its offset on the medium, until one gives a failure.
template <typename Run>
DosCode ForEachDirtyRun(const FatVolume& volume, const std::vector<std::uint8_t>& dirty,
                        std::uint64_t firstSector, Run run) {
  std::size_t sector = 0;
  while (sector < dirty.size()) {
    const void* next = std::memchr(dirty.data() + sector, 1, dirty.size() - sector);
    if (!next) break;
    sector = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - dirty.data());
    std::size_t end = sector;
    while (end < dirty.size() && dirty[end]) ++end;
    const DosCode result = run(SectorOffset(volume, firstSector + sector), sector, end);
    if (result != DosOk) return result;
    sector = end;
  }
  return DosOk;
}

// Another program may write to the disk meanwhile (a tool that takes no
// lock, such as mtools): each run of sectors to be written is read first,
// and when it no longer holds what the driver last read or wrote there
// (volume.onMedium), it is another program's now. Writing the sectors from
// memory over it would lose what it wrote (a new file's entry, its
// clusters): DosAccessDenied.
DosCode CompareRun(FatVolume& volume, std::uint64_t at, std::size_t length) {
  volume.scratch.resize(length);
  const DosCode read = DeviceRead(*volume.device, at, volume.scratch.data(), length);
  if (read != DosOk) return read;
  return std::memcmp(volume.scratch.data(), volume.onMedium.data() + at, length) == 0
             ? DosOk
             : DosAccessDenied;
}

DosCode CompareDirtyRuns(FatVolume& volume, const std::vector<std::uint8_t>& dirty,
                         std::uint64_t firstSector) {
  const std::uint32_t sectorBytes = volume.geometry.bytesPerSector;
  return ForEachDirtyRun(volume, dirty, firstSector,
                         [&](std::uint64_t at, std::size_t sector, std::size_t end) {
                           return CompareRun(volume, at, (end - sector) * sectorBytes);
                         });
}

// Writes every run of dirty sectors of one region in memory to the medium at
// firstSector, one host write per run, each compared first unless the
// caller compared them all (CompareDirtyMetadata). What is written becomes
// what the next write compares with.
DosCode WriteDirtyRuns(FatVolume& volume, const std::vector<std::uint8_t>& bytes,
                       const std::vector<std::uint8_t>& dirty, std::uint64_t firstSector,
                       bool compare) {
  const std::uint32_t sectorBytes = volume.geometry.bytesPerSector;
  return ForEachDirtyRun(
      volume, dirty, firstSector, [&](std::uint64_t at, std::size_t sector, std::size_t end) {
        const std::size_t length = (end - sector) * sectorBytes;
        if (compare) {
          const DosCode compared = CompareRun(volume, at, length);
          if (compared != DosOk) return compared;
        }
        const std::uint8_t* from = bytes.data() + sector * sectorBytes;
        const DosCode result = DeviceWrite(*volume.device, at, from, length);
        if (result != DosOk) return result;
        std::memcpy(volume.onMedium.data() + at, from, length);
        return DosOk;
      });
}

// What a boot sector cannot show by itself: that its FATs are where it
// says. One wrong byte in the reserved count, the FAT count or the FAT size
// moves every region; writing by such a layout would put FAT copies and
// data over the real root and files. DosUnknownMedium unless:
// - the first FAT entry is the media byte with all higher bits set and the
//   second an end-of-chain value, as every formatter writes them (FAT16
//   keeps two flags of the volume's state in the second's top bits, which
//   may be clear);
// - every further copy is byte for byte the first: copies that differ are
//   a damaged FAT, or FATs that are not where the layout puts them;
// - the root does not begin with the FAT's first sector, which would be a
//   FAT copy the parameter block does not count.
// The copies are compared in the bytes the mount read (volume.onMedium),
// unless the caller takes copies that differ (copiesMayDiffer) to judge
// them itself.
DosCode CheckFatRegion(FatVolume& volume, bool copiesMayDiffer) {
  const FatGeometry& g = volume.geometry;
  const std::uint32_t highBits = g.fatBits == 12 ? 0xF00u : 0xFF00u;
  const std::uint32_t mediaEntry = FatEntry(volume, 0);
  const std::uint32_t stateEntry = FatEntry(volume, 1);
  const bool mediaMatches =
      mediaEntry == (highBits | g.media) ||
      // F0h ("other") in the parameter block is taken with F9h or F7h in the
      // FAT as well, as mtools takes it.
      (g.media == 0xF0 && (mediaEntry == (highBits | 0xF9) || mediaEntry == (highBits | 0xF7)));
  if (!mediaMatches) return DosUnknownMedium;
  const std::uint32_t stateFlags = g.fatBits == 16 ? 0xC000u : 0;
  if (!IsEndOfChain(volume, stateEntry | stateFlags)) return DosUnknownMedium;

  for (std::uint32_t number = 1; number < g.fatCount && !copiesMayDiffer; ++number) {
    const std::uint64_t at = SectorOffset(
        volume, g.reservedSectors + static_cast<std::uint64_t>(number) * g.sectorsPerFat);
    if (std::memcmp(volume.onMedium.data() + at, volume.fat.data(), volume.fat.size()) != 0)
      return DosUnknownMedium;
  }

  if (std::equal(volume.root.begin(), volume.root.begin() + g.bytesPerSector, volume.fat.begin()))
    return DosUnknownMedium;
  return DosOk;
}

bool AnyDirty(const std::vector<std::uint8_t>& dirty) {
  return !dirty.empty() && std::memchr(dirty.data(), 1, dirty.size()) != nullptr;
}

// Whether bytes, read from the start of the medium, hold the kept volume to
// the last byte: its boot sector, every FAT copy and its root, with nothing
// in memory that has yet to be written.
bool HoldsVolume(const std::vector<std::uint8_t>& bytes, const FatVolume& kept) {
  const FatGeometry& g = kept.geometry;
  if (AnyDirty(kept.fatDirty) || AnyDirty(kept.rootDirty)) return false;
  if (bytes.size() < MetadataBytes(g)) return false;
  if (std::memcmp(bytes.data(), kept.bootSector.data(), kept.bootSector.size()) != 0) return false;
  for (std::uint32_t copy = 0; copy < g.fatCount; ++copy) {
    const std::uint64_t at =
        (g.reservedSectors + static_cast<std::uint64_t>(copy) * g.sectorsPerFat) * g.bytesPerSector;
    if (std::memcmp(bytes.data() + at, kept.fat.data(), kept.fat.size()) != 0) return false;
  }
  const std::uint64_t root = static_cast<std::uint64_t>(g.firstRootSector) * g.bytesPerSector;
  return std::memcmp(bytes.data() + root, kept.root.data(), kept.root.size()) == 0;
}

}  // namespace

DosCode MountVolume(BlockDevice& device, FatVolume& volume, FatVolume& kept,
                    bool copiesMayDiffer) {
  volume = FatVolume{};
  volume.device = &device;
  FatVolume earlier = std::move(kept);
  kept = FatVolume{};
  if (device.size < 512) {
    RefusalNote refusal;
    refusal.kind = device.size == 0 ? MediumRefusal::Empty : MediumRefusal::NoBootSector;
    if (device.size != 0)
      refusal.detail = "the image holds only " + std::to_string(device.size) +
                       " bytes, less than a sector";
    NoteRefusal(refusal);
    return DosUnknownMedium;
  }
  // The buffer of the looks goes on from mount to mount.
  std::vector<std::uint8_t> onMedium = std::move(earlier.onMedium);
  std::uint64_t have = 512;
  const std::uint64_t earlierBytes =
      earlier.geometry.bytesPerSector != 0 ? MetadataBytes(earlier.geometry) : 0;
  if (earlierBytes >= 512 && earlierBytes <= device.size) {
    // The earlier volume's extent in one read: most often it is the same
    // disk, and this read is all that the mount needs.
    onMedium.resize(earlierBytes);
    const DosCode read = DeviceRead(device, 0, onMedium.data(), onMedium.size());
    if (read != DosOk) return read;
    if (HoldsVolume(onMedium, earlier)) {
      volume = std::move(earlier);
      volume.device = &device;
      volume.onMedium = std::move(onMedium);
      volume.checked = ChainCheck{};  // other directories are read afresh
      return DosOk;
    }
    have = earlierBytes;
  } else {
    onMedium.resize(512);
    const DosCode read = DeviceRead(device, 0, onMedium.data(), 512);
    if (read != DosOk) return read;
  }
  RefusalNote refusal;
  DosCode result = ReadBootParameters(onMedium.data(), device.size, volume.geometry, &refusal);
  if (result != DosOk) {
    NoteRefusal(refusal);
    return result;
  }

  const FatGeometry& g = volume.geometry;
  const std::uint64_t metadata = MetadataBytes(g);
  if (metadata > have) {
    onMedium.resize(metadata);
    result = DeviceRead(device, have, onMedium.data() + have, metadata - have);
    if (result != DosOk) return result;
  }
  onMedium.resize(metadata);
  volume.onMedium = std::move(onMedium);
  const auto region = [&](std::uint64_t sector, std::size_t bytes) {
    const auto at =
        volume.onMedium.begin() + static_cast<std::ptrdiff_t>(SectorOffset(volume, sector));
    return std::vector<std::uint8_t>(at, at + static_cast<std::ptrdiff_t>(bytes));
  };
  volume.bootSector = region(0, 512);
  volume.fat = region(g.reservedSectors, static_cast<std::size_t>(g.sectorsPerFat) * g.bytesPerSector);
  volume.fatDirty.assign(g.sectorsPerFat, 0);
  volume.root = region(g.firstRootSector, static_cast<std::size_t>(g.rootSectors) * g.bytesPerSector);
  volume.rootDirty.assign(g.rootSectors, 0);
  result = CheckFatRegion(volume, copiesMayDiffer);
  if (result != DosOk) {
    if (result == DosUnknownMedium) NoteRefusal({MediumRefusal::DamagedFat});
    return result;
  }

  volume.freeClusters = CountFreeClusters(volume);
  return DosOk;
}

DosCode CheckFatCopiesAlike(const FatVolume& volume) {
  const FatGeometry& g = volume.geometry;
  const auto copy = [&](std::uint32_t number) {
    return volume.onMedium.begin() +
           static_cast<std::ptrdiff_t>(SectorOffset(
               volume, g.reservedSectors + static_cast<std::uint64_t>(number) * g.sectorsPerFat));
  };
  const auto bytes = static_cast<std::ptrdiff_t>(volume.fat.size());
  for (std::uint32_t number = 1; number < g.fatCount; ++number)
    if (!std::equal(copy(0), copy(0) + bytes, copy(number))) return DosUnknownMedium;
  return DosOk;
}

namespace {

// Whether length bytes at offset of the medium still hold what the driver
// last read or wrote there (volume.onMedium): they are read into the
// volume's scratch buffer, so that a look changes nothing it compares with.
DosCode StillHolds(FatVolume& volume, std::uint64_t offset, std::size_t length, bool& same) {
  volume.scratch.resize(length);
  const DosCode read = DeviceRead(*volume.device, offset, volume.scratch.data(), length);
  same = read == DosOk &&
         std::memcmp(volume.scratch.data(), volume.onMedium.data() + offset, length) == 0;
  return read;
}

}  // namespace

DosCode MediumStillMatches(FatVolume& volume, const MediumLook& look, bool& matches) {
  matches = false;
  const FatGeometry& g = volume.geometry;
  volume.onMedium.resize(MetadataBytes(g));
  // The volume in memory is what the driver last read or wrote on the
  // medium, but for the sectors it has yet to write (write-behind); those
  // must still hold what it last read or wrote there. So every byte the look
  // reads is compared with volume.onMedium.
  if (look.whole) return StillHolds(volume, 0, volume.onMedium.size(), matches);
  // Not the boot sector: another disk put in the image's place shows in the
  // root sector of the file's entry, which only this disk holds.
  // A change of the directory and FAT that compares every sector it writes
  // before the first goes out (a deletion) needs only to know the disk.
  if (!look.readsFat && look.rootSector < g.rootSectors)
    return StillHolds(volume, SectorOffset(volume, g.firstRootSector + look.rootSector),
                      g.bytesPerSector, matches);
  const std::uint32_t first = std::min(look.firstFatSector, g.sectorsPerFat - 1);
  const std::uint32_t count = std::min(look.lastFatSector, g.sectorsPerFat - 1) + 1 - first;
  const DosCode read = StillHolds(volume, SectorOffset(volume, g.reservedSectors + first),
                                  static_cast<std::size_t>(count) * g.bytesPerSector, matches);
  if (read != DosOk || !matches || look.rootSector >= g.rootSectors) return read;
  return StillHolds(volume, SectorOffset(volume, g.firstRootSector + look.rootSector),
                    g.bytesPerSector, matches);
}

std::uint32_t FatEntryOnMedium(const FatVolume& volume, std::uint32_t cluster) {
  const std::uint8_t* fat =
      volume.onMedium.data() + SectorOffset(volume, volume.geometry.reservedSectors);
  const std::uint32_t pair = Load16(fat + FatEntryOffset(volume, cluster));
  if (volume.geometry.fatBits == 16) return pair;
  return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

bool MetadataPending(const FatVolume& volume) {
  return AnyDirty(volume.fatDirty) || AnyDirty(volume.rootDirty);
}

bool AnyFatSectorDirty(const FatVolume& volume) { return AnyDirty(volume.fatDirty); }

std::uint32_t CountFreeClusters(const FatVolume& volume) {
  const std::uint32_t last = LastCluster(volume);
  const std::uint8_t* fat = volume.fat.data();
  std::uint32_t free = 0;
  std::uint32_t cluster = FirstCluster;
  if (volume.geometry.fatBits == 16) {
    for (; cluster <= last; ++cluster) free += (fat[cluster * 2] | fat[cluster * 2 + 1]) == 0 ? 1u : 0u;
    return free;
  }
  // Two entries in every three bytes: the even cluster's in the first byte
  // and the low half of the second, the odd one's in the rest.
  for (; cluster < last; cluster += 2) {
    const std::uint8_t* pair = fat + cluster / 2 * 3;
    free += (pair[0] | (pair[1] & 0x0F)) == 0 ? 1u : 0u;
    free += ((pair[1] >> 4) | pair[2]) == 0 ? 1u : 0u;
  }
  if (cluster == last) free += FatEntry(volume, cluster) == 0 ? 1u : 0u;
  return free;
}

std::uint32_t FatSectorOf(const FatVolume& volume, std::uint32_t cluster) {
  return static_cast<std::uint32_t>(FatEntryOffset(volume, cluster) / volume.geometry.bytesPerSector);
}

std::uint32_t LastFatSectorOf(const FatVolume& volume, std::uint32_t cluster) {
  return static_cast<std::uint32_t>((FatEntryOffset(volume, cluster) + 1) /
                                    volume.geometry.bytesPerSector);
}

void SetFatEntry(FatVolume& volume, std::uint32_t cluster, std::uint32_t value, FatUndo* undo) {
  const std::uint32_t old = FatEntry(volume, cluster);
  if (undo) undo->entries.emplace_back(cluster, old);
  const std::size_t offset = FatEntryOffset(volume, cluster);
  if (volume.geometry.fatBits == 16) {
    Store16(volume.fat.data() + offset, static_cast<std::uint16_t>(value));
    MarkFatByteDirty(volume, offset);
  } else {
    std::uint16_t pair = Load16(volume.fat.data() + offset);
    if (cluster & 1)
      pair = static_cast<std::uint16_t>((pair & 0x000F) | ((value & 0xFFF) << 4));
    else
      pair = static_cast<std::uint16_t>((pair & 0xF000) | (value & 0xFFF));
    Store16(volume.fat.data() + offset, pair);
    // An entry of FAT12 can straddle two sectors.
    MarkFatByteDirty(volume, offset);
    MarkFatByteDirty(volume, offset + 1);
  }
  if (old == 0 && value != 0) {
    --volume.freeClusters;
    if (cluster == volume.freeHint) volume.freeHint = cluster + 1;
  }
  if (old != 0 && value == 0) {
    ++volume.freeClusters;
    if (cluster < volume.freeHint) volume.freeHint = cluster;
  }
}

void UndoFatChanges(FatVolume& volume, const FatUndo& undo) {
  for (auto change = undo.entries.rbegin(); change != undo.entries.rend(); ++change)
    SetFatEntry(volume, change->first, change->second);
}

std::uint32_t EndOfChainMark(const FatVolume& volume) {
  return volume.geometry.fatBits == 16 ? 0xFFFFu : 0xFFFu;
}

DosCode CollectChain(const FatVolume& volume, std::uint32_t first,
                     std::vector<std::uint32_t>& chain) {
  chain.clear();
  if (first == 0) return DosOk;
  std::uint32_t cluster = first;
  while (true) {
    if (!ClusterInRange(volume, cluster)) return DosGeneralFailure;
    if (chain.size() >= volume.geometry.clusterCount) return DosGeneralFailure;
    chain.push_back(cluster);
    const std::uint32_t next = FatEntry(volume, cluster);
    if (IsEndOfChain(volume, next)) return DosOk;
    cluster = next;
  }
}

std::uint32_t LowestFreeCluster(FatVolume& volume) {
  if (volume.freeClusters == 0) return 0;
  for (std::uint32_t cluster = volume.freeHint; cluster <= LastCluster(volume); ++cluster)
    if (FatEntry(volume, cluster) == 0) {
      // What was passed over is taken; the next search starts here, or a
      // fill behind other files would pass over them for every cluster.
      volume.freeHint = cluster;
      return cluster;
    }
  return 0;
}

std::uint64_t ClusterOffset(const FatVolume& volume, std::uint32_t cluster) {
  const FatGeometry& g = volume.geometry;
  return SectorOffset(volume, g.firstDataSector +
                                  static_cast<std::uint64_t>(cluster - FirstCluster) *
                                      g.sectorsPerCluster);
}

DosCode CompareDirtyMetadata(FatVolume& volume) {
  const FatGeometry& g = volume.geometry;
  for (std::uint32_t copy = 0; copy < g.fatCount; ++copy) {
    const DosCode result = CompareDirtyRuns(
        volume, volume.fatDirty, g.reservedSectors + static_cast<std::uint64_t>(copy) * g.sectorsPerFat);
    if (result != DosOk) return result;
  }
  return CompareDirtyRuns(volume, volume.rootDirty, g.firstRootSector);
}

DosCode WriteDirtyFat(FatVolume& volume, bool compare) {
  const FatGeometry& g = volume.geometry;
  for (std::uint32_t copy = 0; copy < g.fatCount; ++copy) {
    const DosCode result =
        WriteDirtyRuns(volume, volume.fat, volume.fatDirty,
                       g.reservedSectors + static_cast<std::uint64_t>(copy) * g.sectorsPerFat,
                       compare);
    if (result != DosOk) return result;
  }
  volume.fatDirty.assign(volume.fatDirty.size(), 0);
  return DosOk;
}

DosCode WriteDirtyRoot(FatVolume& volume, bool compare) {
  const DosCode result = WriteDirtyRuns(volume, volume.root, volume.rootDirty,
                                        volume.geometry.firstRootSector, compare);
  if (result == DosOk) volume.rootDirty.assign(volume.rootDirty.size(), 0);
  return result;
}

void MarkRootEntryDirty(FatVolume& volume, std::uint32_t index) {
  volume.rootDirty[index * 32 / volume.geometry.bytesPerSector] = 1;
}
