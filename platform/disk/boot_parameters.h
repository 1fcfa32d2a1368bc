// The BIOS parameter block of a FAT12/FAT16 boot sector, read field by field
// and checked, and the layout of the volume that follows from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/dos_codes.h"
#include "platform/disk/disk_io.h"

struct FatGeometry {
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t reservedSectors = 0;
  std::uint32_t fatCount = 0;
  std::uint32_t rootEntries = 0;
  std::uint32_t totalSectors = 0;
  std::uint32_t sectorsPerFat = 0;
  std::uint8_t media = 0;
  // Derived.
  std::uint32_t rootSectors = 0;
  std::uint32_t firstRootSector = 0;
  std::uint32_t firstDataSector = 0;
  std::uint32_t clusterCount = 0;  // data clusters, numbered 2 .. clusterCount + 1
  std::uint32_t clusterBytes = 0;
  int fatBits = 0;  // 12 or 16
};

// The boot sector is at least 512 bytes. DosUnknownMedium for anything DOS
// would not take for a FAT12/FAT16 volume: no valid parameter block, FAT32
// or exFAT, a volume larger than 65535 units of 512 bytes, or one that the
// medium of mediumBytes is too short to hold; and for fields that tell a
// damaged byte from a formatter's choice: more than two FATs, more reserved
// sectors than any formatter leaves, a root that is no multiple of 16
// entries, a FAT too small for the clusters or larger than any formatter
// makes it. refusal, when given, gets which of these it was.
DosCode ReadBootParameters(const std::uint8_t* boot, std::uint64_t mediumBytes,
                           FatGeometry& geometry, RefusalNote* refusal = nullptr);

// The largest data space DOS reports through its 16-bit space query.
constexpr std::uint64_t LargestCapacityBytes = 65535u * 512u;
