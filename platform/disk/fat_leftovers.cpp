#include "platform/disk/fat_leftovers.h"

#include <algorithm>
#include <utility>

#include "platform/disk/fat_directory.h"
#include "platform/disk/fat_file.h"
#include "platform/disk/little_endian.h"

namespace {

bool IsBadMark(const FatVolume& volume, std::uint32_t value) {
  return value == (volume.geometry.fatBits == 16 ? 0xFFF7u : 0xFF7u);
}

// One FAT copy as the survey sees it.
struct CopyView {
  std::vector<std::uint32_t> values;  // every cluster's entry
  std::vector<bool> claimed;          // held by another entry
  std::vector<bool> chain;            // the file's chain, as far as it was walked
  ChainShape shape = ChainMatchesSize;
  std::vector<bool> lost;   // lost, and provably the file's
  std::uint32_t stray = 0;  // lost, and not provably the file's
};

ChainShape WalkChain(const FatVolume& volume, std::uint32_t first, std::uint32_t size,
                     const std::vector<bool>& claimed, std::vector<bool>& chain) {
  std::uint64_t length = 0;
  for (std::uint32_t cluster = first; cluster != 0;) {
    if (!ClusterInRange(volume, cluster)) return ChainBroken;
    if (claimed[cluster]) return ChainShared;
    if (chain[cluster]) return ChainLoops;
    chain[cluster] = true;
    ++length;
    const std::uint32_t next = FatEntry(volume, cluster);
    if (IsEndOfChain(volume, next)) break;
    if (next == 0) return ChainBroken;  // the cluster itself is free
    cluster = next;
  }
  const std::uint64_t clusterBytes = volume.geometry.clusterBytes;
  const std::uint64_t needed = (std::uint64_t{size} + clusterBytes - 1) / clusterBytes;
  if (length == needed) return ChainMatchesSize;
  return length > needed ? ChainPastSize : ChainShortOfSize;
}

std::uint32_t RootOf(std::vector<std::uint32_t>& parent, std::uint32_t cluster) {
  while (parent[cluster] != cluster) {
    parent[cluster] = parent[parent[cluster]];
    cluster = parent[cluster];
  }
  return cluster;
}

// The lost clusters of one copy (allocated, not bad, held by no entry and
// not in the file's chain), and which of them are provably the file's.
// A lost cluster is reachable from no entry, so freeing it takes nothing
// from any file; fsck.fat frees such clusters too. What could still be
// lost is a deleted or orphaned file that a recovery tool would salvage
// from them, so the proof asks for what the file's own writes leave and
// nothing else could plausibly hold, per connected piece of lost chain:
// - every cluster of the piece holds nothing but the fill byte (its data
//   is written before the FAT that allocates it, and kept until after the
//   FAT that frees it);
// - every link in it is an end mark, or goes up to a higher cluster that
//   is free or lost as well: first fit allocates upwards, and a FAT write
//   that landed in part (a torn removal) leaves pieces that point at
//   clusters already freed.
// A piece that links anywhere else (into a file, to a bad or reserved
// value, downwards) or holds one other byte is left to fsck.fat.
// holdsByte caches what each cluster's data was found to be (-1 not read).
DosCode FindLostClusters(FatVolume& volume, std::uint8_t fillByte, CopyView& view,
                         std::vector<std::int8_t>& holdsByte) {
  const std::uint32_t last = LastCluster(volume);
  std::vector<bool> candidate(last + 1, false);
  for (std::uint32_t cluster = FirstCluster; cluster <= last; ++cluster) {
    const std::uint32_t value = view.values[cluster];
    candidate[cluster] =
        value != 0 && !IsBadMark(volume, value) && !view.claimed[cluster] && !view.chain[cluster];
  }
  std::vector<std::uint32_t> parent(last + 1);
  for (std::uint32_t cluster = 0; cluster <= last; ++cluster) parent[cluster] = cluster;
  for (std::uint32_t cluster = FirstCluster; cluster <= last; ++cluster) {
    const std::uint32_t next = view.values[cluster];
    if (candidate[cluster] && ClusterInRange(volume, next) && candidate[next])
      parent[RootOf(parent, cluster)] = RootOf(parent, next);
  }
  std::vector<bool> provable(last + 1, true);  // per piece, at its root
  for (std::uint32_t cluster = FirstCluster; cluster <= last; ++cluster) {
    if (!candidate[cluster]) continue;
    const std::uint32_t next = view.values[cluster];
    const bool linkedUp =
        IsEndOfChain(volume, next) || (ClusterInRange(volume, next) && next > cluster &&
                                       (view.values[next] == 0 || candidate[next]));
    if (!linkedUp) provable[RootOf(parent, cluster)] = false;
  }
  std::vector<std::uint8_t> bytes(volume.geometry.clusterBytes);
  for (std::uint32_t cluster = FirstCluster; cluster <= last; ++cluster) {
    if (!candidate[cluster] || !provable[RootOf(parent, cluster)]) continue;
    if (holdsByte[cluster] < 0) {
      const DosCode read =
          DeviceRead(*volume.device, ClusterOffset(volume, cluster), bytes.data(), bytes.size());
      if (read != DosOk) return read;
      holdsByte[cluster] =
          std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b == fillByte; })
              ? 1
              : 0;
    }
    if (holdsByte[cluster] == 0) provable[RootOf(parent, cluster)] = false;
  }
  view.lost.assign(last + 1, false);
  for (std::uint32_t cluster = FirstCluster; cluster <= last; ++cluster) {
    if (!candidate[cluster]) continue;
    if (provable[RootOf(parent, cluster)])
      view.lost[cluster] = true;
    else
      ++view.stray;
  }
  return DosOk;
}

// Everything the survey needs of one copy, with that copy as the volume's
// FAT in memory for the time of the look.
DosCode LookAtCopy(FatVolume& volume, std::uint32_t index, const FileLeftovers& found,
                   std::uint8_t fillByte, CopyView& view, std::vector<std::int8_t>& holdsByte) {
  const std::uint32_t last = LastCluster(volume);
  view.values.resize(last + 1);
  for (std::uint32_t cluster = 0; cluster <= last; ++cluster)
    view.values[cluster] = FatEntry(volume, cluster);
  DosCode result = MarkClaimedClusters(volume, index, view.claimed);
  if (result != DosOk) return result;
  view.chain.assign(last + 1, false);
  if (found.found)
    view.shape = WalkChain(volume, Load16(RootEntry(volume, index) + EntryCluster), found.size,
                           view.claimed, view.chain);
  return FindLostClusters(volume, fillByte, view, holdsByte);
}

// Where a FAT copy's bytes end that entries of clusters use.
std::size_t EntriesEnd(const FatVolume& volume) {
  const std::size_t count = std::size_t{LastCluster(volume)} + 1;
  return volume.geometry.fatBits == 16 ? count * 2 : (count * 3 + 1) / 2;
}

}  // namespace

DosCode SurveyLeftovers(FatVolume& volume, const std::uint8_t name[DirNameBytes],
                        std::uint8_t fillByte, FileLeftovers& found) {
  found = FileLeftovers{};
  volume.checked = ChainCheck{};
  const FatGeometry& g = volume.geometry;
  std::uint32_t index = g.rootEntries;  // no entry: MarkClaimedClusters skips none
  std::uint32_t at = 0;
  if (FindNamedEntry(volume, name, at) &&
      !(RootEntry(volume, at)[EntryAttributes] & AttrDirectory)) {
    const std::uint8_t* entry = RootEntry(volume, at);
    found.found = true;
    found.index = index = at;
    found.attributes = entry[EntryAttributes];
    found.size = Load32(entry + EntrySize);
  }

  // Each copy is looked at in the place of the first, which goes back
  // into place afterwards whatever happens.
  std::vector<CopyView> views(g.fatCount);
  std::vector<std::vector<std::uint8_t>> copies(g.fatCount);
  const std::uint32_t last = LastCluster(volume);
  std::vector<std::int8_t> holdsByte(last + 1, -1);
  DosCode result = LookAtCopy(volume, index, found, fillByte, views[0], holdsByte);
  for (std::uint32_t copy = 1; copy < g.fatCount && result == DosOk; ++copy) {
    // The copy as the mount or the latest look read it from the medium.
    const auto offset = static_cast<std::ptrdiff_t>(
        (g.reservedSectors + static_cast<std::uint64_t>(copy) * g.sectorsPerFat) * g.bytesPerSector);
    copies[copy].assign(volume.looked.begin() + offset,
                        volume.looked.begin() + offset + static_cast<std::ptrdiff_t>(volume.fat.size()));
    std::swap(volume.fat, copies[copy]);
    result = LookAtCopy(volume, index, found, fillByte, views[copy], holdsByte);
    std::swap(volume.fat, copies[copy]);
  }
  if (result != DosOk) return result;

  const CopyView& first = views[0];
  for (const CopyView& view : views) found.shape = std::max(found.shape, view.shape);
  for (std::uint32_t cluster = FirstCluster; cluster <= last; ++cluster) {
    if (first.chain[cluster] && first.values[cluster] != 0) ++found.chainClusters;
    if (first.lost[cluster]) ++found.lostClusters;
  }
  found.strayClusters = first.stray;
  found.freeClusters = volume.freeClusters;
  found.clusterCount = g.clusterCount;
  found.clusterBytes = g.clusterBytes;

  for (std::uint32_t cluster = 0; cluster <= last; ++cluster) {
    bool differs = false;
    for (const CopyView& view : views)
      differs = differs || view.values[cluster] != first.values[cluster];
    if (!differs) continue;
    ++found.differingClusters;
    if (cluster < FirstCluster) {
      found.differElsewhere = true;
      continue;
    }
    for (const CopyView& view : views) {
      if (view.values[cluster] == 0 || view.lost[cluster]) continue;
      if (view.chain[cluster])
        found.differInChain = true;
      else
        found.differElsewhere = true;
    }
  }
  const std::size_t end = std::min(EntriesEnd(volume), volume.fat.size());
  for (std::uint32_t copy = 1; copy < g.fatCount; ++copy)
    if (!std::equal(volume.fat.begin() + static_cast<std::ptrdiff_t>(end), volume.fat.end(),
                    copies[copy].begin() + static_cast<std::ptrdiff_t>(end)))
      found.differElsewhere = true;

  for (std::uint32_t cluster = FirstCluster; cluster <= last; ++cluster) {
    bool inChain = false;
    bool lost = false;
    for (const CopyView& view : views) {
      inChain = inChain || view.chain[cluster];
      lost = lost || view.lost[cluster];
    }
    if (inChain) found.chain.push_back(cluster);
    if (lost) found.lost.push_back(cluster);
  }
  return DosOk;
}

DosCode ClearLeftovers(FatVolume& volume, const FileLeftovers& found, bool takeFile) {
  if (found.differElsewhere) return DosGeneralFailure;
  const bool takesFile = takeFile && found.found;
  if (takesFile ? !ChainIsTheFilesOwn(found.shape) : found.differInChain) return DosGeneralFailure;
  if (!takesFile && found.lost.empty()) return DosOk;
  if (volume.device->writeProtected) return DosWriteProtected;
  volume.checked = ChainCheck{};
  if (takesFile) {
    // As a delete does it: no entry on the medium may point at a cluster
    // its FAT calls free, so the entry goes first, and a barrier.
    std::uint8_t* entry = RootEntry(volume, found.index);
    const std::uint8_t firstByte = entry[0];
    entry[0] = EntryDeleted;
    DosCode result = WriteRootEntry(volume, found.index);
    if (result != DosOk) {
      entry[0] = firstByte;
      return result;
    }
    result = DeviceFlush(*volume.device);
    if (result != DosOk) return result;
    for (std::uint32_t cluster : found.chain) SetFatEntry(volume, cluster, 0);
  }
  // Setting an entry marks its sector for every copy, so each sector where
  // the copies differed goes out to all of them as the first now holds it:
  // every difference lay in these clusters.
  for (std::uint32_t cluster : found.lost) SetFatEntry(volume, cluster, 0);
  return WriteDirtyFat(volume);
}
