/*
 * Looks up a block device's mount point by gathering the kernel's mount table as text and testing
 * it line by line. MountPointOf splits the device number into major and minor, and
 * MountPointInLine compares them with a line's third field. An empty string means no match, so the
 * first non-empty path ends the search.
 */
#include "platform/disk/kernel_mounts.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "platform/base/retry_on_interrupt.h"

namespace {

// mountinfo gives a blank, a tab, a newline and a backslash in a path as
// three octal digits after a backslash.
std::string Unescaped(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
    // The length test comes first, so the digit tests stay inside the field. "\040" is octal 40,
    // or 32, a blank.
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

}  // namespace

std::string MountPointInLine(const std::string& line, unsigned major, unsigned minor) {
  // "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS ..."
  std::istringstream fields(line);
  std::string id, parent, numbers, root, point;
  if (!(fields >> id >> parent >> numbers >> root >> point)) return "";
  unsigned lineMajor = 0, lineMinor = 0;
  char colon = 0;
  std::istringstream pair(numbers);
  if (!(pair >> lineMajor >> colon >> lineMinor) || colon != ':') return "";
  if (lineMajor != major || lineMinor != minor) return "";
  // Decoded only after the split: a blank decoded earlier would cut the path in two.
  return Unescaped(point);
}

std::string MountPointOf(dev_t device) {
  const int fd = RetryOnInterrupt(
      [] { return ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) return "";
  // A read can end in mid-line, so lines are split only once the text is joined.
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t count = RetryOnInterrupt([&] { return ::read(fd, buffer, sizeof buffer); });
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string point = MountPointInLine(line, ::major(device), ::minor(device));
    if (!point.empty()) return point;
  }
  return "";
}
