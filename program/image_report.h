// What the command line reports of one image: its outcome, its counts and
// the words of its line, whichever operation made it.
#pragma once

#include <cstdint>
#include <string>

#include "program/command_line.h"
#include "program/image_outcome.h"

struct ImageReport {
  std::string path;
  ImageOperation operation = ImageOperation::Status;
  // Set together by Ends, from the outcome table (program/image_outcome.h).
  ImageOutcome outcome = ImageOutcome::Failed;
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

// The report ends in the outcome: ok as the outcome table has it for the
// report's operation.
inline void Ends(ImageReport& report, ImageOutcome outcome) {
  report.outcome = outcome;
  report.ok = ExitCodeOf(outcome, report.operation) == 0;
}
