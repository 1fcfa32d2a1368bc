// The machine's floppy drives as sysfs shows them, found without opening
// any device: the drives of the floppy controller (the floppy driver's
// fdN) and USB floppy drives (a USB mass-storage interface of the UFI
// subclass and the SCSI disk behind it). A hard disk, a USB stick or card
// reader (mass storage of the SCSI-transparent subclass, however small and
// removable), a loop device or anything else is never one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class FloppyDriveKind : std::uint8_t { ControllerDrive, UsbDrive };

// What sysfs tells of the medium. The floppy controller knows it only once
// the drive is opened and read, which a look at sysfs does not do.
enum class FloppyMedium : std::uint8_t { Unknown, Absent, Present };

struct FloppyDrive {
  FloppyDriveKind kind = FloppyDriveKind::ControllerDrive;
  std::string name;    // the block device's name in sysfs: "fd0", "sdb"
  std::string device;  // its node: "/dev/fd0"
  // USB drives: the maker and the product as the device names them (the
  // SCSI vendor and model where it names none), and its USB ids
  // ("0644:0000"), cleaned of control characters, as they come from the
  // device itself. Empty for a controller drive.
  std::string vendor;
  std::string product;
  std::string usbId;
  std::string busPath;  // USB: the port path ("1-2", "3-1.4"); "" for a controller drive
  FloppyMedium medium = FloppyMedium::Unknown;
  std::uint64_t mediumBytes = 0;  // Present: the medium's size
};

// Looks for the floppy drives in one sysfs tree (/sys, or a tree laid out
// as Linux lays it out, for sandboxes and tests). Each Find reads the tree
// afresh; the drives come in the order that gives the same drive the same
// letter from run to run: the controller's drives by number, then the USB
// floppy drives by their bus path.
class FloppyDriveFinder {
 public:
  explicit FloppyDriveFinder(std::string sysfsRoot);

  // The tree in ZELBOR_SYSFS when it is set and not empty, /sys otherwise.
  static std::string RootFromEnvironment();

  const std::vector<FloppyDrive>& Find();

  const std::vector<FloppyDrive>& drives() const { return drives_; }
  const std::string& root() const { return root_; }
  // Why the tree could not be read at all ("" when it could): no drive was
  // found then, and this says why.
  const std::string& problem() const { return problem_; }

 private:
  std::string root_;
  std::vector<FloppyDrive> drives_;
  std::string problem_;
};

// A text from sysfs that came from a device (a USB string descriptor, a
// SCSI inquiry), made safe to print: blanks at either end and runs of
// blanks inside taken away, every control character, character that
// reorders text and byte outside well-formed UTF-8 a "?", and at most 64
// characters.
std::string CleanDeviceText(const std::string& raw);
