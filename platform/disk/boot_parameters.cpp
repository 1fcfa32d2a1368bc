#include "platform/disk/boot_parameters.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/disk/little_endian.h"

namespace {

bool PowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

std::string Hex2(std::uint32_t value) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  return std::string{Digits[(value >> 4) & 0xF], Digits[value & 0xF], 'h'};
}

// "bytes per sector (bytes 11 and 12) is 500": the field, where it lies
// in the boot sector, and the value it holds.
std::string FieldIs(const char* field, std::uint64_t value) {
  return std::string(field) + " is " + std::to_string(value);
}

// Offsets of the fields in the boot sector.
constexpr std::size_t JumpOffset = 0;
constexpr std::size_t OemNameOffset = 3;
constexpr std::size_t BytesPerSectorOffset = 11;
constexpr std::size_t SectorsPerClusterOffset = 13;
constexpr std::size_t ReservedSectorsOffset = 14;
constexpr std::size_t FatCountOffset = 16;
constexpr std::size_t RootEntriesOffset = 17;
constexpr std::size_t TotalSectors16Offset = 19;
constexpr std::size_t MediaOffset = 21;
constexpr std::size_t SectorsPerFatOffset = 22;
constexpr std::size_t TotalSectors32Offset = 32;
constexpr std::size_t Fat32SectorsPerFatOffset = 36;

// The most clusters FAT12 has: from 4085 on, a volume is FAT16.
constexpr std::uint64_t MostFat12Clusters = 4084;

// The reserved sectors a formatter leaves before the FAT: DOS one (the boot
// sector), mkfs.fat a cluster's worth (at most 128 sectors of 4096 bytes)
// so that the FAT begins on a cluster boundary. Every other part of the
// metadata is bounded by the volume's own limits; this count alone could
// make a mount read 256 MB into memory (65535 sectors of 4096 bytes).
constexpr std::uint64_t MostReservedBytes = 1024 * 1024;

struct Layout {
  std::uint32_t bytesPerSector, sectorsPerCluster, reservedSectors, fatCount, totalSectors,
      sectorsPerFat;
  std::uint64_t rootSectors, firstDataSector, clusterCount;
};

// Whether the FAT size is one that a formatter chooses for this layout.
// Formatters size the FAT from the whole disk, some with two bytes an
// entry even for FAT12, and mformat counts its sectors as if they were 512
// bytes whatever their size: so the FAT may be larger than the clusters
// need, up to 16-bit entries, in 512-byte sectors, for every cluster the
// disk would hold with no FAT at all. Beyond that bound, two formatters
// pad the FAT on purpose:
// - mkfs.fat (without -a) rounds the reserved sectors, each FAT and the
//   root up to whole clusters, so that the data area starts on a cluster
//   boundary (the default 32,000 KB volume has 64 sectors a FAT where 63
//   would do): such a FAT is a multiple of the cluster, less than one
//   cluster over the bound, and the reserved sectors and the data area
//   are aligned as well.
// - mformat stops a FAT12 volume at 4084 clusters, the most FAT12 has,
//   where a FAT of the bound's size would leave room for more: it makes
//   the FAT just large enough that no 4085th cluster fits (one sector less
//   would leave room for it), rather than a FAT16 volume of very few
//   clusters.
// Any other size is a damaged FAT size (or cluster size): the root and the
// data would be looked for in the wrong sectors.
bool FatSizeFromAFormatter(const Layout& l) {
  const std::uint64_t withoutFat = l.totalSectors - l.reservedSectors - l.rootSectors;
  const std::uint64_t loose = ((withoutFat / l.sectorsPerCluster + 2) * 2 + 511) / 512;
  if (l.sectorsPerFat <= loose) return true;
  const std::uint32_t cluster = l.sectorsPerCluster;
  if (l.sectorsPerFat % cluster == 0 && l.sectorsPerFat < loose + cluster &&
      l.reservedSectors % cluster == 0 && l.firstDataSector % cluster == 0)
    return true;
  const std::uint64_t oneSectorLess = static_cast<std::uint64_t>(l.fatCount) * (l.sectorsPerFat - 1);
  return l.clusterCount == MostFat12Clusters && withoutFat > oneSectorLess &&
         (withoutFat - oneSectorLess) / cluster > MostFat12Clusters;
}

}  // namespace

DosCode ReadBootParameters(const std::uint8_t* boot, std::uint64_t mediumBytes,
                           FatGeometry& geometry, RefusalNote* refusal) {
  geometry = FatGeometry{};
  RefusalNote unused;
  RefusalNote& why = refusal ? *refusal : unused;
  why = RefusalNote{};
  const auto refuse = [&why](MediumRefusal kind, std::string detail = {}) {
    why.kind = kind;
    why.detail = std::move(detail);
    return DosUnknownMedium;
  };

  // exFAT names itself where FAT keeps the formatter's name; the fields of
  // a FAT parameter block are zero there.
  if (std::memcmp(boot + OemNameOffset, "EXFAT   ", 8) == 0) return refuse(MediumRefusal::ExFat);
  // A parameter block follows a jump over it; without one there is none.
  // A sector of zeros is a disk never formatted or wiped, which no header
  // explains.
  if (std::all_of(boot, boot + 512, [](std::uint8_t b) { return b == 0; }))
    return refuse(MediumRefusal::NoBootSector,
                  "its first sector is all zero bytes (a disk never formatted, or wiped)");
  if (boot[JumpOffset] != 0xEB && boot[JumpOffset] != 0xE9)
    return refuse(MediumRefusal::NoBootSector,
                  "byte 0 is " + Hex2(boot[JumpOffset]) +
                      ", where a FAT boot sector begins with a jump (EBh or E9h): not a floppy "
                      "image, or one with a header of its own");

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

  // What every FAT boot sector holds in a fixed form: a sector of 512 to
  // 4096 bytes and a cluster of sectors, each a power of two, at least one
  // FAT, and a media byte (F0h, or F8h to FFh). Bytes without it are no
  // FAT boot sector: another file system, an image format's own header,
  // random bytes. (Clusters larger than 32 KB are mkfs.fat's choice with
  // large sectors or -s 128; nothing in this driver depends on their size.)
  if (bytesPerSector < 512 || bytesPerSector > 4096 || !PowerOfTwo(bytesPerSector))
    return refuse(MediumRefusal::NoBootSector,
                  FieldIs("bytes per sector (bytes 11 and 12)", bytesPerSector) +
                      ", where a FAT boot sector has 512, 1024, 2048 or 4096");
  if (!PowerOfTwo(sectorsPerCluster))
    return refuse(MediumRefusal::NoBootSector,
                  FieldIs("sectors per cluster (byte 13)", sectorsPerCluster) +
                      ", where a FAT boot sector has a power of two from 1 to 128");
  if (fatCount == 0)
    return refuse(MediumRefusal::NoBootSector,
                  FieldIs("the number of FATs (byte 16)", 0) + ", where a FAT volume has one or two");
  if (media != 0xF0 && media < 0xF8)
    return refuse(MediumRefusal::NoBootSector,
                  "the media byte (byte 21) is " + Hex2(media) +
                      ", where a FAT boot sector has F0h or F8h to FFh");
  // FAT32 keeps no root entries and no 16-bit FAT size: its FAT's size
  // lies in a 32-bit field of its own.
  if (rootEntries == 0 && sectorsPerFat == 0 && Load32(boot + Fat32SectorsPerFatOffset) != 0)
    return refuse(MediumRefusal::Fat32);

  // From here on a FAT boot sector whose fields do not fit together: one
  // wrong byte in any of them moves the regions, and a write by such a
  // layout lands on the real root and data.
  // The boot sector is the first reserved sector; a formatter leaves at most
  // a cluster's worth (MostReservedBytes).
  if (reservedSectors == 0)
    return refuse(MediumRefusal::DamagedBootSector,
                  FieldIs("reserved sectors (bytes 14 and 15)", 0) +
                      ", where the boot sector itself is one");
  if (static_cast<std::uint64_t>(reservedSectors) * bytesPerSector > MostReservedBytes)
    return refuse(MediumRefusal::DamagedBootSector,
                  FieldIs("reserved sectors (bytes 14 and 15)", reservedSectors) +
                      ", more than any formatter leaves before the FAT");
  // DOS keeps one FAT or two; any other count in this byte is damage, and
  // taking it would put the copies (and everything behind them) over the
  // real root and data.
  if (fatCount > 2)
    return refuse(MediumRefusal::DamagedBootSector,
                  FieldIs("the number of FATs (byte 16)", fatCount) + ", where DOS keeps one or two");
  if (rootEntries == 0)
    return refuse(MediumRefusal::DamagedBootSector,
                  FieldIs("root directory entries (bytes 17 and 18)", 0) +
                      ", where a FAT12/FAT16 volume has a root directory of its own");
  if (sectorsPerFat == 0)
    return refuse(MediumRefusal::DamagedBootSector,
                  FieldIs("sectors per FAT (bytes 22 and 23)", 0));
  if (totalSectors == 0)
    return refuse(MediumRefusal::DamagedBootSector,
                  FieldIs("total sectors (bytes 19 and 20, and 32 to 35)", 0));
  // Formatters give the root a multiple of 16 entries, 512 bytes: whole
  // sectors of 512 bytes, but mkfs.fat keeps 112 entries with sectors of
  // 1024 bytes or more, so that the root ends inside its last sector. Any
  // other count is a damaged field (fsck.fat rejects it too).
  if (rootEntries % 16 != 0)
    return refuse(MediumRefusal::DamagedBootSector,
                  FieldIs("root directory entries (bytes 17 and 18)", rootEntries) +
                      ", not a multiple of 16 as every formatter makes it (16 entries fill a "
                      "sector of 512 bytes)");

  const std::uint64_t rootSectors =
      (static_cast<std::uint64_t>(rootEntries) * 32 + bytesPerSector - 1) / bytesPerSector;
  const std::uint64_t firstRootSector =
      reservedSectors + static_cast<std::uint64_t>(fatCount) * sectorsPerFat;
  const std::uint64_t firstDataSector = firstRootSector + rootSectors;
  const auto noRoomForData = [&] {
    return refuse(MediumRefusal::DamagedBootSector,
                  FieldIs("total sectors (bytes 19 and 20, and 32 to 35)", totalSectors) +
                      ", which leaves no cluster after the data area's start at sector " +
                      std::to_string(firstDataSector));
  };
  if (firstDataSector >= totalSectors) return noRoomForData();
  const std::uint64_t clusterCount = (totalSectors - firstDataSector) / sectorsPerCluster;
  if (clusterCount == 0) return noRoomForData();
  // DOS's space query reports at most 65535 units of 512 bytes; the fill's
  // counts are 16-bit units as well.
  const std::uint64_t clusterBytes = static_cast<std::uint64_t>(bytesPerSector) * sectorsPerCluster;
  if (clusterCount * clusterBytes > LargestCapacityBytes) {
    why.volumeBytes = clusterCount * clusterBytes;
    return refuse(MediumRefusal::TooLarge);
  }
  // The cluster count alone tells FAT12 from FAT16 (and from FAT32).
  const int fatBits = clusterCount <= MostFat12Clusters ? 12 : clusterCount < 65525 ? 16 : 0;
  if (fatBits == 0)
    return refuse(MediumRefusal::DamagedBootSector,
                  std::to_string(clusterCount) + " clusters, more than FAT16 has");
  // A FAT too small for its clusters is a damaged FAT size or cluster size.
  const std::uint64_t fatBytesNeeded =
      ((clusterCount + 2) * static_cast<std::uint64_t>(fatBits) + 7) / 8;
  if (static_cast<std::uint64_t>(sectorsPerFat) * bytesPerSector < fatBytesNeeded)
    return refuse(MediumRefusal::DamagedBootSector,
                  FieldIs("sectors per FAT (bytes 22 and 23)", sectorsPerFat) +
                      ", too few for the entries of " + std::to_string(clusterCount) +
                      " clusters (" + std::to_string(fatBytesNeeded) + " bytes)");
  const Layout layout{bytesPerSector, sectorsPerCluster, reservedSectors, fatCount, totalSectors,
                      sectorsPerFat,  rootSectors,       firstDataSector, clusterCount};
  if (!FatSizeFromAFormatter(layout))
    return refuse(MediumRefusal::DamagedBootSector,
                  FieldIs("sectors per FAT (bytes 22 and 23)", sectorsPerFat) +
                      ", more than any formatter makes for the entries of " +
                      std::to_string(clusterCount) + " clusters (" +
                      std::to_string(fatBytesNeeded) + " bytes), or sectors per cluster (byte "
                      "13, " + std::to_string(sectorsPerCluster) + ") is wrong");
  // Some imaging tools leave out the unused end of a disk: such an image
  // holds less than the volume that its boot sector describes, and a write
  // there would make the file longer.
  const std::uint64_t volumeBytes = static_cast<std::uint64_t>(totalSectors) * bytesPerSector;
  if (volumeBytes > mediumBytes) {
    why.volumeBytes = volumeBytes;
    why.mediumBytes = mediumBytes;
    return refuse(MediumRefusal::ShortImage);
  }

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
  geometry.clusterBytes = static_cast<std::uint32_t>(clusterBytes);
  geometry.fatBits = fatBits;
  return DosOk;
}
