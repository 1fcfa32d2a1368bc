// Which loop device, if any, has an image file as its backing file. The
// kernel keeps the FAT and directory of a volume mounted from such a device
// in its own cache and writes them back when it likes: this program's
// writes to the file and the kernel's would overwrite each other.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

// The loop device ("/dev/loop0") whose backing file is the file that image
// describes (what stat or fstat gave for it: its device and inode, whatever
// name or link it was reached by), or "" when no loop device has it, or
// when the kernel's lists are absent. Where they are there but cannot be
// read (no descriptor left, say), "" too, and unreadable, when given, says
// why ("/proc/partitions: Too many open files"); it is "" otherwise.
std::string LoopDeviceHolding(const struct stat& image, std::string* unreadable = nullptr);

// A loop device with a backing file, and that file's device and inode.
struct LoopBacking {
  std::string device;  // "/dev/loop0"
  std::uint64_t fileDevice = 0;
  std::uint64_t fileInode = 0;
  // The device's size as /proc/partitions gives it (0 when unknown), and
  // whether the file came from the device's own answer rather than from
  // the name in sysfs.
  std::uint64_t bytes = 0;
  bool askedDevice = false;
  // The device was asked and answered that it has no backing file.
  bool askedFree = false;
};

// Every loop device that has a backing file, as the kernel's lists give them
// now (none when they cannot be read, and unreadable, when given, says why
// unless they are absent): a run over many images that only reads them
// looks once, and asks LoopDeviceAmong for each image.
std::vector<LoopBacking> AttachedLoopDevices(std::string* unreadable = nullptr);
// LoopDeviceHolding, from such a list.
std::string LoopDeviceAmong(const std::vector<LoopBacking>& attached, const struct stat& image);
