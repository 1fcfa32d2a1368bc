// What a dry run (--dry-run) says of an image: the operation's own outcome
// and counts, told as what it would do, with what it would write or free.
#pragma once

#include <cstdint>
#include <string>

#include "program/image_report.h"

// The disk as the operation found it, before it wrote anything.
struct DryRunStart {
  bool known = false;
  std::uint32_t fillUnits = 0;
  std::uint32_t freeUnits = 0;
  bool interrupted = false;  // what an interrupted protection left, rather than a protection
};

// Turns the report of the operation run on the dry run's medium into the
// dry run's: wrote tells whether the operation wrote anything (into
// memory); strayText is what a removal's line adds of clusters that it
// leaves alone ("" for none).
void TellDryRun(ImageReport& report, const DryRunStart& start, bool wrote,
                const std::string& strayText);
