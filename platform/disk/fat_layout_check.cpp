#include "platform/disk/fat_layout_check.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::size_t EntryBytes = 32;

// Whether a 32-byte entry could stand in a directory: the end mark, a
// deleted entry, a long name's piece, or a short name of characters DOS
// allows with attributes DOS knows.
bool LooksLikeEntry(const std::uint8_t* entry) {
  if (entry[0] == 0x00 || entry[0] == 0xE5) return true;
  const std::uint8_t attributes = entry[11];
  if (attributes == 0x0F) return true;  // a piece of a long name
  if ((attributes & 0xC0) != 0) return false;
  for (std::size_t i = 0; i < 11; ++i) {
    const std::uint8_t c = entry[i];
    // 05h stands for a name that begins with E5h.
    if (c < 0x20 && !(i == 0 && c == 0x05)) return false;
    if (c == '"' || c == '*' || c == '+' || c == ',' || c == '/' || c == ':' || c == ';' ||
        c == '<' || c == '=' || c == '>' || c == '?' || c == '[' || c == '\\' || c == ']' ||
        c == '|' || c == 0x7F)
      return false;
  }
  return entry[0] != ' ';
}

// Whether bytes are directory entries all through, at least one in use.
bool LooksLikeDirectorySector(const std::uint8_t* bytes, std::size_t length, bool needInUse) {
  bool inUse = false;
  bool ended = false;
  for (std::size_t at = 0; at + EntryBytes <= length; at += EntryBytes) {
    const std::uint8_t* entry = bytes + at;
    if (ended) {
      // Past the end mark formatters and DOS leave zeros.
      if (std::any_of(entry, entry + EntryBytes, [](std::uint8_t b) { return b != 0; }))
        return false;
      continue;
    }
    if (!LooksLikeEntry(entry)) return false;
    if (entry[0] == 0x00) {
      ended = true;
    } else if (entry[0] != 0xE5) {
      inUse = true;
    }
  }
  return inUse || !needInUse;
}

}  // namespace

DosCode CheckFatLayout(const FatVolume& volume, RefusalNote& refusal) {
  const FatGeometry& g = volume.geometry;
  // Two or more copies: one wrong size moves the second, which the mount's
  // comparison of the copies finds.
  if (g.fatCount != 1) return DosOk;
  const std::uint64_t entryBytes =
      ((static_cast<std::uint64_t>(g.clusterCount) + 2) * static_cast<std::uint64_t>(g.fatBits) + 7) /
      8;
  const std::vector<std::uint8_t>& fat = volume.fat;
  if (entryBytes >= fat.size()) return DosOk;
  const bool tailZero = std::all_of(fat.begin() + static_cast<std::ptrdiff_t>(entryBytes), fat.end(),
                                    [](std::uint8_t b) { return b == 0; });
  if (tailZero) return DosOk;
  const std::size_t sector = g.bytesPerSector;
  const std::uint8_t* lastFatSector = fat.data() + fat.size() - sector;
  // The FAT one sector shorter still holds every entry, and its last
  // sector is the root's first: the size field is one too large.
  const bool oneTooLarge = fat.size() - sector >= entryBytes &&
                           LooksLikeDirectorySector(lastFatSector, sector, true);
  const bool rootLooksRight =
      LooksLikeDirectorySector(volume.root.data(), std::min<std::size_t>(volume.root.size(), sector),
                               false);
  // Bytes past the last entry alone may be what an old tool left there;
  // with a root that looks right and no directory in the FAT, the volume
  // is taken as it is.
  if (!oneTooLarge && rootLooksRight) return DosOk;
  refusal = RefusalNote{};
  if (oneTooLarge) {
    refusal.kind = MediumRefusal::DamagedBootSector;
    refusal.detail = "the FAT size (bytes 22 and 23) is " + std::to_string(g.sectorsPerFat) +
                     " sectors, one more than the FAT: its last sector holds the root "
                     "directory's first entries, so the root and the data would be looked for a "
                     "sector late; " +
                     std::to_string(g.sectorsPerFat - 1) + " there mends it";
  } else {
    refusal.kind = MediumRefusal::DamagedFat;
    refusal.detail = "the FAT holds bytes past the entry of its last cluster and the root "
                     "directory where the boot sector puts it holds no directory entries: the "
                     "boot sector's layout is wrong or the FAT is overwritten";
  }
  return DosUnknownMedium;
}

namespace {

std::string Hex(std::uint32_t value, int digits) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += Digits[(value >> shift) & 0xF];
  return text + "h";
}

}  // namespace

std::string DamagedFatDetail(const FatVolume& volume) {
  const FatGeometry& g = volume.geometry;
  const int digits = g.fatBits / 4;
  const std::uint32_t highBits = g.fatBits == 12 ? 0xF00u : 0xFF00u;
  const std::uint32_t mediaEntry = FatEntry(volume, 0);
  const std::uint64_t fatOffset = static_cast<std::uint64_t>(g.reservedSectors) * g.bytesPerSector;
  // The first byte of each copy.
  std::string copies = std::to_string(fatOffset);
  for (std::uint32_t copy = 1; copy < g.fatCount; ++copy)
    copies += (copy + 1 == g.fatCount ? " and in byte " : ", in byte ") +
              std::to_string(fatOffset + static_cast<std::uint64_t>(copy) * g.sectorsPerFat *
                                             g.bytesPerSector);
  const std::string place = " (reserved sectors " + std::to_string(g.reservedSectors) +
                            ": at byte " + std::to_string(fatOffset) + ")";
  if ((mediaEntry & 0xFF) != g.media && !(g.media == 0xF0 && ((mediaEntry & 0xFF) == 0xF9 ||
                                                              (mediaEntry & 0xFF) == 0xF7)))
    return "its first entry is " + Hex(mediaEntry, digits) + ", where the boot sector's media byte " +
           Hex(g.media, 2) + " makes it " + Hex(highBits | g.media, digits) +
           ": its first byte is overwritten, or the boot sector puts it where it is not" + place +
           "; where the FAT is in its place, " + Hex(g.media, 2) + " in byte " + copies +
           " of the image mends it (fsck.fat does not)";
  if ((mediaEntry & highBits) != highBits || !IsEndOfChain(volume, FatEntry(volume, 1) |
                                                                       (g.fatBits == 16 ? 0xC000u : 0)))
    return "its first two entries are " + Hex(mediaEntry, digits) + " and " +
           Hex(FatEntry(volume, 1), digits) +
           ", not the media entry and end-of-chain mark that every formatter writes there: its "
           "first bytes are overwritten, or the boot sector puts it where it is not" +
           place + "; fsck.fat does not mend this";
  if (std::equal(volume.root.begin(), volume.root.begin() + g.bytesPerSector, volume.fat.begin()))
    return "the root directory begins with a copy of the FAT: the boot sector counts fewer FATs "
           "(" + std::to_string(g.fatCount) + ") or a smaller FAT (" +
           std::to_string(g.sectorsPerFat) + " sectors) than the disk has";
  return "its copies differ";
}
