/*
 * Mounts a drive's volume directly, runs a survey or a cure of the fill file's clusters on it, and
 * turns the cluster counts into 512-byte units. Both public calls go through OnDriveAsItIs, which
 * pairs the mount with its detach and hands the work the volume and the fill file's directory
 * name. The unit functions only read the FileLeftovers that a survey filled in.
 */
#include "program/fill_leftovers.h"

#include "platform/disk/dos_names.h"
#include "platform/disk/drives.h"
#include "platform/pc/host.h"
#include "protect/fill_file.h"

namespace {

// The units of one cluster: counts of the survey become the map's units.
std::uint32_t Units(const FileLeftovers& found, std::uint32_t clusters) {
  // The product is taken in 64 bits so that it cannot overflow before the division; 100 clusters
  // of 1024 bytes give 200 units.
  return static_cast<std::uint32_t>(std::uint64_t{clusters} * found.clusterBytes / 512);
}

// Runs work on the drive's volume, mounted with FAT copies that may
// differ; with commit (the work writes), what it wrote is flushed before
// the outcome counts.
template <typename Work>
DosCode OnDriveAsItIs(std::uint8_t drive, bool commit, Work work) {
  const DiskWait wait;
  std::uint8_t fillDrive = 0;
  std::uint8_t name[DirNameBytes];
  const std::uint8_t letter = drive == 2 ? 'B' : 'A';
  ScreenText path;
  path.Append(letter);
  path.Append(':');
  path.Append('\\');
  // FillFileName counts its characters from 1, hence the bounds.
  for (int i = 1; i <= FillFileName.length; ++i) path.Append(FillFileName.At(i));
  DosCode result = ParseDosPath(path, false, fillDrive, name);
  if (result != DosOk) return result;
  TakeMediumFailure();
  FatVolume* volume = nullptr;
  result = AttachVolume(drive, volume, commit ? DriveUse::Writing : DriveUse::Reading, nullptr, true);
  if (result == DosOk) {
    result = work(*volume, name);
    if (commit) {
      const DosCode flushed = DeviceFlush(*volume->device);
      // The flush runs even after failed work, but the work's own error is the one returned.
      if (result == DosOk) result = flushed;
    }
  }
  // The flag is false only when a writing run failed, in its mount, its work or its flush.
  DetachVolume(drive, !commit || result == DosOk);
  TakeMediumFailure();  // the DOS services' next call starts afresh
  return result;
}

}  // namespace

DosCode SurveyFillLeftovers(std::uint8_t drive, FileLeftovers& found) {
  found = FileLeftovers{};
  return OnDriveAsItIs(drive, false, [&](FatVolume& volume, const std::uint8_t* name) {
    return SurveyLeftovers(volume, name, FillByte, found);
  });
}

DosCode ClearFillLeftovers(std::uint8_t drive, bool takeFile, FileLeftovers& found) {
  found = FileLeftovers{};
  return OnDriveAsItIs(drive, true, [&](FatVolume& volume, const std::uint8_t* name) {
    // The cure acts on a survey taken in the same mount, not on what the caller saw earlier.
    const DosCode surveyed = SurveyLeftovers(volume, name, FillByte, found);
    if (surveyed != DosOk) return surveyed;
    return ClearLeftovers(volume, found, takeFile);
  });
}

std::uint32_t TotalUnitsOf(const FileLeftovers& found) { return Units(found, found.clusterCount); }
std::uint32_t FreeUnitsOf(const FileLeftovers& found) { return Units(found, found.freeClusters); }
std::uint32_t FillUnitsOf(const FileLeftovers& found) {
  return Units(found, found.chainClusters + found.lostClusters);
}
std::uint32_t LostUnitsOf(const FileLeftovers& found) { return Units(found, found.lostClusters); }
std::uint32_t StrayUnitsOf(const FileLeftovers& found) { return Units(found, found.strayClusters); }
