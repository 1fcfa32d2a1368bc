#include "platform/disk/boot_parameters.h"

#include "platform/disk/little_endian.h"

namespace {

bool PowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Offsets of the fields in the boot sector.
constexpr std::size_t JumpOffset = 0;
constexpr std::size_t BytesPerSectorOffset = 11;
constexpr std::size_t SectorsPerClusterOffset = 13;
constexpr std::size_t ReservedSectorsOffset = 14;
constexpr std::size_t FatCountOffset = 16;
constexpr std::size_t RootEntriesOffset = 17;
constexpr std::size_t TotalSectors16Offset = 19;
constexpr std::size_t MediaOffset = 21;
constexpr std::size_t SectorsPerFatOffset = 22;
constexpr std::size_t TotalSectors32Offset = 32;

}  // namespace

DosCode ReadBootParameters(const std::uint8_t* boot, std::uint64_t mediumBytes,
                           FatGeometry& geometry) {
  geometry = FatGeometry{};
  // A parameter block follows a jump over it; without one there is none.
  if (boot[JumpOffset] != 0xEB && boot[JumpOffset] != 0xE9) return DosUnknownMedium;

  const std::uint32_t bytesPerSector = Load16(boot + BytesPerSectorOffset);
  const std::uint32_t sectorsPerCluster = boot[SectorsPerClusterOffset];
  const std::uint32_t reservedSectors = Load16(boot + ReservedSectorsOffset);
  const std::uint32_t fatCount = boot[FatCountOffset];
  const std::uint32_t rootEntries = Load16(boot + RootEntriesOffset);
  const std::uint32_t totalSectors16 = Load16(boot + TotalSectors16Offset);
  const std::uint8_t media = boot[MediaOffset];
  const std::uint32_t sectorsPerFat = Load16(boot + SectorsPerFatOffset);
  const std::uint32_t totalSectors =
      totalSectors16 != 0 ? totalSectors16 : Load32(boot + TotalSectors32Offset);

  if (bytesPerSector < 512 || bytesPerSector > 4096 || !PowerOfTwo(bytesPerSector))
    return DosUnknownMedium;
  if (!PowerOfTwo(sectorsPerCluster) || bytesPerSector * sectorsPerCluster > 32768)
    return DosUnknownMedium;
  // The boot sector is the first reserved sector. DOS keeps one FAT or two;
  // any other count in this byte is damage, and taking it would put the
  // copies (and everything behind them) over the real root and data.
  if (reservedSectors == 0 || fatCount == 0 || fatCount > 2) return DosUnknownMedium;
  // FAT32 keeps no root entries and no 16-bit FAT size; exFAT has neither
  // field at all.
  if (rootEntries == 0 || sectorsPerFat == 0 || totalSectors == 0) return DosUnknownMedium;
  // Every formatter gives the root whole sectors; a count that leaves one
  // half used is a damaged field (fsck.fat rejects it as well).
  if (rootEntries * 32 % bytesPerSector != 0) return DosUnknownMedium;
  if (media != 0xF0 && media < 0xF8) return DosUnknownMedium;

  const std::uint64_t rootSectors =
      (static_cast<std::uint64_t>(rootEntries) * 32 + bytesPerSector - 1) / bytesPerSector;
  const std::uint64_t firstRootSector =
      reservedSectors + static_cast<std::uint64_t>(fatCount) * sectorsPerFat;
  const std::uint64_t firstDataSector = firstRootSector + rootSectors;
  if (firstDataSector >= totalSectors) return DosUnknownMedium;
  const std::uint64_t clusterCount = (totalSectors - firstDataSector) / sectorsPerCluster;
  if (clusterCount == 0) return DosUnknownMedium;
  // The cluster count alone tells FAT12 from FAT16 (and from FAT32).
  const int fatBits = clusterCount < 4085 ? 12 : clusterCount < 65525 ? 16 : 0;
  if (fatBits == 0) return DosUnknownMedium;
  const std::uint64_t fatBytesNeeded =
      ((clusterCount + 2) * static_cast<std::uint64_t>(fatBits) + 7) / 8;
  if (static_cast<std::uint64_t>(sectorsPerFat) * bytesPerSector < fatBytesNeeded)
    return DosUnknownMedium;
  // Formatters size the FAT from the whole disk, some with two bytes an
  // entry even for FAT12, and mformat counts its sectors as if they were
  // 512 bytes whatever their size; so the FAT may be larger than the
  // clusters need, but never more sectors than 16-bit entries for every
  // cluster the disk would hold with no FAT at all take in 512-byte ones.
  // More is a damaged FAT size (or cluster size): the root and the data
  // would be looked for in the wrong sectors.
  const std::uint64_t mostClusters =
      (totalSectors - reservedSectors - rootSectors) / sectorsPerCluster;
  if (sectorsPerFat > ((mostClusters + 2) * 2 + 511) / 512) return DosUnknownMedium;
  if (static_cast<std::uint64_t>(totalSectors) * bytesPerSector > mediumBytes)
    return DosUnknownMedium;
  if (clusterCount * bytesPerSector * sectorsPerCluster > LargestCapacityBytes)
    return DosUnknownMedium;

  geometry.bytesPerSector = bytesPerSector;
  geometry.sectorsPerCluster = sectorsPerCluster;
  geometry.reservedSectors = reservedSectors;
  geometry.fatCount = fatCount;
  geometry.rootEntries = rootEntries;
  geometry.totalSectors = totalSectors;
  geometry.sectorsPerFat = sectorsPerFat;
  geometry.media = media;
  geometry.rootSectors = static_cast<std::uint32_t>(rootSectors);
  geometry.firstRootSector = static_cast<std::uint32_t>(firstRootSector);
  geometry.firstDataSector = static_cast<std::uint32_t>(firstDataSector);
  geometry.clusterCount = static_cast<std::uint32_t>(clusterCount);
  geometry.clusterBytes = bytesPerSector * sectorsPerCluster;
  geometry.fatBits = fatBits;
  return DosOk;
}
