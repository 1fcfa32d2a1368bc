#include "platform/disk/fat_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/disk/fat_directory.h"
#include "platform/disk/little_endian.h"

namespace {

std::uint64_t ClustersFor(const FatVolume& volume, std::uint64_t bytes) {
  const std::uint64_t clusterBytes = volume.geometry.clusterBytes;
  return (bytes + clusterBytes - 1) / clusterBytes;
}

// Whether volume.checked still describes the file whose root entry is
// index as its entry in memory gives it.
bool CheckStillHolds(const FatVolume& volume, std::uint32_t index) {
  const ChainCheck& check = volume.checked;
  if (!check.valid || check.index != index) return false;
  const std::uint8_t* entry = RootEntry(volume, index);
  const std::uint32_t first = Load16(entry + EntryCluster);
  if (check.chain.size() != ClustersFor(volume, Load32(entry + EntrySize))) return false;
  return check.chain.empty() ? first == 0 : check.chain.front() == first;
}

// Makes volume.checked hold the clusters of the file whose root entry is
// index. Beyond the checks of CollectChain, the chain must be exactly as
// long as the file's size needs, and no other entry of the volume may hold
// any cluster of it: a chain that runs into another file's (cross-linked,
// or longer than the size because it went on into foreign clusters) would
// hand that file's clusters to whatever is written next, once freed or
// extended. Such a FAT is damaged like a broken chain, and the answer is
// the same DosGeneralFailure, before anything is written. What the check
// found is kept for the file's next write: only the file's own growth
// changes the volume in between (every other change forgets it).
DosCode CheckFileChain(FatVolume& volume, std::uint32_t index) {
  if (CheckStillHolds(volume, index)) return DosOk;
  volume.checked = ChainCheck{};
  const std::uint8_t* entry = RootEntry(volume, index);
  std::vector<std::uint32_t> chain;
  DosCode result = CollectChain(volume, Load16(entry + EntryCluster), chain);
  if (result != DosOk) return result;
  if (chain.size() != ClustersFor(volume, Load32(entry + EntrySize))) return DosGeneralFailure;
  std::vector<bool> claimed;
  result = MarkClaimedClusters(volume, index, claimed);
  if (result != DosOk) return result;
  for (std::uint32_t cluster : chain)
    if (claimed[cluster]) return DosGeneralFailure;
  volume.checked.valid = true;
  volume.checked.index = index;
  volume.checked.chain = std::move(chain);
  volume.checked.claimed = std::move(claimed);
  return DosOk;
}

// Whether another entry holds a cluster that the FAT calls free.
bool ClaimsAFreeCluster(const FatVolume& volume, const std::vector<bool>& claimed) {
  for (std::uint32_t cluster = FirstCluster; cluster <= LastCluster(volume); ++cluster)
    if (claimed[cluster] && FatEntry(volume, cluster) == 0) return true;
  return false;
}

// Frees the clusters of a chain already checked by CheckFileChain and
// writes the FAT copies.
DosCode FreeChain(FatVolume& volume, const std::vector<std::uint32_t>& chain) {
  for (std::uint32_t cluster : chain) SetFatEntry(volume, cluster, 0);
  return WriteDirtyFat(volume);
}

// Host writes for the bytes [position, position + length) of a file whose
// clusters are chain: neighbouring clusters go out in one write.
DosCode WriteClusters(FatVolume& volume, const std::vector<std::uint32_t>& chain,
                      std::uint32_t position, const std::uint8_t* data, std::uint32_t length) {
  const std::uint32_t clusterBytes = volume.geometry.clusterBytes;
  std::uint64_t runStart = 0;
  std::uint64_t runLength = 0;
  const std::uint8_t* runData = data;
  std::uint32_t done = 0;
  while (done < length) {
    const std::uint32_t at = position + done;
    const std::uint32_t cluster = chain[at / clusterBytes];
    const std::uint32_t within = at % clusterBytes;
    const std::uint32_t piece = std::min(clusterBytes - within, length - done);
    const std::uint64_t offset = ClusterOffset(volume, cluster) + within;
    if (runLength != 0 && runStart + runLength == offset) {
      runLength += piece;
    } else {
      if (runLength != 0) {
        const DosCode result = DeviceWrite(*volume.device, runStart, runData, runLength);
        if (result != DosOk) return result;
      }
      runStart = offset;
      runLength = piece;
      runData = data + done;
    }
    done += piece;
  }
  if (runLength == 0) return DosOk;
  return DeviceWrite(*volume.device, runStart, runData, runLength);
}

// The clusters whose entry on the medium ends a chain and whose entry in
// memory goes on to a new cluster: the links from a chain the medium holds
// already to the clusters a write added to it.
std::vector<std::uint32_t> LinksFromTheMedium(const FatVolume& volume) {
  std::vector<std::uint32_t> links;
  for (std::uint32_t cluster = FirstCluster; cluster <= LastCluster(volume); ++cluster) {
    const std::uint32_t value = FatEntry(volume, cluster);
    if (ClusterInRange(volume, value) && IsEndOfChain(volume, FatEntryOnMedium(volume, cluster)))
      links.push_back(cluster);
  }
  return links;
}

// Writes the FAT sectors marked dirty to every copy, compared already, and
// flushes them.
DosCode WriteFatAndFlush(FatVolume& volume) {
  const DosCode result = WriteDirtyFat(volume, false);
  return result != DosOk ? result : DeviceFlush(*volume.device);
}

}  // namespace

namespace {

// Puts back on the medium every metadata sector that differs from before
// (the bytes of volume.onMedium before a change began) and flushes: a change
// that failed half way leaves the medium as it was where the host lets it.
// The volume in memory no longer describes the medium; the caller's failure
// makes the drive read it afresh.
void PutBack(FatVolume& volume, const std::vector<std::uint8_t>& before) {
  const std::size_t sectorBytes = volume.geometry.bytesPerSector;
  for (std::size_t at = 0; at + sectorBytes <= before.size(); at += sectorBytes) {
    if (std::memcmp(volume.onMedium.data() + at, before.data() + at, sectorBytes) == 0) continue;
    if (DeviceWrite(*volume.device, at, before.data() + at, sectorBytes) == DosOk)
      std::memcpy(volume.onMedium.data() + at, before.data() + at, sectorBytes);
  }
  DeviceFlush(*volume.device);
}

DosCode WriteInOrder(FatVolume& volume, bool flushEntries) {
  // The file data written so far, before any FAT sector that allocates it.
  DosCode result = DeviceFlush(*volume.device);
  if (result != DosOk) return result;
  if (std::memchr(volume.fatDirty.data(), 1, volume.fatDirty.size()) != nullptr) {
    // A chain that the medium holds already gets its link to the new
    // clusters only once their own entries are there: until then they are
    // at worst clusters that no entry reaches.
    const std::vector<std::uint32_t> links = LinksFromTheMedium(volume);
    if (!links.empty()) {
      std::vector<std::uint32_t> values;
      for (std::uint32_t cluster : links) {
        values.push_back(FatEntry(volume, cluster));
        SetFatEntry(volume, cluster, FatEntryOnMedium(volume, cluster));
      }
      result = WriteFatAndFlush(volume);
      for (std::size_t i = 0; i < links.size(); ++i) SetFatEntry(volume, links[i], values[i]);
      if (result != DosOk) return result;
    }
    result = WriteFatAndFlush(volume);
    if (result != DosOk) return result;
  }
  // The entries, with the sizes and first clusters that rely on the FAT,
  // which is on the medium now.
  result = WriteDirtyRoot(volume, false);
  return result != DosOk || !flushEntries ? result : DeviceFlush(*volume.device);
}

}  // namespace

DosCode WriteBehindChanges(FatVolume& volume, bool flushEntries) {
  if (!MetadataPending(volume)) return DosOk;
  // Every sector to be written is compared before the first goes out: a
  // sector another program wrote stops the change with nothing written, and
  // a read that fails leaves the medium as it was.
  const DosCode compared = CompareDirtyMetadata(volume);
  if (compared != DosOk) return compared;
  const std::vector<std::uint8_t> before = volume.onMedium;
  const DosCode result = WriteInOrder(volume, flushEntries);
  if (result != DosOk) PutBack(volume, before);
  return result;
}

DosCode WriteRootEntry(FatVolume& volume, std::uint32_t index) {
  MarkRootEntryDirty(volume, index);
  return WriteDirtyRoot(volume);
}

MediumLook WriteLook(const FatVolume& volume, std::uint32_t index, std::uint32_t position,
                     std::uint32_t length) {
  MediumLook look;
  if (!CheckStillHolds(volume, index)) return look;
  const std::vector<std::uint32_t>& chain = volume.checked.chain;
  look.whole = false;
  std::uint32_t first = 0xFFFFFFFFu;
  std::uint32_t last = 0;
  const auto cover = [&](std::uint32_t cluster) {
    first = std::min(first, FatSectorOf(volume, cluster));
    last = std::max(last, LastFatSectorOf(volume, cluster));
  };
  if (!chain.empty()) cover(chain.back());
  const std::uint64_t needed = ClustersFor(volume, static_cast<std::uint64_t>(position) + length);
  std::uint64_t more = needed > chain.size() ? needed - chain.size() : 0;
  // The clusters that first fit will take, and the taken ones between them.
  for (std::uint32_t cluster = volume.freeHint; more > 0 && cluster <= LastCluster(volume);
       ++cluster)
    if (FatEntry(volume, cluster) == 0) {
      cover(cluster);
      --more;
    }
  if (first > last) first = last = 0;  // a full volume and an empty file: nothing to take
  look.firstFatSector = first;
  look.lastFatSector = last;
  look.rootSector = index * 32 / volume.geometry.bytesPerSector;
  return look;
}

DosCode CheckRoomToGrow(FatVolume& volume, std::uint32_t index, bool newEntry) {
  if (newEntry) {
    volume.checked = ChainCheck{};
    std::vector<bool> claimed;
    const DosCode result = MarkClaimedClusters(volume, index, claimed);
    if (result != DosOk) return result;
    if (ClaimsAFreeCluster(volume, claimed)) return DosGeneralFailure;
    // Kept for the entry's first write: the slot, once taken, holds an
    // empty file.
    volume.checked.valid = true;
    volume.checked.index = index;
    volume.checked.claimed = std::move(claimed);
    return DosOk;
  }
  const DosCode result = CheckFileChain(volume, index);
  if (result != DosOk) return result;
  return ClaimsAFreeCluster(volume, volume.checked.claimed) ? DosGeneralFailure : DosOk;
}

DosCode WriteFileData(FatVolume& volume, std::uint32_t index, std::uint32_t position,
                      const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) {
  written = 0;
  if (length == 0) return DosOk;
  if (volume.device->writeProtected) return DosWriteProtected;

  // Extending a chain that another file shares would extend that file too.
  DosCode result = CheckFileChain(volume, index);
  if (result != DosOk) return result;
  std::vector<std::uint32_t>& chain = volume.checked.chain;
  const std::vector<bool>& claimed = volume.checked.claimed;
  std::uint8_t* entry = RootEntry(volume, index);
  const std::uint32_t size = Load32(entry + EntrySize);

  // Files stay below 4 GB; a volume of at most 32 MB never gets near it.
  const std::uint64_t end = static_cast<std::uint64_t>(position) + length;
  if (end > 0xFFFFFFFFu) return DosAccessDenied;
  const std::uint64_t needed = ClustersFor(volume, end);

  // The new clusters, chained in memory, link and all: nothing of the FAT
  // or the entry reaches the medium before WriteBehindChanges.
  const std::size_t had = chain.size();
  const std::vector<std::uint8_t> dirtyBefore = volume.fatDirty;
  FatUndo undo;
  // Two entries change per new cluster: its own, and the one before it.
  if (needed > had) undo.entries.reserve(2 * (needed - had));
  const auto takeBack = [&] {
    UndoFatChanges(volume, undo);
    chain.resize(had);
    volume.fatDirty = dirtyBefore;
  };
  while (chain.size() < needed) {
    const std::uint32_t cluster = LowestFreeCluster(volume);
    if (cluster == 0) break;  // the volume is full: a short write
    if (claimed[cluster]) {
      // Free in the FAT, but another entry points at it.
      takeBack();
      return DosGeneralFailure;
    }
    SetFatEntry(volume, cluster, EndOfChainMark(volume), &undo);
    if (!chain.empty()) SetFatEntry(volume, chain.back(), cluster, &undo);
    chain.push_back(cluster);
  }
  const std::uint64_t room = chain.size() * static_cast<std::uint64_t>(volume.geometry.clusterBytes);
  const std::uint32_t count =
      room <= position ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(length, room - position));
  if (count == 0) {
    takeBack();
    return DosOk;
  }

  // The data goes straight to the medium, into clusters that its FAT still
  // calls free: a power cut leaves them free, whatever they hold.
  result = WriteClusters(volume, chain, position, data, count);
  if (result != DosOk) {
    takeBack();
    return result;
  }
  if (had == 0) Store16(entry + EntryCluster, static_cast<std::uint16_t>(chain.front()));
  Store32(entry + EntrySize, std::max<std::uint32_t>(size, position + count));
  entry[EntryAttributes] |= AttrArchive;
  MarkRootEntryDirty(volume, index);
  written = count;
  return DosOk;
}

DosCode TruncateFile(FatVolume& volume, std::uint32_t index, std::uint8_t attributes,
                     std::uint16_t date, std::uint16_t time) {
  if (volume.device->writeProtected) return DosWriteProtected;
  DosCode result = WriteBehindChanges(volume);
  if (result != DosOk) return result;
  std::uint8_t* entry = RootEntry(volume, index);
  result = CheckFileChain(volume, index);
  if (result != DosOk) return result;
  const std::vector<std::uint32_t> chain = volume.checked.chain;
  const std::vector<std::uint8_t> before(entry, entry + 32);
  entry[EntryAttributes] = attributes;
  Store16(entry + EntryTime, time);
  Store16(entry + EntryDate, date);
  Store16(entry + EntryCluster, 0);
  Store32(entry + EntrySize, 0);
  result = WriteRootEntry(volume, index);
  if (result != DosOk) {
    std::copy(before.begin(), before.end(), entry);
    return result;
  }
  // Only once no entry on the medium holds the clusters may its FAT call
  // them free.
  result = DeviceFlush(*volume.device);
  if (result != DosOk) return result;
  volume.checked.chain.clear();  // the other entries hold what they held
  return FreeChain(volume, chain);
}

DosCode DeleteFile(FatVolume& volume, std::uint32_t index) {
  if (volume.device->writeProtected) return DosWriteProtected;
  // A file's growth still in memory goes out first, in its own order. What
  // else may wait in memory is a directory sector alone (an attribute change
  // held for this deletion): it goes out with the deleted entry, in the
  // same sector write.
  DosCode result = AnyFatSectorDirty(volume) ? WriteBehindChanges(volume) : DosOk;
  if (result != DosOk) return result;
  std::uint8_t* entry = RootEntry(volume, index);
  result = CheckFileChain(volume, index);
  if (result != DosOk) return result;
  const std::vector<std::uint32_t> chain = std::move(volume.checked.chain);
  volume.checked = ChainCheck{};
  const std::uint8_t firstByte = entry[0];
  const std::vector<std::uint8_t> fatDirtyBefore = volume.fatDirty;
  const std::vector<std::uint8_t> rootDirtyBefore = volume.rootDirty;
  FatUndo undo;
  entry[0] = EntryDeleted;
  MarkRootEntryDirty(volume, index);
  for (std::uint32_t cluster : chain) SetFatEntry(volume, cluster, 0, &undo);
  const auto takeBack = [&] {
    entry[0] = firstByte;
    UndoFatChanges(volume, undo);
    volume.fatDirty = fatDirtyBefore;
    volume.rootDirty = rootDirtyBefore;
  };
  // Every sector the deletion writes is read and compared once, before the
  // first of them goes out: one that another program wrote stops it with
  // nothing written.
  result = CompareDirtyMetadata(volume);
  if (result != DosOk) {
    takeBack();
    return result;
  }
  // The entry first: only once no entry on the medium holds the clusters may
  // its FAT call them free. A stop after it leaves clusters that no entry
  // reaches, holding what the file held, which the cure frees.
  result = WriteDirtyRoot(volume, false);
  if (result != DosOk) return result;
  result = DeviceFlush(*volume.device);
  if (result != DosOk) return result;
  return WriteDirtyFat(volume, false);
}
