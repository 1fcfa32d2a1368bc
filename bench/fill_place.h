// Where a fresh FAT12/FAT16 volume's data area starts, and the free space
// that a fill of it takes: from the first free cluster on, which must reach
// the end (a volume whose files were copied in one after the other). The
// benchmarks compare zelbor with the least that writing that space takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FillPlace {
  std::uint64_t metadataBytes = 0;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};

inline std::uint32_t LittleEndianAt(const std::vector<std::uint8_t>& b, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<std::size_t>(i)];
  return value;
}

// b: the volume's bytes from its start through its FAT at least. problem:
// empty, or why the volume has no such place.
inline FillPlace FillPlaceOf(const std::vector<std::uint8_t>& b, std::string& problem) {
  const auto le = [&](std::size_t at, int width) { return LittleEndianAt(b, at, width); };
  const std::uint32_t sectorBytes = le(11, 2), perCluster = b[13], reserved = le(14, 2);
  const std::uint32_t fats = b[16], rootEntries = le(17, 2), perFat = le(22, 2);
  const std::uint32_t sectors = le(19, 2) != 0 ? le(19, 2) : le(32, 4);
  const std::uint32_t rootSectors = (rootEntries * 32 + sectorBytes - 1) / sectorBytes;
  const std::uint32_t firstData = reserved + fats * perFat + rootSectors;
  const std::uint32_t clusters = (sectors - firstData) / perCluster;
  const bool fat16 = clusters >= 4085;
  const std::size_t fat = static_cast<std::size_t>(reserved) * sectorBytes;
  const auto entry = [&](std::uint32_t cluster) -> std::uint32_t {
    if (fat16) return le(fat + cluster * 2, 2);
    const std::uint32_t pair = le(fat + cluster + cluster / 2, 2);
    return cluster & 1 ? pair >> 4 : pair & 0xFFF;
  };
  problem.clear();
  std::uint32_t first = 2;
  while (first < clusters + 2 && entry(first) != 0) ++first;
  for (std::uint32_t cluster = first; cluster < clusters + 2; ++cluster)
    if (entry(cluster) != 0) problem = "its free space is not in one piece";
  FillPlace place;
  place.metadataBytes = static_cast<std::uint64_t>(firstData) * sectorBytes;
  place.offset = place.metadataBytes + static_cast<std::uint64_t>(first - 2) * perCluster * sectorBytes;
  place.bytes = static_cast<std::uint64_t>(clusters + 2 - first) * perCluster * sectorBytes;
  return place;
}
