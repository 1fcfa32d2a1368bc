// What a user who may not read or write a drive's device is told to do:
// device nodes of floppy drives belong to a group (floppy for the
// controller's drives, disk for SCSI disks such as USB floppy drives), and
// a user in that group may use them.
#pragma once

#include <sys/types.h>

#include <string>

#include "program/image_outcome.h"

// What the hint is made from: the device, and the user's place in its group.
struct DeviceAccess {
  std::string path;
  bool blockDevice = false;
  mode_t mode = 0;             // the node's permission bits
  std::string groupName;       // of the node's group; "" when the database has none
  std::string userName;        // "" when the database has none
  bool superuser = false;      // the effective user is root, whom no mode stops
  bool inGroupNow = false;     // the process has the group (effective or supplementary)
  bool inGroupListed = false;  // the group database lists the user in it
  bool mayRead = false;        // access() for the effective user, as now
  bool mayWrite = false;
};

// The facts for the path as they are now (all false for a path that is no
// block device or cannot be looked at).
DeviceAccess LookAtDeviceAccess(const std::string& path);

// The hint for a block device that the user may not read (forWriting
// false) or write: the group that may, and the command that adds the user
// to it, or that a new login is needed for a membership made since. Empty
// where no membership would help: not a block device, root, the access is
// there, or the group itself may not.
std::string DeviceAccessHint(const DeviceAccess& access, bool forWriting);

// The hint for a report of the command line on path: a read refused
// (ImageOutcome::CannotOpen) or a write refused (WriteProtected) on a block device
// that a group the user is not in may use; "" otherwise.
std::string AccessHintForOutcome(const std::string& path, ImageOutcome outcome);
