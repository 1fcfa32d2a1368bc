// Mounts the input as a floppy image in memory, FAT copies that differ
// allowed, surveys what an interrupted run may have left of the fill file
// and cures it, as --status and --remove do. Whatever the bytes: no crash,
// no hang, no write outside the image. And what the cure promises must
// hold: the survey writes nothing and finds the same twice; a refused
// cure writes nothing; a cure that succeeds changes nothing but the fill
// file entry's first byte and the FAT entries of the clusters it named as
// the fill's (each now free), and leaves every FAT copy alike.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/disk/dos_names.h"
#include "platform/disk/drives.h"
#include "platform/disk/fat_leftovers.h"
#include "platform/dos/dos_services.h"
#include "tests/support/test_media.h"

namespace {

constexpr ScreenText FillFilePath = Cp437("A:\\\u00a0Zelbor!.$$$");

bool SameSurvey(const FileLeftovers& a, const FileLeftovers& b) {
  return a.found == b.found && a.index == b.index && a.shape == b.shape &&
         a.chainClusters == b.chainClusters && a.lostClusters == b.lostClusters &&
         a.strayClusters == b.strayClusters && a.differingClusters == b.differingClusters &&
         a.differInChain == b.differInChain && a.differElsewhere == b.differElsewhere &&
         a.chain == b.chain && a.lost == b.lost;
}

std::vector<std::uint32_t> FatValues(const FatVolume& volume) {
  std::vector<std::uint32_t> values(LastCluster(volume) + 1);
  for (std::uint32_t cluster = 0; cluster < values.size(); ++cluster)
    values[cluster] = FatEntry(volume, cluster);
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetDosServices();
  const std::vector<std::uint8_t> original(data, data + size);
  auto image = std::make_shared<std::vector<std::uint8_t>>(original);
  AssignMemoryDrive(1, image);
  std::uint8_t drive = 0;
  std::uint8_t name[DirNameBytes];
  if (ParseDosPath(FillFilePath, false, drive, name) != DosOk) std::abort();

  FatVolume* volume = nullptr;
  if (AttachVolume(1, volume, DriveUse::Writing, nullptr, true) != DosOk) {
    DetachVolume(1);
    if (*image != original) std::abort();
    ResetDosServices();
    return 0;
  }
  FileLeftovers found, again;
  const DosCode surveyed = SurveyLeftovers(*volume, name, 0xF6, found);
  if (surveyed == DosOk) {
    if (SurveyLeftovers(*volume, name, 0xF6, again) != DosOk || !SameSurvey(found, again))
      std::abort();
    if (*image != original) std::abort();
    const FatGeometry g = volume->geometry;
    const std::vector<std::uint32_t> before = FatValues(*volume);
    const std::size_t entryAt =
        static_cast<std::size_t>(g.firstRootSector) * g.bytesPerSector + found.index * 32;
    const DosCode cured = ClearLeftovers(*volume, found, true);
    DeviceFlush(*volume->device);
    if (image->size() != size) std::abort();
    if (cured != DosOk) {
      if (*image != original) std::abort();
    } else {
      std::vector<bool> freed(before.size(), false);
      for (std::uint32_t cluster : found.chain) freed[cluster] = true;
      for (std::uint32_t cluster : found.lost) freed[cluster] = true;
      const std::vector<std::uint32_t> after = FatValues(*volume);
      for (std::uint32_t cluster = 0; cluster < before.size(); ++cluster)
        if (after[cluster] != (freed[cluster] ? 0 : before[cluster])) std::abort();
      // The medium holds what memory does: every copy as the first.
      const std::size_t fat = static_cast<std::size_t>(g.reservedSectors) * g.bytesPerSector;
      const std::size_t fatBytes = volume->fat.size();
      for (std::uint32_t copy = 0; copy < g.fatCount; ++copy)
        if (!std::equal(volume->fat.begin(), volume->fat.end(),
                        image->begin() + static_cast<std::ptrdiff_t>(fat + copy * fatBytes)))
          std::abort();
      // Outside the FATs, only the entry's first byte.
      for (std::size_t at = 0; at < size; ++at) {
        if (at >= fat && at < fat + g.fatCount * fatBytes) continue;
        if (found.found && at == entryAt) {
          if ((*image)[at] != 0xE5) std::abort();
          continue;
        }
        if ((*image)[at] != original[at]) std::abort();
      }
    }
  }
  DetachVolume(1);
  ResetDosServices();
  return 0;
}
