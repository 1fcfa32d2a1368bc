// The system's operations on one drive as the main menu runs them once the
// drive is chosen, for a front end without a screen (the command line):
// the counts and the probe without the map, then the write, removal or
// renewal, which returns what it did. The probe's finding and the counts
// are in LatestResult (protect/operation_result.h). The system's own
// globals are set here, where the system's code lives, and are no business
// of the caller's.
#pragma once

#include <cstdint>

#include "protect/operation_result.h"
#include "protect/operation_view.h"

// The drive menu's choice of drive 1 (A:) or 2 (B:): DriveChoice, its
// DrivePath, and a fresh LatestResult for that drive. Reads nothing from
// the disk.
void ChooseDrive(std::uint8_t drive);
// The first look at the chosen drive: its counts and the probe for the
// fill file, as the main menu takes them, without drawing. LatestResult
// holds the probe's finding and the counts, before and after alike.
void ExamineDrive();
// The same look again, after an operation or anything else that wrote:
// the probe's finding and the counts after; the counts before stay.
void LookAtDriveAgain();
// Runs the operation (1 write, 2 remove, 3 renew: OperationChoice's
// numbers) on the drive examined, as the main menu runs it, showing its
// steps to view, and returns what it did; LatestResult then holds its
// outcome and the counts of the disk as it left it as well. The error stop
// (ProgramExit) leaves it on the way out with the counts before it.
OperationEnd OperateOnDrive(std::uint8_t operation, OperationView& view);
