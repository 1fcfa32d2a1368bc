#include "platform/disk/loop_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/base/retry_on_interrupt.h"

// Where the kernel's lists cannot be read (no /proc and no /sys in a
// sandbox, a backing file's name that no longer leads to it, and no right
// to open /dev/loopN), an image counts as held by no loop device: refusing
// every image on such a machine would make the program useless there, and
// the lock and the look for a changed disk still guard what they guard.

namespace {

// The whole of one of the kernel's small text files. False with error set
// when it cannot be opened or read.
bool ReadKernelFile(const std::string& path, std::string& text, int& error) {
  const int fd =
      RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) {
    error = errno;
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t count = RetryOnInterrupt([&] { return ::read(fd, buffer, sizeof buffer); });
    if (count < 0) {
      error = errno;
      ::close(fd);
      return false;
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return true;
}

// "loop" and a number: a loop device itself, not one of its partitions.
bool IsLoopName(const std::string& name) {
  return name.size() > 4 && name.compare(0, 4, "loop") == 0 &&
         name.find_first_not_of("0123456789", 4) == std::string::npos;
}

// The loop devices that show any bytes: /proc/partitions lists every block
// device with sectors in one read, where looking at each loop device in
// /sys/block would cost a lookup per device and open. A loop device without
// a backing file has no sectors, nor has one whose backing file is shorter
// than a sector or lies wholly before its offset: none of them shows, or
// can have cached, a byte of the image.
bool LoopsWithSectors(std::vector<std::string>& names) {
  std::string text;
  int error = 0;
  if (!ReadKernelFile("/proc/partitions", text, error)) return false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // "major minor #blocks name"; the heading and the empty line below it
    // have no numbers.
    char name[64] = {};
    if (std::sscanf(text.substr(start, end - start).c_str(), "%*u %*u %*u %63s", name) == 1 &&
        IsLoopName(name))
      names.push_back(name);
    start = end + 1;
  }
  return true;
}

// Every loop device there is, attached or not.
bool EveryLoop(std::vector<std::string>& names) {
  DIR* dir = ::opendir("/sys/block");
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir))
    if (IsLoopName(entry->d_name)) names.push_back(entry->d_name);
  ::closedir(dir);
  return true;
}

// The loop device's own answer: the device and inode of its backing file.
// It needs the right to open /dev/loopN (root, or the disk group), which
// the names in /sys/block do not, and it is asked only where they cannot
// tell: the last close of a device set to let go of its file then (mount
// -o loop sets that) detaches it, which an open and close in the moment
// between its attaching and its mount would do. False when the device has
// no backing file or cannot be asked.
bool StatusGives(const std::string& name, LoopBacking& backing) {
  const std::string device = "/dev/" + name;
  const int fd = RetryOnInterrupt(
      [&] { return ::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
  if (fd < 0) return false;
  struct stat opened {};
  struct loop_info64 info {};
  int error = 0;
  if (::fstat(fd, &opened) != 0)
    error = errno;
  else if (!S_ISBLK(opened.st_mode))
    error = ENOTBLK;
  else if (::ioctl(fd, LOOP_GET_STATUS64, &info) != 0)
    error = errno;
  ::close(fd);
  if (error != 0) return false;  // ENXIO: no backing file, the device is free
  backing.fileDevice = info.lo_device;
  backing.fileInode = info.lo_inode;
  return true;
}

// The backing file of the loop device. The kernel names it in sysfs as the
// attaching program reached it; the name leads to the file itself (renames
// are followed) unless the file was deleted under it, when the kernel
// appends " (deleted)" and the file may live on under another hard link. A
// name that leads to a file is taken for the answer: asking every other
// attached device (a dozen on a machine with snaps) on every open would cost
// an open of each. listedWithSectors: the device showed sectors, so a
// missing backing_file says that sysfs is missing, not that the device is
// free. False when it has none, or none that can be found.
bool BackingFileOf(const std::string& name, bool listedWithSectors, LoopBacking& backing) {
  backing.device = "/dev/" + name;
  std::string path;
  int error = 0;
  if (ReadKernelFile("/sys/block/" + name + "/loop/backing_file", path, error)) {
    if (!path.empty() && path.back() == '\n') path.pop_back();
    struct stat file {};
    if (!path.empty() && ::stat(path.c_str(), &file) == 0) {
      backing.fileDevice = static_cast<std::uint64_t>(file.st_dev);
      backing.fileInode = static_cast<std::uint64_t>(file.st_ino);
      return true;
    }
  } else if (error == ENOENT && !listedWithSectors) {
    return false;
  }
  return StatusGives(name, backing);
}

}  // namespace

std::vector<LoopBacking> AttachedLoopDevices() {
  std::vector<std::string> names;
  const bool withSectors = LoopsWithSectors(names);
  std::vector<LoopBacking> attached;
  if (!withSectors && !EveryLoop(names)) return attached;
  for (const std::string& name : names) {
    LoopBacking backing;
    if (BackingFileOf(name, withSectors, backing)) attached.push_back(std::move(backing));
  }
  return attached;
}

std::string LoopDeviceAmong(const std::vector<LoopBacking>& attached, const struct stat& image) {
  for (const LoopBacking& backing : attached)
    if (backing.fileDevice == static_cast<std::uint64_t>(image.st_dev) &&
        backing.fileInode == static_cast<std::uint64_t>(image.st_ino))
      return backing.device;
  return "";
}

std::string LoopDeviceHolding(const struct stat& image) {
  return LoopDeviceAmong(AttachedLoopDevices(), image);
}
