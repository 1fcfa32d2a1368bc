#include "platform/disk/fat_file.h"

#include <algorithm>
#include <vector>

#include "platform/disk/fat_directory.h"
#include "platform/disk/little_endian.h"

namespace {

// The clusters of the file whose root entry is index. Beyond the checks of
// CollectChain, the chain must be exactly as long as the file's size needs,
// and no other entry of the volume may hold any cluster of it: a chain that
// runs into another file's (cross-linked, or longer than the size because
// it went on into foreign clusters) would hand that file's clusters to
// whatever is written next, once freed or extended. Such a FAT is damaged
// like a broken chain, and the answer is the same DosGeneralFailure, before
// anything is written.
DosCode CollectFileChain(FatVolume& volume, std::uint32_t index,
                         std::vector<std::uint32_t>& chain) {
  const std::uint8_t* entry = RootEntry(volume, index);
  DosCode result = CollectChain(volume, Load16(entry + EntryCluster), chain);
  if (result != DosOk) return result;
  const std::uint64_t clusterBytes = volume.geometry.clusterBytes;
  const std::uint64_t needed = (Load32(entry + EntrySize) + clusterBytes - 1) / clusterBytes;
  if (chain.size() != needed) return DosGeneralFailure;
  if (chain.empty()) return DosOk;
  std::vector<bool> claimed;
  result = MarkClaimedClusters(volume, index, claimed);
  if (result != DosOk) return result;
  for (std::uint32_t cluster : chain)
    if (claimed[cluster]) return DosGeneralFailure;
  return DosOk;
}

// Frees the clusters of a chain already checked by CollectFileChain and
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

}  // namespace

DosCode WriteRootEntry(FatVolume& volume, std::uint32_t index) {
  MarkRootEntryDirty(volume, index);
  return WriteDirtyRoot(volume);
}

DosCode WriteFileData(FatVolume& volume, std::uint32_t index, std::uint32_t position,
                      const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) {
  written = 0;
  if (length == 0) return DosOk;
  if (volume.device->writeProtected) return DosWriteProtected;
  std::uint8_t* entry = RootEntry(volume, index);
  const std::uint32_t first = Load16(entry + EntryCluster);
  const std::uint32_t size = Load32(entry + EntrySize);

  // Extending a chain that another file shares would extend that file too.
  std::vector<std::uint32_t> chain;
  DosCode result = CollectFileChain(volume, index, chain);
  if (result != DosOk) return result;

  // Files stay below 4 GB; a volume of at most 32 MB never gets near it.
  const std::uint64_t clusterBytes = volume.geometry.clusterBytes;
  const std::uint64_t end = static_cast<std::uint64_t>(position) + length;
  if (end > 0xFFFFFFFFu) return DosAccessDenied;
  const std::uint64_t needed = (end + clusterBytes - 1) / clusterBytes;

  FatUndo undo;
  while (chain.size() < needed) {
    const std::uint32_t cluster = LowestFreeCluster(volume);
    if (cluster == 0) break;  // the volume is full: a short write
    SetFatEntry(volume, cluster, EndOfChainMark(volume), &undo);
    if (!chain.empty()) SetFatEntry(volume, chain.back(), cluster, &undo);
    chain.push_back(cluster);
  }
  const std::uint64_t room = chain.size() * clusterBytes;
  const std::uint32_t count =
      room <= position ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(length, room - position));
  if (count == 0) {
    UndoFatChanges(volume, undo);
    return DosOk;
  }

  result = WriteClusters(volume, chain, position, data, count);
  if (result == DosOk) result = WriteDirtyFat(volume);
  if (result != DosOk) {
    // The entry still describes the file as it was; clusters the FAT on the
    // medium may already show as taken are at worst lost, never shared. The
    // dirty marks stay, so the next FAT write puts the old values back.
    UndoFatChanges(volume, undo);
    return result;
  }

  if (first == 0) Store16(entry + EntryCluster, static_cast<std::uint16_t>(chain.front()));
  Store32(entry + EntrySize, std::max<std::uint32_t>(size, position + count));
  entry[EntryAttributes] |= AttrArchive;
  result = WriteRootEntry(volume, index);
  // The data and the FAT are out; when the entry is not, the entry's sector
  // stays marked and the close writes it again.
  if (result != DosOk) return result;
  written = count;
  return DosOk;
}

DosCode TruncateFile(FatVolume& volume, std::uint32_t index, std::uint8_t attributes,
                     std::uint16_t date, std::uint16_t time) {
  if (volume.device->writeProtected) return DosWriteProtected;
  std::uint8_t* entry = RootEntry(volume, index);
  std::vector<std::uint32_t> chain;
  const DosCode result = CollectFileChain(volume, index, chain);
  if (result != DosOk) return result;
  const std::vector<std::uint8_t> before(entry, entry + 32);
  entry[EntryAttributes] = attributes;
  Store16(entry + EntryTime, time);
  Store16(entry + EntryDate, date);
  Store16(entry + EntryCluster, 0);
  Store32(entry + EntrySize, 0);
  const DosCode written = WriteRootEntry(volume, index);
  if (written != DosOk) {
    std::copy(before.begin(), before.end(), entry);
    return written;
  }
  return FreeChain(volume, chain);
}

DosCode DeleteFile(FatVolume& volume, std::uint32_t index) {
  if (volume.device->writeProtected) return DosWriteProtected;
  std::uint8_t* entry = RootEntry(volume, index);
  std::vector<std::uint32_t> chain;
  const DosCode result = CollectFileChain(volume, index, chain);
  if (result != DosOk) return result;
  const std::uint8_t firstByte = entry[0];
  entry[0] = EntryDeleted;
  const DosCode written = WriteRootEntry(volume, index);
  if (written != DosOk) {
    entry[0] = firstByte;
    return written;
  }
  return FreeChain(volume, chain);
}
