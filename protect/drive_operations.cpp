#include "protect/drive_operations.h"

#include "protect/disk_map.h"
#include "protect/fill_operations.h"
#include "protect/operation_result.h"
#include "protect/state.h"

namespace {

UnitCounts CurrentCounts() { return {TotalUnits, UsedUnits, FillUnits}; }

}  // namespace

void ChooseDrive(std::uint8_t drive) {
  DriveChoice = drive;
  DrivePath = drive == 1 ? Cp437("A:") : Cp437("B:");
  LatestResult = OperationResult{};
  LatestResult.drive = drive;
}

void ExamineDrive() {
  CountDiskUnits();
  ProbeFillFile();
  LatestResult.before = LatestResult.after = CurrentCounts();
}

void LookAtDriveAgain() {
  CountDiskUnits();
  ProbeFillFile();
  LatestResult.after = CurrentCounts();
}

void OperateOnDrive(std::uint8_t operation) {
  RunOperation(operation);
  // A removal and a writing taken away again have counted the disk as they
  // left it, and one that was refused has left the counts it started from.
  if (LatestResult.outcome == OutcomeProtected) CountDiskUnits();
  LatestResult.after = CurrentCounts();
}
