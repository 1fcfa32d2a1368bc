// What the command line does with the disk in drive A: once its image is
// held: the survey of what an interrupted run may have left, the system's
// own look at the drive and its operation, and the report's outcome, words
// and counts from what the operation returned. One object for each image,
// which owns what it found on the way (the survey, the disk as the
// operation found it).
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/dos_codes.h"
#include "platform/disk/fat_leftovers.h"
#include "program/batch_progress.h"
#include "program/dry_run_words.h"
#include "program/image_report.h"
#include "protect/operation_result.h"

// The DOS code of the report, with its words; none for 0.
void SetError(ImageReport& report, std::uint16_t code);

class ImageWork {
 public:
  // dryRun: the drive holds a dry run's medium, whose writes stay in
  // memory. progress: the line that a fill moves; null for none.
  ImageWork(bool dryRun, BatchProgress* progress) : dryRun_(dryRun), progress_(progress) {}

  // The operation on the disk in drive A:, as the main menu runs it after
  // a drive has been chosen: the counts, the probe, the operation; the
  // report tells what became of it.
  void Operate(ImageReport& report, ImageOperation operation);

  // What the image holds after an operation that did not end as asked,
  // looked at afresh: after the error stop nobody knows what of the call
  // that failed reached the disk.
  std::string LookAfterFailure(ImageReport& report, bool wasProtected) {
    return StateAfterFailure(report, wasProtected, FailedWork::Other);
  }
  // The disk as the operation found it, before it wrote anything.
  const DryRunStart& Start() const { return start_; }
  // What the latest survey says of clusters no file holds that zelbor
  // cannot prove its own ("" for none, or when no survey was made).
  std::string StrayWords(const std::string& path) const;

 private:
  // What the failed operation was doing, for what it can have left behind.
  enum class FailedWork {
    Other,
    // A fill that was taken away again after writing some of its bytes:
    // its file is gone, but the free space it had reached holds $F6 now,
    // where files deleted earlier could have been undeleted.
    FillThatWrote,
    // A removal: what is left is named without advising the removal again.
    Removal,
  };

  void NoteStart(const ImageReport& report, bool interrupted);
  bool SurveyDisk();
  void CountsFromSurvey(ImageReport& report);
  void TakeCounts(ImageReport& report);
  FillOutcome LookAgain(ImageReport& report);
  std::string StateAfterFailure(ImageReport& report, bool wasProtected, FailedWork work);
  std::string WhatIsLeft(ImageReport& report, const OperationEnd& end, bool wasProtected,
                         FailedWork work = FailedWork::Other);
  void Status(ImageReport& report, FillOutcome probe);
  void WriteProtectedReport(ImageReport& report, const OperationEnd& end, bool wasProtected);
  void FillRefusedReport(ImageReport& report, const OperationEnd& end, bool renewal,
                         bool wasProtected, FailedWork fillWork);
  void FillReport(ImageReport& report, const OperationEnd& end, bool renewal, bool wasProtected);
  void Protect(ImageReport& report, FillOutcome probe, bool renewal);
  DosCode FreeWhatTheRemovalProved();
  void RemovalFailedReport(ImageReport& report, std::uint16_t code, const char* what);
  void Remove(ImageReport& report, FillOutcome probe);
  bool CureLeftovers(ImageReport& report);
  bool HandleLeftovers(ImageReport& report, ImageOperation operation);

  // The latest survey of the fill file's clusters and of what an
  // interrupted run left on the disk, and whether it could be made.
  FileLeftovers survey_;
  bool surveyed_ = false;
  // The disk as the operation found it: what a dry run tells it would
  // write or free.
  DryRunStart start_;
  bool dryRun_;
  BatchProgress* progress_;
};
