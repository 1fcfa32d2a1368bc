#include "platform/floppy_drives/floppy_drive_finder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// USB mass storage (class 08) and its subclasses: UFI, the floppy drives'
// command set, and SCSI-transparent, which sticks and card readers speak.
constexpr const char* MassStorageClass = "08";
constexpr const char* UfiSubclass = "04";

// One attribute of sysfs, as the kernel gives it: a short text ending in a
// line end, which is dropped. Empty when the file is not there.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "";
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
  return text;
}

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// Whether path lies inside folder (both canonical).
bool Inside(const fs::path& path, const fs::path& folder) {
  const auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// "fd0" -> 0; -1 for any other name.
int ControllerDriveNumber(const std::string& name) {
  if (name.size() < 3 || name.size() > 4 || name.compare(0, 2, "fd") != 0) return -1;
  int number = 0;
  for (std::size_t i = 2; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

// The words of a bus path and its numbers compared as numbers: "1-2" before
// "1-10", "1-2" before "1-2.1".
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = a[i] >= '0' && a[i] <= '9';
    const bool digitB = b[j] >= '0' && b[j] <= '9';
    if (digitA && digitB) {
      std::size_t endA = i, endB = j;
      while (endA < a.size() && a[endA] >= '0' && a[endA] <= '9') ++endA;
      while (endB < b.size() && b[endB] >= '0' && b[endB] <= '9') ++endB;
      const std::string numberA = a.substr(i, endA - i), numberB = b.substr(j, endB - j);
      const std::string strippedA =
          numberA.substr(std::min(numberA.find_first_not_of('0'), numberA.size()));
      const std::string strippedB =
          numberB.substr(std::min(numberB.find_first_not_of('0'), numberB.size()));
      if (strippedA.size() != strippedB.size()) return strippedA.size() < strippedB.size();
      if (strippedA != strippedB) return strippedA < strippedB;
      i = endA;
      j = endB;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

// What is found of one block device, with the keys that order it.
struct Candidate {
  FloppyDrive drive;
  int controllerNumber = -1;
  std::string interfaceName;  // "1-2:1.0"
  std::string scsiAddress;    // "6:0:0:0"
};

bool ComesFirst(const Candidate& a, const Candidate& b) {
  if (a.drive.kind != b.drive.kind) return a.drive.kind == FloppyDriveKind::ControllerDrive;
  if (a.drive.kind == FloppyDriveKind::ControllerDrive)
    return a.controllerNumber < b.controllerNumber;
  if (a.drive.busPath != b.drive.busPath) return NaturalLess(a.drive.busPath, b.drive.busPath);
  if (a.interfaceName != b.interfaceName) return NaturalLess(a.interfaceName, b.interfaceName);
  if (a.scsiAddress != b.scsiAddress) return NaturalLess(a.scsiAddress, b.scsiAddress);
  return NaturalLess(a.drive.name, b.drive.name);
}

// The drive of the floppy controller: fdN in the block folder of the floppy
// driver's platform device (devices/platform/floppy.0/block/fd0).
bool IsControllerDrive(const std::string& name, const fs::path& blockFolder) {
  if (ControllerDriveNumber(name) < 0) return false;
  const fs::path device = blockFolder.parent_path().parent_path();
  if (blockFolder.parent_path().filename() != "block") return false;
  std::error_code error;
  const fs::path driver = fs::read_symlink(device / "driver", error);
  if (!error && driver.filename() == "floppy") return true;
  return device.filename().string().rfind("floppy.", 0) == 0;
}

// The medium of a drive from its size in 512-byte sectors, which the SCSI
// disk driver sets to 0 while no medium is in.
void MediumFromSize(const fs::path& blockFolder, FloppyDrive& drive) {
  const std::string size = ReadAttribute(blockFolder / "size");
  char* end = nullptr;
  errno = 0;
  const unsigned long long sectors = std::strtoull(size.c_str(), &end, 10);
  if (size.empty() || end == size.c_str() || *end != '\0' || errno != 0 ||
      sectors > UINT64_MAX / 512) {
    drive.medium = FloppyMedium::Unknown;
    return;
  }
  drive.medium = sectors == 0 ? FloppyMedium::Absent : FloppyMedium::Present;
  drive.mediumBytes = sectors * 512;
}

// A USB floppy drive: the SCSI disk (block folder inside the SCSI device's
// folder) of a mass-storage interface of the UFI subclass. The interface
// is the nearest folder above the SCSI device that has bInterfaceClass;
// the USB device, with its ids and strings, is the folder above it.
bool FindUsbDrive(const fs::path& blockFolder, const fs::path& devices, Candidate& found) {
  if (blockFolder.parent_path().filename() != "block") return false;
  const fs::path scsiDevice = blockFolder.parent_path().parent_path();
  fs::path interface;
  for (fs::path up = scsiDevice; Inside(up, devices) && up != devices; up = up.parent_path()) {
    if (Exists(up / "bInterfaceClass")) {
      interface = up;
      break;
    }
  }
  if (interface.empty()) return false;
  if (ReadAttribute(interface / "bInterfaceClass") != MassStorageClass ||
      ReadAttribute(interface / "bInterfaceSubClass") != UfiSubclass)
    return false;
  const fs::path usbDevice = interface.parent_path();
  if (!Inside(usbDevice, devices) || !Exists(usbDevice / "idVendor")) return false;

  FloppyDrive& drive = found.drive;
  drive.kind = FloppyDriveKind::UsbDrive;
  drive.vendor = CleanDeviceText(ReadAttribute(usbDevice / "manufacturer"));
  drive.product = CleanDeviceText(ReadAttribute(usbDevice / "product"));
  if (drive.vendor.empty()) drive.vendor = CleanDeviceText(ReadAttribute(scsiDevice / "vendor"));
  if (drive.product.empty()) drive.product = CleanDeviceText(ReadAttribute(scsiDevice / "model"));
  const std::string idVendor = CleanDeviceText(ReadAttribute(usbDevice / "idVendor"));
  const std::string idProduct = CleanDeviceText(ReadAttribute(usbDevice / "idProduct"));
  drive.usbId = idVendor + (idProduct.empty() ? "" : ":" + idProduct);
  drive.busPath = CleanDeviceText(usbDevice.filename().string());
  found.interfaceName = interface.filename().string();
  found.scsiAddress = scsiDevice.filename().string();
  MediumFromSize(blockFolder, drive);
  return true;
}

// The device node's name: DEVNAME of the uevent, where the kernel puts the
// node under /dev; the block folder's name otherwise.
std::string NodeName(const fs::path& blockFolder, const std::string& name) {
  const std::string uevent = ReadAttribute(blockFolder / "uevent");
  std::size_t at = 0;
  while (at < uevent.size()) {
    std::size_t end = uevent.find('\n', at);
    if (end == std::string::npos) end = uevent.size();
    const std::string line = uevent.substr(at, end - at);
    if (line.rfind("DEVNAME=", 0) == 0) {
      const std::string node = line.substr(8);
      // Only a plain name or path below /dev, never a way out of it.
      if (!node.empty() && node.find("..") == std::string::npos && node.front() != '/' &&
          CleanDeviceText(node) == node)
        return node;
    }
    at = end + 1;
  }
  return name;
}

}  // namespace

FloppyDriveFinder::FloppyDriveFinder(std::string sysfsRoot) : root_(std::move(sysfsRoot)) {}

std::string FloppyDriveFinder::RootFromEnvironment() {
  const char* tree = std::getenv("ZELBOR_SYSFS");
  return tree != nullptr && *tree != '\0' ? tree : "/sys";
}

const std::vector<FloppyDrive>& FloppyDriveFinder::Find() {
  drives_.clear();
  problem_.clear();
  std::error_code error;
  const fs::path root = fs::canonical(root_, error);
  if (error) {
    problem_ = root_ + ": " + error.message();
    return drives_;
  }
  const fs::path devices = root / "devices";
  // class/block links every block device, as block/ does for whole disks;
  // an older tree may have only the second.
  fs::path links = root / "class" / "block";
  if (!fs::is_directory(links, error)) links = root / "block";
  fs::directory_iterator entries(links, error);
  if (error) {
    problem_ = (links).string() + ": " + error.message();
    return drives_;
  }
  std::vector<Candidate> found;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    std::error_code resolved;
    const fs::path blockFolder = fs::canonical(entry.path(), resolved);
    if (resolved || !Inside(blockFolder, devices) || Exists(blockFolder / "partition")) continue;
    Candidate candidate;
    candidate.drive.name = name;
    if (IsControllerDrive(name, blockFolder)) {
      candidate.drive.kind = FloppyDriveKind::ControllerDrive;
      candidate.controllerNumber = ControllerDriveNumber(name);
      candidate.drive.medium = FloppyMedium::Unknown;
    } else if (!FindUsbDrive(blockFolder, devices, candidate)) {
      continue;
    }
    const std::string node = NodeName(blockFolder, name);
    if (CleanDeviceText(node) != node) continue;
    candidate.drive.device = "/dev/" + node;
    found.push_back(std::move(candidate));
  }
  std::sort(found.begin(), found.end(), ComesFirst);
  for (Candidate& candidate : found) drives_.push_back(std::move(candidate.drive));
  return drives_;
}

std::string CleanDeviceText(const std::string& raw) {
  std::string out;
  std::size_t characters = 0;
  bool blankPending = false;
  std::size_t i = 0;
  const auto take = [&](const std::string& piece) {
    if (blankPending && !out.empty()) {
      out += ' ';
      ++characters;
    }
    blankPending = false;
    out += piece;
    ++characters;
  };
  while (i < raw.size() && characters < 64) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (byte == ' ' || byte == '\t') {
      blankPending = true;
      ++i;
      continue;
    }
    if (byte < 0x80) {
      take(byte < 0x20 || byte == 0x7f ? "?" : std::string(1, static_cast<char>(byte)));
      ++i;
      continue;
    }
    // One UTF-8 sequence, shortest form, no surrogates.
    std::size_t length = byte >= 0xf0 && byte <= 0xf4  ? 4
                         : byte >= 0xe0                ? 3
                         : byte >= 0xc2 && byte < 0xe0 ? 2
                                                       : 0;
    if (byte >= 0xf5) length = 0;
    std::uint32_t point = length == 2 ? byte & 0x1fu : length == 3 ? byte & 0x0fu : byte & 0x07u;
    bool good = length != 0 && i + length <= raw.size();
    for (std::size_t k = 1; good && k < length; ++k) {
      const auto next = static_cast<unsigned char>(raw[i + k]);
      if ((next & 0xc0) != 0x80) good = false;
      point = (point << 6) | (next & 0x3fu);
    }
    if (good) {
      good = !(length == 3 && point < 0x800) &&
             !(length == 4 && (point < 0x10000 || point > 0x10ffff)) &&
             !(point >= 0xd800 && point <= 0xdfff);
    }
    if (!good) {
      take("?");
      ++i;
      continue;
    }
    // C1 controls, and the marks that turn the order of the text around
    // it on a terminal.
    const bool hidden = (point >= 0x80 && point <= 0x9f) || point == 0x061c ||
                        (point >= 0x200b && point <= 0x200f) ||
                        (point >= 0x202a && point <= 0x202e) ||
                        (point >= 0x2066 && point <= 0x2069) || point == 0xfeff;
    take(hidden ? "?" : raw.substr(i, length));
    i += length;
  }
  return out;
}
