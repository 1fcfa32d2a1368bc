// "a:" and "b:" (in either case) on the command line: the machine's first
// and second floppy drive, wherever an image path is taken. A file that is
// called so is reached as ./a:.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/floppy_drives/floppy_drive_finder.h"

// 1 for "a:" or "A:", 2 for "b:" or "B:", 0 for any other word.
std::uint8_t DriveLetterNamed(const std::string& word);

// Looks for the floppy drives at most once, and only when asked.
class DrivesOnDemand {
 public:
  explicit DrivesOnDemand(FloppyDriveFinder& finder) : finder_(finder) {}
  const std::vector<FloppyDrive>& drives();
  FloppyDriveFinder& finder() { return finder_; }

 private:
  FloppyDriveFinder& finder_;
  bool searched_ = false;
};

// Each word that names a drive letter becomes the device of that drive.
// The error, when a word names a drive that was not found: which letter it
// is and what was found ("" when every word could be taken).
std::string PutDevicesForLetters(const std::vector<std::string*>& words, DrivesOnDemand& found);

// The drives the command line left out (named: how many of A: and B: it
// named, "" included) get the machine's floppy drives, the first found in
// A: and the second in B:; a device already in the other drive stays out,
// as one disk cannot be in two drives. Nothing is opened.
void PutFoundDrivesInPlace(std::string& driveA, std::string& driveB, std::size_t named,
                           const std::vector<FloppyDrive>& found);
