#include "platform/disk/fat_directory.h"

#include <ctime>

#include "platform/disk/little_endian.h"

namespace {

bool IsLongName(const std::uint8_t* entry) {
  return (entry[EntryAttributes] & 0x3F) == AttrLongName;
}

bool MaskAdmits(std::uint8_t attributes, std::uint8_t mask) {
  // Exactly the label bit asks for the volume label alone.
  if (mask == AttrVolumeLabel) return (attributes & AttrVolumeLabel) != 0;
  if (attributes & AttrVolumeLabel) return (mask & AttrVolumeLabel) != 0;
  const std::uint8_t special = attributes & (AttrHidden | AttrSystem | AttrDirectory);
  return (special & ~mask) == 0;
}

// Marks the chain from first up to its end, a value that is no cluster, or
// a cluster already marked: chains run only one way, so whatever follows a
// marked cluster is marked too. Each cluster is marked once, whatever the
// loops and shared tails of a damaged FAT.
void MarkChain(const FatVolume& volume, std::uint32_t first, std::vector<bool>& claimed) {
  for (std::uint32_t cluster = first; ClusterInRange(volume, cluster) && !claimed[cluster];
       cluster = FatEntry(volume, cluster))
    claimed[cluster] = true;
}

// Marks what one directory entry holds and notes a subdirectory to read.
// Deleted entries, long-name parts and the label hold nothing; "." and ".."
// name a directory that is read already.
void ClaimEntry(const FatVolume& volume, const std::uint8_t* entry, std::vector<bool>& claimed,
                std::vector<std::uint32_t>& directories) {
  if (entry[0] == EntryDeleted || entry[0] == '.' || IsLongName(entry)) return;
  if (entry[EntryAttributes] & AttrVolumeLabel) return;
  const std::uint32_t first = Load16(entry + EntryCluster);
  MarkChain(volume, first, claimed);
  if (entry[EntryAttributes] & AttrDirectory) directories.push_back(first);
}

}  // namespace

DosCode MarkClaimedClusters(FatVolume& volume, std::uint32_t skip, std::vector<bool>& claimed) {
  claimed.assign(LastCluster(volume) + 1, false);
  std::vector<std::uint32_t> directories;
  for (std::uint32_t i = 0; i < volume.geometry.rootEntries; ++i) {
    // The slot of a new entry does not end the directory even when it was
    // never used: once the entry is in it, what stands behind it is read.
    if (i == skip) continue;
    const std::uint8_t* entry = RootEntry(volume, i);
    if (entry[0] == 0x00) break;
    ClaimEntry(volume, entry, claimed, directories);
  }

  // Each cluster is read as a directory at most once, so that directories
  // that share clusters or contain themselves end.
  std::vector<bool> read(claimed.size(), false);
  std::vector<std::uint8_t> bytes(volume.geometry.clusterBytes);
  while (!directories.empty()) {
    std::uint32_t cluster = directories.back();
    directories.pop_back();
    bool ended = false;
    while (!ended && ClusterInRange(volume, cluster) && !read[cluster]) {
      read[cluster] = true;
      const DosCode result =
          DeviceRead(*volume.device, ClusterOffset(volume, cluster), bytes.data(), bytes.size());
      if (result != DosOk) return result;
      for (std::size_t at = 0; at < bytes.size(); at += 32) {
        if (bytes[at] == 0x00) {
          ended = true;
          break;
        }
        ClaimEntry(volume, bytes.data() + at, claimed, directories);
      }
      cluster = FatEntry(volume, cluster);
    }
  }
  return DosOk;
}

namespace {

std::string PrintableName(const std::uint8_t* entry) {
  char name[13];
  FormatDirName(entry, name);
  std::string text(name);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  return text;
}

// Whether the chain from first reaches a cluster marked in wanted; every
// cluster is stepped on once at most.
bool ChainHolds(const FatVolume& volume, std::uint32_t first, const std::vector<bool>& wanted) {
  std::vector<bool> seen(wanted.size(), false);
  for (std::uint32_t cluster = first; ClusterInRange(volume, cluster) && !seen[cluster];
       cluster = FatEntry(volume, cluster)) {
    if (wanted[cluster]) return true;
    seen[cluster] = true;
  }
  return false;
}

}  // namespace

DosCode NameHolders(FatVolume& volume, std::uint32_t skip, const std::vector<bool>& wanted,
                    std::vector<std::string>& names) {
  names.clear();
  struct Directory {
    std::uint32_t cluster;
    std::string path;
  };
  std::vector<Directory> directories;
  const auto look = [&](const std::uint8_t* entry, const std::string& prefix) {
    if (entry[0] == EntryDeleted || entry[0] == '.' || IsLongName(entry)) return;
    if (entry[EntryAttributes] & AttrVolumeLabel) return;
    const std::uint32_t first = Load16(entry + EntryCluster);
    const std::string path = prefix + PrintableName(entry);
    if (ChainHolds(volume, first, wanted)) names.push_back(path);
    if (entry[EntryAttributes] & AttrDirectory) directories.push_back({first, path + "\\"});
  };
  for (std::uint32_t i = 0; i < volume.geometry.rootEntries; ++i) {
    if (i == skip) continue;
    const std::uint8_t* entry = RootEntry(volume, i);
    if (entry[0] == 0x00) break;
    look(entry, "");
  }
  std::vector<bool> read(wanted.size(), false);
  std::vector<std::uint8_t> bytes(volume.geometry.clusterBytes);
  while (!directories.empty()) {
    const Directory directory = directories.back();
    directories.pop_back();
    bool ended = false;
    for (std::uint32_t cluster = directory.cluster;
         !ended && ClusterInRange(volume, cluster) && !read[cluster];
         cluster = FatEntry(volume, cluster)) {
      read[cluster] = true;
      const DosCode result =
          DeviceRead(*volume.device, ClusterOffset(volume, cluster), bytes.data(), bytes.size());
      if (result != DosOk) return result;
      for (std::size_t at = 0; at < bytes.size() && !ended; at += 32) {
        if (bytes[at] == 0x00)
          ended = true;
        else
          look(bytes.data() + at, directory.path);
      }
    }
  }
  return DosOk;
}

bool SearchRoot(const FatVolume& volume, const std::uint8_t pattern[DirNameBytes],
                std::uint8_t mask, std::uint32_t start, std::uint32_t& index) {
  for (std::uint32_t i = start; i < volume.geometry.rootEntries; ++i) {
    const std::uint8_t* entry = RootEntry(volume, i);
    if (entry[0] == 0x00) return false;
    if (entry[0] == EntryDeleted || IsLongName(entry)) continue;
    if (!MaskAdmits(entry[EntryAttributes], mask)) continue;
    if (!DirNameMatches(entry, pattern)) continue;
    index = i;
    return true;
  }
  return false;
}

bool FindNamedEntry(const FatVolume& volume, const std::uint8_t name[DirNameBytes],
                    std::uint32_t& index) {
  return SearchRoot(volume, name, AttrHidden | AttrSystem | AttrDirectory, 0, index);
}

bool FindFreeSlot(const FatVolume& volume, std::uint32_t& index) {
  for (std::uint32_t i = 0; i < volume.geometry.rootEntries; ++i) {
    const std::uint8_t first = RootEntry(volume, i)[0];
    if (first == 0x00 || first == EntryDeleted) {
      index = i;
      return true;
    }
  }
  return false;
}

void DosDateTimeNow(std::uint16_t& date, std::uint16_t& time) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  int year = local.tm_year + 1900;
  if (year < 1980) year = 1980;
  if (year > 2107) year = 2107;
  date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) |
                                    local.tm_mday);
  time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                    (local.tm_sec / 2));
}
