/*
 * Wraps the counting, probing and fill routines so that LatestResult records each stage.
 * ChooseDrive comes first, then ExamineDrive, because a write starts from the counts it leaves in
 * the globals.
 */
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

OperationEnd OperateOnDrive(std::uint8_t operation, OperationView& view) {
  const OperationEnd end = RunOperation(operation, view);
  // RunOperation notes the outcome itself but not the counts; without this line those of the last
  // look would stay.
  LatestResult.after = end.after;
  return end;
}
