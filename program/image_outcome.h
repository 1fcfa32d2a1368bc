// What became of one image on the command line, as a type, and the one
// table that says for each outcome the name a script and a person read
// (the JSON form's "outcome", and the word the summary counts it under)
// and the exit code it gives the run.
#pragma once

#include <cstddef>
#include <string>

#include "program/command_line.h"

// In the order the documentation lists them, which the summary keeps.
enum class ImageOutcome : unsigned char {
  Protected,
  FreeSpaceLeft,
  NotProtected,
  Removed,
  InterruptedFillFile,
  DamagedFillFile,
  Aborted,
  WriteProtected,
  Failed,
  ErrorStop,
  Unreadable,
  CannotOpen,
};

struct ImageOutcomeEntry {
  ImageOutcome outcome;
  // "protected", "free_space_left", ...: the JSON form's name and the
  // summary's word, the same text, so that what a script matches is what
  // a person reads at the end of the run.
  const char* name;
  // The exit code of a run that ends so: for --status, which only looks
  // (a disk with free space left or an interrupted protection on it is
  // then a finding, told as asked), and for --protect, --remove and
  // --renew, which were asked to change the disk.
  int exitCodeOfStatus;
  int exitCodeOfChange;
};

// Every outcome once, in the enum's order.
extern const ImageOutcomeEntry ImageOutcomeTable[];
extern const std::size_t ImageOutcomeCount;

const ImageOutcomeEntry& EntryOf(ImageOutcome outcome);
// The table's name of the outcome.
std::string OutcomeName(ImageOutcome outcome);
// The exit code the outcome gives a run of the operation: 0 when the image
// ended as asked, 1 when it did not.
int ExitCodeOf(ImageOutcome outcome, ImageOperation operation);
