#include "platform/disk/fat_volume.h"

#include <algorithm>
#include <cstring>

#include "platform/disk/little_endian.h"

namespace {

std::uint64_t SectorOffset(const FatVolume& volume, std::uint64_t sector) {
  return sector * volume.geometry.bytesPerSector;
}

void MarkFatByteDirty(FatVolume& volume, std::size_t offset) {
  volume.fatDirty[offset / volume.geometry.bytesPerSector] = true;
}

// Writes every run of dirty sectors of one region in memory to the medium at
// firstSector, one host write per run.
DosCode WriteDirtyRuns(FatVolume& volume, const std::vector<std::uint8_t>& bytes,
                       const std::vector<bool>& dirty, std::uint64_t firstSector) {
  const std::uint32_t sectorBytes = volume.geometry.bytesPerSector;
  std::size_t sector = 0;
  while (sector < dirty.size()) {
    if (!dirty[sector]) {
      ++sector;
      continue;
    }
    std::size_t end = sector;
    while (end < dirty.size() && dirty[end]) ++end;
    const DosCode result =
        DeviceWrite(*volume.device, SectorOffset(volume, firstSector + sector),
                    bytes.data() + sector * sectorBytes, (end - sector) * sectorBytes);
    if (result != DosOk) return result;
    sector = end;
  }
  return DosOk;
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
DosCode CheckFatRegion(FatVolume& volume) {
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

  std::vector<std::uint8_t> copy(volume.fat.size());
  for (std::uint32_t number = 1; number < g.fatCount; ++number) {
    const std::uint64_t firstSector =
        g.reservedSectors + static_cast<std::uint64_t>(number) * g.sectorsPerFat;
    const DosCode result = DeviceRead(*volume.device, SectorOffset(volume, firstSector),
                                      copy.data(), copy.size());
    if (result != DosOk) return result;
    if (copy != volume.fat) return DosUnknownMedium;
  }

  if (std::equal(volume.root.begin(), volume.root.begin() + g.bytesPerSector, volume.fat.begin()))
    return DosUnknownMedium;
  return DosOk;
}

}  // namespace

DosCode MountVolume(BlockDevice& device, FatVolume& volume) {
  volume = FatVolume{};
  volume.device = &device;
  if (device.size < 512) return DosUnknownMedium;
  volume.bootSector.resize(512);
  DosCode result = DeviceRead(device, 0, volume.bootSector.data(), 512);
  if (result != DosOk) return result;
  result = ReadBootParameters(volume.bootSector.data(), device.size, volume.geometry);
  if (result != DosOk) return result;

  const FatGeometry& g = volume.geometry;
  volume.fat.resize(static_cast<std::size_t>(g.sectorsPerFat) * g.bytesPerSector);
  volume.fatDirty.assign(g.sectorsPerFat, false);
  result = DeviceRead(device, SectorOffset(volume, g.reservedSectors), volume.fat.data(),
                      volume.fat.size());
  if (result != DosOk) return result;
  volume.root.resize(static_cast<std::size_t>(g.rootSectors) * g.bytesPerSector);
  volume.rootDirty.assign(g.rootSectors, false);
  result = DeviceRead(device, SectorOffset(volume, g.firstRootSector), volume.root.data(),
                      volume.root.size());
  if (result != DosOk) return result;
  result = CheckFatRegion(volume);
  if (result != DosOk) return result;

  for (std::uint32_t cluster = FirstCluster; cluster <= LastCluster(volume); ++cluster)
    if (FatEntry(volume, cluster) == 0) ++volume.freeClusters;
  return DosOk;
}

namespace {

// Whether the region on the medium equals the copy in memory, in the
// sectors not marked dirty.
DosCode RegionMatches(FatVolume& volume, std::uint64_t firstSector,
                      const std::vector<std::uint8_t>& bytes, const std::vector<bool>& dirty,
                      bool& matches) {
  std::vector<std::uint8_t> medium(bytes.size());
  const DosCode read = DeviceRead(*volume.device, SectorOffset(volume, firstSector),
                                  medium.data(), medium.size());
  if (read != DosOk) return read;
  const std::size_t sectorBytes = volume.geometry.bytesPerSector;
  matches = true;
  for (std::size_t sector = 0; matches && sector < dirty.size(); ++sector) {
    const std::size_t at = sector * sectorBytes;
    if (!dirty[sector] && std::memcmp(bytes.data() + at, medium.data() + at, sectorBytes) != 0)
      matches = false;
  }
  return DosOk;
}

}  // namespace

DosCode MediumStillMatches(FatVolume& volume, bool& matches) {
  matches = false;
  std::vector<std::uint8_t> boot(512);
  DosCode result = DeviceRead(*volume.device, 0, boot.data(), boot.size());
  if (result != DosOk) return result;
  if (boot != volume.bootSector) return DosOk;
  const FatGeometry& g = volume.geometry;
  result = RegionMatches(volume, g.reservedSectors, volume.fat, volume.fatDirty, matches);
  if (result != DosOk || !matches) return result;
  return RegionMatches(volume, g.firstRootSector, volume.root, volume.rootDirty, matches);
}

std::uint32_t FatEntry(const FatVolume& volume, std::uint32_t cluster) {
  if (volume.geometry.fatBits == 16) return Load16(volume.fat.data() + cluster * 2);
  const std::uint32_t pair = Load16(volume.fat.data() + cluster + cluster / 2);
  return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

void SetFatEntry(FatVolume& volume, std::uint32_t cluster, std::uint32_t value, FatUndo* undo) {
  const std::uint32_t old = FatEntry(volume, cluster);
  if (undo) undo->entries.emplace_back(cluster, old);
  if (volume.geometry.fatBits == 16) {
    const std::size_t offset = cluster * 2;
    Store16(volume.fat.data() + offset, static_cast<std::uint16_t>(value));
    MarkFatByteDirty(volume, offset);
  } else {
    const std::size_t offset = cluster + cluster / 2;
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

bool IsEndOfChain(const FatVolume& volume, std::uint32_t value) {
  return value >= (volume.geometry.fatBits == 16 ? 0xFFF8u : 0xFF8u);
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

DosCode WriteDirtyFat(FatVolume& volume) {
  const FatGeometry& g = volume.geometry;
  for (std::uint32_t copy = 0; copy < g.fatCount; ++copy) {
    const DosCode result =
        WriteDirtyRuns(volume, volume.fat, volume.fatDirty,
                       g.reservedSectors + static_cast<std::uint64_t>(copy) * g.sectorsPerFat);
    if (result != DosOk) return result;
  }
  volume.fatDirty.assign(volume.fatDirty.size(), false);
  return DosOk;
}

DosCode WriteDirtyRoot(FatVolume& volume) {
  const DosCode result =
      WriteDirtyRuns(volume, volume.root, volume.rootDirty, volume.geometry.firstRootSector);
  if (result == DosOk) volume.rootDirty.assign(volume.rootDirty.size(), false);
  return result;
}

void MarkRootEntryDirty(FatVolume& volume, std::uint32_t index) {
  volume.rootDirty[index * 32 / volume.geometry.bytesPerSector] = true;
}
