// Mounts the input as a floppy image in memory and runs on it what the
// system runs on a disk: the probe, the fill and the removal. Whatever the
// bytes, the services must answer with a code: no crash, no hang, no write
// outside the image. And what the tool promises must hold: a disk it will
// not mount is left as it was to the byte; on one it mounts, the clusters
// of every other entry keep their FAT entries and their bytes, FAT copies
// that agreed still agree, no cluster that was in one chain ends up in
// two, and no live root entry but the fill file's changes, whether it
// stands before or after an end marker.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/dos_codes.h"
#include "platform/disk/boot_parameters.h"
#include "platform/disk/drives.h"
#include "platform/disk/little_endian.h"
#include "platform/dos/dos_services.h"
#include "tests/support/test_media.h"

namespace {

constexpr ScreenText FillFilePath = Cp437("A:\\\u00a0Zelbor!.$$$");
constexpr char FillFileDirName[] = "\xFFZELBOR!$$$";

void Probe() {
  DirEntry entry;
  FindEntry(FillFilePath, 7, entry);
  FindEntry(Cp437("A:\\*.*"), 0x16, entry);
  DriveCapacity(1);
  DriveFreeSpace(1);
  RecordFile file;
  NameFile(file, FillFilePath);
  OpenRecordFile(file, 512);
  if (file.open) CloseRecordFile(file);
  TakeFileStatus();
}

// Returns whether the fill ran to its end without an error.
bool Fill() {
  static const std::vector<std::uint8_t> buffer(51200, 0xF6);
  RecordFile file;
  NameFile(file, FillFilePath);
  CreateRecordFile(file, 512);
  if (TakeFileStatus() != 0) return false;
  bool complete = false;
  // A 32 MB volume takes at most 1024 chunks of 64 records.
  for (int chunk = 0; chunk < 1100; ++chunk) {
    std::uint16_t written = 0;
    WriteRecords(file, buffer.data(), 64, written);
    if (TakeFileStatus() != 0) break;
    if (written == 0) {
      complete = true;
      break;
    }
  }
  CloseRecordFile(file);
  if (TakeFileStatus() != 0) complete = false;
  ChangeAttributes(file, 7);
  return complete;
}

// The volume's allocation as a reader of the raw bytes sees it, apart from
// the driver: who holds which cluster.
struct Allocation {
  bool readable = false;
  FatGeometry geometry;
  bool copiesAgree = false;
  // Per root entry other than the fill file: its allocated clusters.
  std::vector<std::vector<std::uint32_t>> others;
  // Every cluster held by some chain of the root, and whether one is held twice.
  bool shared = false;
};

std::uint32_t FatValue(const std::vector<std::uint8_t>& image, const FatGeometry& g,
                       std::uint32_t cluster) {
  const std::size_t fat = static_cast<std::size_t>(g.reservedSectors) * g.bytesPerSector;
  if (g.fatBits == 16) return Load16(image.data() + fat + cluster * 2);
  const std::uint32_t pair = Load16(image.data() + fat + cluster + cluster / 2);
  return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

// The clusters of the chain from first that the FAT gives as taken; the
// walk stops at an end mark, at a free, reserved or out-of-range value and
// at a cluster seen before.
std::vector<std::uint32_t> TakenChain(const std::vector<std::uint8_t>& image,
                                      const FatGeometry& g, std::uint32_t first) {
  std::vector<std::uint32_t> chain;
  std::vector<bool> seen(g.clusterCount + 2, false);
  const std::uint32_t last = g.clusterCount + 1;
  for (std::uint32_t cluster = first; cluster >= 2 && cluster <= last && !seen[cluster];) {
    const std::uint32_t value = FatValue(image, g, cluster);
    if (value == 0) break;  // a link into a free cluster: it is nobody's
    seen[cluster] = true;
    chain.push_back(cluster);
    cluster = value;
  }
  return chain;
}

// The root slots a DOS reader of the image sees: those before its first
// never-used one.
std::uint32_t DosSlots(const std::vector<std::uint8_t>& image, const FatGeometry& g) {
  const std::size_t root = static_cast<std::size_t>(g.firstRootSector) * g.bytesPerSector;
  std::uint32_t index = 0;
  while (index < g.rootEntries && image[root + index * 32] != 0x00) ++index;
  return index;
}

// The allocation of the first slots of the root (up to a never-used one):
// before the run those that DOS sees, after it the same ones and the slot
// the fill file's entry may have taken, so that both count the same
// entries. What stands behind them, the entry promise below keeps.
Allocation ReadAllocation(const std::vector<std::uint8_t>& image, bool afterTheRun,
                          const std::vector<std::uint8_t>& original) {
  Allocation allocation;
  if (image.size() < 512 ||
      ReadBootParameters(image.data(), image.size(), allocation.geometry) != DosOk)
    return allocation;
  const FatGeometry& g = allocation.geometry;
  allocation.readable = true;
  const std::size_t fatBytes = static_cast<std::size_t>(g.sectorsPerFat) * g.bytesPerSector;
  const std::size_t fat = static_cast<std::size_t>(g.reservedSectors) * g.bytesPerSector;
  allocation.copiesAgree = true;
  for (std::uint32_t copy = 1; copy < g.fatCount; ++copy)
    if (!std::equal(image.begin() + static_cast<std::ptrdiff_t>(fat),
                    image.begin() + static_cast<std::ptrdiff_t>(fat + fatBytes),
                    image.begin() + static_cast<std::ptrdiff_t>(fat + copy * fatBytes)))
      allocation.copiesAgree = false;
  std::vector<int> holders(g.clusterCount + 2, 0);
  const std::size_t root = static_cast<std::size_t>(g.firstRootSector) * g.bytesPerSector;
  const std::uint32_t slots =
      std::min<std::uint32_t>(DosSlots(original, g) + (afterTheRun ? 1 : 0), g.rootEntries);
  for (std::uint32_t index = 0; index < slots; ++index) {
    const std::uint8_t* entry = image.data() + root + index * 32;
    if (entry[0] == 0x00) break;
    if (entry[0] == 0xE5 || (entry[11] & 0x0F) == 0x0F || (entry[11] & 0x08)) continue;
    const std::vector<std::uint32_t> chain = TakenChain(image, g, Load16(entry + 26));
    for (std::uint32_t cluster : chain)
      if (++holders[cluster] == 2) allocation.shared = true;
    if (std::memcmp(entry, FillFileDirName, 11) != 0) allocation.others.push_back(chain);
  }
  return allocation;
}

std::vector<std::uint8_t> ClusterBytes(const std::vector<std::uint8_t>& image,
                                       const FatGeometry& g, std::uint32_t cluster) {
  const std::size_t at =
      (static_cast<std::size_t>(g.firstDataSector) +
       static_cast<std::size_t>(cluster - 2) * g.sectorsPerCluster) * g.bytesPerSector;
  return std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(at),
                                   image.begin() + static_cast<std::ptrdiff_t>(at + g.clusterBytes));
}

// As the system removes it: only a file of the name is the fill file, so
// a directory of its name keeps its attributes.
void Remove() {
  DirEntry entry;
  FindEntry(FillFilePath, 7, entry);
  if (DosStatus == DosNoMoreFiles) return;
  RecordFile file;
  NameFile(file, FillFilePath);
  ChangeAttributes(file, 0);
  EraseRecordFile(file);
  TakeFileStatus();
}

// Whether the 32 bytes of a root entry are one that is in use: neither
// never used nor deleted. Long-name parts and labels are in use too.
bool LiveEntry(const std::uint8_t* entry) { return entry[0] != 0x00 && entry[0] != 0xE5; }

// A file of the fill file's name: the only entry the tool may change.
bool FillFileEntry(const std::uint8_t* entry) {
  return std::memcmp(entry, FillFileDirName, 11) == 0 && (entry[11] & 0x18) == 0;
}

// Every live root entry but a fill file holds its 32 bytes as before,
// all the way through the root (an end marker does not end it for other
// systems and for fsck.fat).
bool OtherEntriesKept(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                      const FatGeometry& g) {
  const std::size_t root = static_cast<std::size_t>(g.firstRootSector) * g.bytesPerSector;
  for (std::uint32_t index = 0; index < g.rootEntries; ++index) {
    const std::uint8_t* old = before.data() + root + index * 32;
    if (!LiveEntry(old) || FillFileEntry(old)) continue;
    if (std::memcmp(old, after.data() + root + index * 32, 32) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetDosServices();
  const std::vector<std::uint8_t> original(data, data + size);
  auto image = std::make_shared<std::vector<std::uint8_t>>(original);
  AssignMemoryDrive(1, image);
  const bool mounts = DriveCapacity(1) != -1;
  const Allocation before = ReadAllocation(original, false, original);
  Probe();
  const bool filled = Fill();
  // A fill that ran to its end has taken every free unit.
  if (filled && DriveFreeSpace(1) != 0) std::abort();
  Probe();
  Remove();
  CloseAllDosFiles();
  if (image->size() != size) std::abort();
  // A disk the driver does not take is not written to.
  if (!mounts && *image != original) std::abort();
  if (mounts && before.readable) {
    const FatGeometry& g = before.geometry;
    const Allocation after = ReadAllocation(*image, true, original);
    if (!after.readable) std::abort();
    if (before.copiesAgree && !after.copiesAgree) std::abort();
    if (!before.shared && after.shared) std::abort();
    if (!OtherEntriesKept(original, *image, g)) std::abort();
    for (const std::vector<std::uint32_t>& chain : before.others)
      for (std::uint32_t cluster : chain) {
        if (FatValue(*image, g, cluster) != FatValue(original, g, cluster)) std::abort();
        if (ClusterBytes(*image, g, cluster) != ClusterBytes(original, g, cluster)) std::abort();
      }
  }
  ResetDosServices();
  return 0;
}
