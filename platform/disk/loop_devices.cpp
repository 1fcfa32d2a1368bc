#include "platform/disk/loop_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/retry_on_interrupt.h"

// Where the kernel's lists are absent (no /proc and no /sys in a sandbox),
// an image counts as held by no loop device: refusing every image on such a
// machine would make the program useless there, and the lock and the look
// for a changed disk still guard what they guard. Any other failure to read
// them (no descriptor left, no memory, no right to read them) tells nothing
// of a loop device that may hold the image: the caller that writes refuses
// the image with the reason.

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
// error: 0, or why the list could not be read (ENOENT: there is none).
bool LoopsWithSectors(std::vector<std::string>& names, std::vector<std::uint64_t>& bytes,
                      int& error) {
  std::string text;
  error = 0;
  if (!ReadKernelFile("/proc/partitions", text, error)) return false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // "major minor #blocks name"; the heading and the empty line below it
    // have no numbers.
    char name[64] = {};
    unsigned long long blocks = 0;
    if (std::sscanf(text.substr(start, end - start).c_str(), "%*u %*u %llu %63s", &blocks, name) ==
            2 &&
        IsLoopName(name)) {
      names.push_back(name);
      bytes.push_back(static_cast<std::uint64_t>(blocks) * 1024);
    }
    start = end + 1;
  }
  return true;
}

// Every loop device there is, attached or not.
bool EveryLoop(std::vector<std::string>& names, int& error) {
  DIR* dir = ::opendir("/sys/block");
  if (!dir) {
    error = errno;
    return false;
  }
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
// no backing file or cannot be asked; failure then holds the errno of a
// failure that says nothing of the device (no descriptor left), 0 for an
// answer or a device that may not be asked (no right to open it, no node
// in /dev).
bool StatusGives(const std::string& name, LoopBacking& backing, int& failure) {
  const std::string device = "/dev/" + name;
  failure = 0;
  const int fd = RetryOnInterrupt(
      [&] { return ::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
  if (fd < 0) {
    const int error = errno;
    if (error != EACCES && error != EPERM && error != ENOENT && error != ENXIO &&
        error != ENODEV)
      failure = error;
    return false;
  }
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
  // ENXIO: no backing file, the device is free; an answer all the same.
  backing.askedFree = error == ENXIO;
  if (error != 0) return false;
  backing.askedDevice = true;
  backing.fileDevice = info.lo_device;
  backing.fileInode = info.lo_inode;
  return true;
}

// The backing file of the loop device. The kernel names it in sysfs as the
// attaching program reached it; the name leads to the file itself (renames
// are followed) unless the file was deleted under it, when the kernel
// appends " (deleted)" and the file may live on under another hard link. A
// name that leads to a file is taken for the answer here: asking every
// attached device (a dozen on a machine with snaps) on every open would cost
// an open of each; LoopDeviceHolding asks those whose name leads to another
// file than the image and whose size could be the image's, for a mount over
// that name hides the real file. listedWithSectors: the device showed
// sectors, so a missing backing_file says that sysfs is missing, not that
// the device is free. False when it has none, or none that can be found;
// failure: as for StatusGives, or why sysfs could not be read.
bool BackingFileOf(const std::string& name, bool listedWithSectors, LoopBacking& backing,
                   int& failure) {
  backing.device = "/dev/" + name;
  failure = 0;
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
  if (StatusGives(name, backing, failure)) return true;
  // The name could not be read and the device may not be asked: nothing
  // tells what it holds. ENODEV is the kernel's answer for an attribute
  // removed while it was read: the device let go of its file in the
  // moment between the list and the look (loop devices come and go all
  // the time where other programs attach images), which is no failure.
  if (failure == 0 && error != 0 && error != ENOENT && error != ENODEV && !backing.askedFree)
    failure = error;
  return false;
}

std::string Failed(const char* what, int error) {
  const char* text = ::strerrordesc_np(error);
  return std::string(what) + ": " + (text ? text : "error " + std::to_string(error));
}

}  // namespace

std::vector<LoopBacking> AttachedLoopDevices(std::string* unreadable) {
  std::string unused;
  std::string& why = unreadable ? *unreadable : unused;
  why.clear();
  std::vector<std::string> names;
  std::vector<std::uint64_t> bytes;
  int error = 0;
  const bool withSectors = LoopsWithSectors(names, bytes, error);
  std::vector<LoopBacking> attached;
  if (!withSectors) {
    // Every loop device in /sys/block answers as well, one by one.
    const int partitionsError = error;
    if (!EveryLoop(names, error)) {
      if (partitionsError != ENOENT)
        why = Failed("/proc/partitions", partitionsError);
      else if (error != ENOENT)
        why = Failed("/sys/block", error);
      return attached;
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    LoopBacking backing;
    backing.bytes = withSectors ? bytes[i] : 0;
    int failure = 0;
    if (BackingFileOf(names[i], withSectors, backing, failure)) {
      attached.push_back(std::move(backing));
    } else if (failure != 0) {
      why = Failed(("/dev/" + names[i]).c_str(), failure);
      return {};
    }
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

std::string LoopDeviceHolding(const struct stat& image, std::string* unreadable) {
  std::string unused;
  std::string& why = unreadable ? *unreadable : unused;
  std::vector<LoopBacking> attached = AttachedLoopDevices(&why);
  if (!why.empty()) return "";
  const std::string found = LoopDeviceAmong(attached, image);
  if (!found.empty()) return found;
  // The name in sysfs led to another file than the image: a bind mount or
  // a rename over that name can hide the real backing file behind it. The
  // device's own answer settles it where the device could show the image's
  // bytes (a device larger than the image has another file behind it).
  const auto imageBytes = static_cast<std::uint64_t>(image.st_size);
  for (LoopBacking& backing : attached) {
    if (backing.askedDevice || backing.bytes == 0 || backing.bytes > imageBytes + 1024) continue;
    LoopBacking asked;
    int failure = 0;
    if (StatusGives(backing.device.substr(5), asked, failure)) {
      if (asked.fileDevice == static_cast<std::uint64_t>(image.st_dev) &&
          asked.fileInode == static_cast<std::uint64_t>(image.st_ino))
        return backing.device;
    } else if (failure != 0) {
      why = Failed(backing.device.c_str(), failure);
      return "";
    }
  }
  return "";
}

