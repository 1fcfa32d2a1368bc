// What the command line reports of one image: its outcome, its counts and
// the words of its line, whichever operation made it.
#pragma once

#include <cstdint>
#include <string>

#include "program/command_line.h"

struct ImageReport {
  std::string path;
  ImageOperation operation = ImageOperation::Status;
  // The outcome's name in the JSON form: protected, free_space_left,
  // not_protected, removed, interrupted_fill_file, damaged_fill_file,
  // aborted, write_protected, failed, error_stop, unreadable, cannot_open.
  std::string outcome;
  bool ok = false;           // the image ended as asked
  bool countsKnown = false;  // the disk could be read: the counts below hold
  // In units of 512 bytes, as the disk is after the operation: its data
  // space, the units of other data, of the fill file, and the free ones.
  std::uint32_t totalUnits = 0;
  std::uint32_t usedUnits = 0;
  std::uint32_t fillUnits = 0;
  std::uint32_t freeUnits = 0;
  std::uint16_t errorCode = 0;  // the DOS error number, 0 for none
  std::string errorText;        // its meaning, or the host's words for cannot_open
  // Why an unreadable image was refused (fat32, damaged_fat, ...), or "".
  std::string reason;
  // The loop device that has the image file as its backing file
  // ("/dev/loop0"), or "".
  std::string loopDevice;
  std::string message;          // what the line of text says after "PATH: "
  // A dry run: the outcome and the counts are those the operation would
  // bring, and nothing was written.
  bool dryRun = false;
};
