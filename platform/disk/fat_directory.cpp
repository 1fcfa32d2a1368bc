#include "platform/disk/fat_directory.h"

#include <ctime>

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

}  // namespace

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
