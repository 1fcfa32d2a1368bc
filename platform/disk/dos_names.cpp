#include "platform/disk/dos_names.h"

#include <cstring>

namespace {

// Bytes DOS refuses in a file name (besides control codes); "." only
// parts base from extension and the wildcards are handled apart.
bool IllegalNameByte(std::uint8_t c) {
  return c < 0x20 || std::strchr("\"+,/:;<=>[\\]|.", c) != nullptr;
}

// Fills one part (base or extension) of the directory name.
DosCode FormPart(const std::uint8_t* text, int length, bool allowWildcards,
                 std::uint8_t* part, int partLength) {
  int out = 0;
  for (int i = 0; i < length; ++i) {
    std::uint8_t c = text[i];
    if (c == '*') {
      if (!allowWildcards) return DosPathNotFound;
      while (out < partLength) part[out++] = '?';
      return DosOk;  // whatever follows the star cannot add anything
    }
    if (c == '?') {
      if (!allowWildcards) return DosPathNotFound;
    } else if (IllegalNameByte(c)) {
      return DosPathNotFound;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    if (out < partLength) part[out++] = c;  // DOS cuts an overlong part
  }
  return DosOk;
}

}  // namespace

DosCode ParseDosPath(const ScreenText& path, bool allowWildcards, std::uint8_t& drive,
                     std::uint8_t name[DirNameBytes]) {
  std::memset(name, ' ', DirNameBytes);
  drive = 0;
  if (path.length < 2 || path.At(2) != ':') return DosPathNotFound;
  const std::uint8_t letter = path.At(1);
  if (letter == 'A' || letter == 'a') {
    drive = 1;
  } else if (letter == 'B' || letter == 'b') {
    drive = 2;
  } else {
    return DosInvalidDrive;
  }
  int start = 3;  // 1-based position of the name
  if (start <= path.length && (path.At(start) == '\\' || path.At(start) == '/')) ++start;

  const std::uint8_t* text = path.chars.data() + (start - 1);
  const int length = path.length - (start - 1);
  if (length <= 0) return DosPathNotFound;
  int dot = -1;
  for (int i = 0; i < length; ++i) {
    if (text[i] == '\\' || text[i] == '/') return DosPathNotFound;  // subdirectories: none here
    if (text[i] == '.') {
      if (dot >= 0) return DosPathNotFound;
      dot = i;
    }
  }
  const int baseLength = dot >= 0 ? dot : length;
  if (baseLength == 0) return DosPathNotFound;  // "", ".", ".." and ".EXT"
  DosCode result = FormPart(text, baseLength, allowWildcards, name, 8);
  if (result != DosOk) return result;
  if (dot >= 0) {
    result = FormPart(text + dot + 1, length - dot - 1, allowWildcards, name + 8, 3);
    if (result != DosOk) return result;
  }
  // The first byte E5h marks a deleted entry, so DOS keeps such a name as 05h.
  if (name[0] == 0xE5) name[0] = 0x05;
  return DosOk;
}

bool DirNameMatches(const std::uint8_t* dirName, const std::uint8_t pattern[DirNameBytes]) {
  for (int i = 0; i < DirNameBytes; ++i)
    if (pattern[i] != '?' && pattern[i] != dirName[i]) return false;
  return true;
}

void FormatDirName(const std::uint8_t* dirName, char out[13]) {
  int length = 0;
  int baseEnd = 8;
  while (baseEnd > 0 && dirName[baseEnd - 1] == ' ') --baseEnd;
  for (int i = 0; i < baseEnd; ++i)
    out[length++] = static_cast<char>(i == 0 && dirName[0] == 0x05 ? 0xE5 : dirName[i]);
  int extEnd = 11;
  while (extEnd > 8 && dirName[extEnd - 1] == ' ') --extEnd;
  if (extEnd > 8) {
    out[length++] = '.';
    for (int i = 8; i < extEnd; ++i) out[length++] = static_cast<char>(dirName[i]);
  }
  out[length] = '\0';
}
