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
  // Every cluster's entry, kept only where the copies differ: with one
  // copy in view, the FAT in memory answers.
  std::vector<std::uint32_t> values;
  std::vector<bool> claimed;          // held by another entry
  // Per cluster, as bytes rather than bits: the survey looks at each flag
  // of every cluster several times, once per image of a status run.
  std::vector<std::uint8_t> chain;    // the file's chain, as far as it was walked
  std::vector<std::uint32_t> walked;  // the same clusters, in the order walked
  std::uint32_t walkedWithEntries = 0;  // of them, those whose entry is not 0
  bool walkedUpwards = true;  // each of them above the one before
  ChainShape shape = ChainMatchesSize;
  std::uint32_t ranInto = 0;  // the other entry's cluster a ChainShared chain reaches
  std::vector<std::uint8_t> lost;  // lost, and provably the file's
  std::vector<std::uint32_t> lostOnes;  // the same clusters, from the lowest
  std::uint32_t stray = 0;  // lost, and not provably the file's
};

ChainShape WalkChain(const FatVolume& volume, std::uint32_t first, std::uint32_t size,
                     const std::vector<bool>& claimed, CopyView& view) {
  std::uint64_t length = 0;
  // A fill's chain runs from cluster to cluster in order for most of its
  // length: over such a run each cluster's next is known before its entry
  // is read, and the walk below need not wait for one entry to find the
  // next. The run stops where an entry does not name the next cluster or
  // another entry holds the cluster, and the walk goes on from there as
  // for any chain, with everything as it would have found it. (A cluster
  // of the run is seen once: the run only goes upwards.)
  std::uint32_t cluster = first;
  if (ClusterInRange(volume, cluster)) {
    const std::uint32_t last = LastCluster(volume);
    view.walked.reserve(last - cluster + 1);
    while (cluster < last && !claimed[cluster] && FatEntry(volume, cluster) == cluster + 1 &&
           !IsEndOfChain(volume, cluster + 1)) {
      view.chain[cluster] = true;
      view.walked.push_back(cluster);
      ++length;
      ++view.walkedWithEntries;
      ++cluster;
    }
  }
  for (; cluster != 0;) {
    if (!ClusterInRange(volume, cluster)) return ChainBroken;
    if (claimed[cluster]) {
      view.ranInto = cluster;
      return ChainShared;
    }
    if (view.chain[cluster]) return ChainLoops;
    view.chain[cluster] = true;
    if (!view.walked.empty() && cluster < view.walked.back()) view.walkedUpwards = false;
    view.walked.push_back(cluster);
    ++length;
    const std::uint32_t next = FatEntry(volume, cluster);
    if (next == 0) return ChainBroken;  // the cluster itself is free
    ++view.walkedWithEntries;
    if (IsEndOfChain(volume, next)) break;
    cluster = next;
  }
  const std::uint64_t clusterBytes = volume.geometry.clusterBytes;
  const std::uint64_t needed = (std::uint64_t{size} + clusterBytes - 1) / clusterBytes;
  if (length == needed) return ChainMatchesSize;
  return length > needed ? ChainPastSize : ChainShortOfSize;
}

// Whether the cluster's data holds nothing but fillByte, read once and kept
// in holdsByte (-1 not read yet).
DosCode HoldsOnly(FatVolume& volume, std::uint32_t cluster, std::uint8_t fillByte,
                  std::vector<std::int8_t>& holdsByte, bool& only) {
  if (holdsByte.empty()) holdsByte.assign(LastCluster(volume) + 1, -1);
  if (holdsByte[cluster] < 0) {
    volume.scratch.resize(volume.geometry.clusterBytes);
    const DosCode read = DeviceRead(*volume.device, ClusterOffset(volume, cluster),
                                    volume.scratch.data(), volume.scratch.size());
    if (read != DosOk) return read;
    holdsByte[cluster] = std::all_of(volume.scratch.begin(), volume.scratch.end(),
                                     [&](std::uint8_t b) { return b == fillByte; })
                             ? 1
                             : 0;
  }
  only = holdsByte[cluster] == 1;
  return DosOk;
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
// every cluster of the piece holds nothing but the fill byte (its data is
// written, and flushed, before the FAT that allocates it, and kept until
// after the FAT that frees it). Where the piece links is no part of the
// proof: a FAT write that landed in part leaves links that point anywhere
// (a FAT12 entry across two sectors, half new, into another file's
// clusters, or out of the data area), and freeing the piece cuts such a
// link without following it. A piece that holds one other byte is left to
// fsck.fat.
// holdsByte caches what each cluster's data was found to be (-1 not read).
// The copy looked at is the volume's FAT in memory for the time of the call.
// onlyTheFiles: no other entry holds a cluster, and the copy's clusters
// that are not free are known to be as many as the file's chain holds:
// then they are the chain's, and none is lost.
DosCode FindLostClusters(FatVolume& volume, std::uint8_t fillByte, bool onlyTheFiles,
                         CopyView& view, std::vector<std::int8_t>& holdsByte) {
  const std::uint32_t last = LastCluster(volume);
  const auto isCandidate = [&](std::uint32_t cluster) {
    const std::uint32_t value = FatEntry(volume, cluster);
    return value != 0 && !IsBadMark(volume, value) && !view.claimed[cluster] && !view.chain[cluster];
  };
  view.lost.assign(last + 1, 0);
  if (onlyTheFiles) return DosOk;
  // Most disks have no lost cluster at all: nothing to piece together.
  std::uint32_t firstCandidate = FirstCluster;
  while (firstCandidate <= last && !isCandidate(firstCandidate)) ++firstCandidate;
  if (firstCandidate > last) return DosOk;
  std::vector<bool> candidate(last + 1, false);
  for (std::uint32_t cluster = firstCandidate; cluster <= last; ++cluster)
    candidate[cluster] = isCandidate(cluster);
  std::vector<std::uint32_t> parent(last + 1);
  for (std::uint32_t cluster = 0; cluster <= last; ++cluster) parent[cluster] = cluster;
  for (std::uint32_t cluster = FirstCluster; cluster <= last; ++cluster) {
    const std::uint32_t next = FatEntry(volume, cluster);
    if (candidate[cluster] && ClusterInRange(volume, next) && candidate[next])
      parent[RootOf(parent, cluster)] = RootOf(parent, next);
  }
  std::vector<bool> provable(last + 1, true);  // per piece, at its root
  for (std::uint32_t cluster = FirstCluster; cluster <= last; ++cluster) {
    if (!candidate[cluster] || !provable[RootOf(parent, cluster)]) continue;
    bool only = false;
    const DosCode read = HoldsOnly(volume, cluster, fillByte, holdsByte, only);
    if (read != DosOk) return read;
    if (!only) provable[RootOf(parent, cluster)] = false;
  }
  for (std::uint32_t cluster = FirstCluster; cluster <= last; ++cluster) {
    if (!candidate[cluster]) continue;
    if (provable[RootOf(parent, cluster)]) {
      view.lost[cluster] = true;
      view.lostOnes.push_back(cluster);
    } else {
      ++view.stray;
    }
  }
  return DosOk;
}

// Whether a root entry other than skip holds a cluster: where none does,
// no directory below the root is read and no cluster is another's.
bool OthersHoldClusters(const FatVolume& volume, std::uint32_t skip) {
  for (std::uint32_t i = 0; i < volume.geometry.rootEntries; ++i) {
    if (i == skip) continue;
    const std::uint8_t* entry = RootEntry(volume, i);
    if (entry[0] == 0x00) break;  // as MarkClaimedClusters reads the root
    if (entry[0] == EntryDeleted || entry[0] == '.') continue;
    if ((entry[EntryAttributes] & 0x3F) == AttrLongName || (entry[EntryAttributes] & AttrVolumeLabel))
      continue;
    if (Load16(entry + EntryCluster) != 0) return true;
  }
  return false;
}

// Everything the survey needs of one copy, with that copy as the volume's
// FAT in memory for the time of the look; with keepValues, its entries too.
// freeKnown: the volume's count of free clusters is this copy's.
DosCode LookAtCopy(FatVolume& volume, std::uint32_t index, const FileLeftovers& found,
                   std::uint8_t fillByte, bool keepValues, bool freeKnown, CopyView& view,
                   std::vector<std::int8_t>& holdsByte) {
  const std::uint32_t last = LastCluster(volume);
  if (keepValues) {
    view.values.resize(last + 1);
    for (std::uint32_t cluster = 0; cluster <= last; ++cluster)
      view.values[cluster] = FatEntry(volume, cluster);
  }
  DosCode result = MarkClaimedClusters(volume, index, view.claimed);
  if (result != DosOk) return result;
  view.chain.assign(last + 1, 0);
  if (found.found)
    view.shape = WalkChain(volume, Load16(RootEntry(volume, index) + EntryCluster), found.size,
                           view.claimed, view);
  const bool onlyTheFiles =
      freeKnown && volume.geometry.clusterCount - volume.freeClusters == view.walkedWithEntries &&
      !OthersHoldClusters(volume, index);
  return FindLostClusters(volume, fillByte, onlyTheFiles, view, holdsByte);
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
  // into place afterwards whatever happens. The further copies are taken as
  // the mount or the latest look read them from the medium; copies alike to
  // the byte (as they are unless an interruption came between them) show
  // the same, and the first stands for all of them.
  std::vector<std::vector<std::uint8_t>> copies(g.fatCount);
  bool copiesAlike = true;
  for (std::uint32_t copy = 1; copy < g.fatCount; ++copy) {
    const auto offset = static_cast<std::ptrdiff_t>(
        (g.reservedSectors + static_cast<std::uint64_t>(copy) * g.sectorsPerFat) * g.bytesPerSector);
    copies[copy].assign(volume.onMedium.begin() + offset,
                        volume.onMedium.begin() + offset + static_cast<std::ptrdiff_t>(volume.fat.size()));
    copiesAlike = copiesAlike && copies[copy] == volume.fat;
  }
  const std::uint32_t viewed = copiesAlike ? 1 : g.fatCount;
  std::vector<CopyView> views(viewed);
  const std::uint32_t last = LastCluster(volume);
  std::vector<std::int8_t> holdsByte;  // made where a lost cluster is looked at
  DosCode result =
      LookAtCopy(volume, index, found, fillByte, viewed > 1, true, views[0], holdsByte);
  for (std::uint32_t copy = 1; copy < viewed && result == DosOk; ++copy) {
    std::swap(volume.fat, copies[copy]);
    result = LookAtCopy(volume, index, found, fillByte, true, false, views[copy], holdsByte);
    std::swap(volume.fat, copies[copy]);
  }
  if (result != DosOk) return result;

  const CopyView& first = views[0];
  for (const CopyView& view : views) found.shape = std::max(found.shape, view.shape);
  found.strayClusters = first.stray;
  found.freeClusters = volume.freeClusters;
  found.clusterCount = g.clusterCount;
  found.clusterBytes = g.clusterBytes;

  std::vector<bool> involved(last + 1, false);  // other files' clusters the findings touch
  for (const CopyView& view : views)
    if (view.shape == ChainShared) involved[view.ranInto] = true;
  for (std::uint32_t cluster = 0; cluster <= last && viewed > 1; ++cluster) {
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
      if (view.chain[cluster]) {
        found.differInChain = true;
      } else {
        found.differElsewhere = true;
        involved[cluster] = true;
      }
    }
  }
  const std::size_t end = std::min(EntriesEnd(volume), volume.fat.size());
  for (std::uint32_t copy = 1; copy < viewed; ++copy)
    if (!std::equal(volume.fat.begin() + static_cast<std::ptrdiff_t>(end), volume.fat.end(),
                    copies[copy].begin() + static_cast<std::ptrdiff_t>(end)))
      found.differElsewhere = true;

  found.chainClusters = first.walkedWithEntries;
  found.lostClusters = static_cast<std::uint32_t>(first.lostOnes.size());
  if (viewed == 1) {
    // The clusters from the lowest, as the loop below gives them for
    // copies that differ.
    found.chain = first.walked;
    if (!first.walkedUpwards) std::sort(found.chain.begin(), found.chain.end());
    found.lost = first.lostOnes;
  } else {
    for (std::uint32_t cluster = FirstCluster; cluster <= last; ++cluster) {
      bool inChain = first.chain[cluster];
      bool lost = first.lost[cluster];
      for (std::size_t copy = 1; copy < views.size(); ++copy) {
        inChain = inChain || views[copy].chain[cluster];
        lost = lost || views[copy].lost[cluster];
      }
      if (inChain) found.chain.push_back(cluster);
      if (lost) found.lost.push_back(cluster);
    }
  }

  // A file left without its attributes whose chain is not its own: a link
  // torn by a power cut in the middle of a FAT write of the earlier write
  // order (a FAT12 entry across two sectors, half new) runs into another
  // file's clusters, a free one, or back into its own. Where every cluster
  // up to the tear holds nothing but the fill byte, the chain is cut there,
  // never followed: the other file is not touched.
  if (found.found && !(found.attributes & AttrReadOnly) && !ChainIsTheFilesOwn(found.shape)) {
    found.chainCut = true;
    for (std::uint32_t cluster : found.chain) {
      bool only = false;
      result = HoldsOnly(volume, cluster, fillByte, holdsByte, only);
      if (result != DosOk) return result;
      found.chainCut = found.chainCut && only;
    }
  }
  if (std::find(involved.begin(), involved.end(), true) != involved.end())
    return NameHolders(volume, index, involved, found.involved);
  return DosOk;
}

DosCode ClearLeftovers(FatVolume& volume, const FileLeftovers& found, bool takeFile) {
  if (found.differElsewhere) return DosGeneralFailure;
  const bool takesFile = takeFile && found.found;
  if (takesFile ? !(ChainIsTheFilesOwn(found.shape) || found.chainCut) : found.differInChain)
    return DosGeneralFailure;
  if (!takesFile && found.lost.empty()) return DosOk;
  if (volume.device->writeProtected) return DosWriteProtected;
  const DosCode pending = WriteBehindChanges(volume);
  if (pending != DosOk) return pending;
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
