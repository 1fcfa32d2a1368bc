#include "program/image_work.h"

#include <cstdint>
#include <string>

#include "platform/base/dos_codes.h"
#include "platform/batch/batch_host.h"
#include "platform/disk/disk_io.h"
#include "platform/dos/dos_services.h"
#include "platform/pc/keyboard_bios.h"
#include "program/command_line_view.h"
#include "program/fill_leftovers.h"
#include "program/leftover_words.h"
#include "program/report_words.h"
#include "protect/drive_operations.h"
#include "protect/fill_file.h"

void SetError(ImageReport& report, std::uint16_t code) {
  report.errorCode = code;
  report.errorText = code != 0 ? DosErrorText(code) : "";
}

namespace {

// The counts of the report from the operations' own: those the operation left
// the disk with, which it counted itself, or the latest look's.
void CountsOfEnd(ImageReport& report, const UnitCounts& counts) {
  report.countsKnown = true;
  report.totalUnits = counts.total;
  report.usedUnits = counts.used;
  report.fillUnits = counts.fill;
  const std::int32_t free = static_cast<std::int32_t>(counts.total) - counts.used - counts.fill;
  report.freeUnits = free > 0 ? static_cast<std::uint32_t>(free) : 0;
}

void Unreadable(ImageReport& report) {
  const std::uint16_t code = LatestResult.probeCode;
  SetError(report, code);
  Ends(report, ImageOutcome::Unreadable);
  // The disk layer knows more than the one DOS code for these: what the
  // probe's mount found (FAT32, a short image, no FAT at all, ...).
  const RefusalNote refusal = LatestRefusal();
  if (refusal.kind != MediumRefusal::None) {
    report.reason = RefusalWord(refusal.kind);
    report.message = RefusalText(refusal) + ": " + DosErrorWords(code);
    if (refusal.kind == MediumRefusal::HeldByLoopDevice) {
      report.loopDevice = refusal.holder;
      report.message += "; " + LoopDeviceAdvice(refusal.holder);
    }
    if (refusal.kind == MediumRefusal::DamagedFat && refusal.detail == "its copies differ")
      report.message += "; " + CommandOn("fsck.fat -a", report.path) + " makes them agree";
    if (refusal.kind == MediumRefusal::InUseByKernel && !refusal.holder.empty())
      report.message += "; " + CommandOn("umount", refusal.holder) + " frees it";
    return;
  }
  switch (code) {
    case DosUnknownMedium:
      report.message = "not a FAT12/FAT16 floppy: unknown or damaged medium (DOS error 157)";
      break;
    case DosDriveNotReady:
      report.message =
          "drive not ready: no medium in the device, or another program holds the image (DOS "
          "error 152)";
      break;
    default:
      report.message = "cannot be read: " + DosErrorWords(code);
      break;
  }
}

std::string LeftOverText(const ImageReport& report) {
  return "an interrupted protection file is left (" + UnitsText(report.fillUnits) +
         "); " + CommandOn("zelbor --remove", report.path) + " takes it away";
}

// Why a create was refused as access denied: what holds the fill file's
// name, or else the root directory without a free slot.
std::string CreateRefusedReason() {
  constexpr std::uint8_t AnyButLabel = 0x16;  // hidden, system, directory
  constexpr std::uint8_t Directory = 0x10;
  DirEntry entry;
  FindEntry(FillFilePath(), AnyButLabel, entry);
  if (DosStatus != 0) return "the root directory is full";
  return (entry.attributes & Directory) != 0 ? "a directory has its name"
                                             : "a read-only file has its name";
}

// A disk without the fill file after a writing that failed: as it was, or,
// where the writing reached the free space before its file was taken away,
// with $F6 there, over what files deleted earlier left.
std::string WithoutFillFileText(bool wasProtected, bool wrote) {
  if (!wrote) return wasProtected ? "the image is not protected now" : "the image is as it was";
  return (wasProtected ? std::string("the image is not protected now, and the free space "
                                     "written so far holds $F6")
                       : std::string("its files are as they were, but the free space "
                                     "written so far holds $F6 now")) +
         ": files deleted earlier can no longer be undeleted there";
}

}  // namespace

void ImageWork::NoteStart(const ImageReport& report, bool interrupted) {
  start_.known = true;
  start_.fillUnits = report.fillUnits;
  start_.freeUnits = report.freeUnits;
  start_.interrupted = interrupted;
}

bool ImageWork::SurveyDisk() {
  surveyed_ = SurveyFillLeftovers(1, survey_) == DosOk;
  return surveyed_;
}

void ImageWork::CountsFromSurvey(ImageReport& report) {
  report.countsKnown = true;
  report.totalUnits = TotalUnitsOf(survey_);
  report.freeUnits = FreeUnitsOf(survey_);
  report.fillUnits = FillUnitsOf(survey_);
  const std::uint32_t taken = report.freeUnits + report.fillUnits;
  report.usedUnits = report.totalUnits > taken ? report.totalUnits - taken : 0;
}

// The counts of the disk as it is now. The fill file's units are those of
// its clusters (with what an interruption left of it): its size, rounded
// down to units, may tell less than it holds.
void ImageWork::TakeCounts(ImageReport& report) {
  if (SurveyDisk()) {
    CountsFromSurvey(report);
    return;
  }
  CountsOfEnd(report, LatestResult.after);
}

// The disk as the probe finds it now, with its counts in the report.
FillOutcome ImageWork::LookAgain(ImageReport& report) {
  LookAtDriveAgain();
  if (LatestResult.probe != OutcomeDiskUnreadable) TakeCounts(report);
  return LatestResult.probe;
}

// What the image holds after an operation that did not end as asked.
std::string ImageWork::StateAfterFailure(ImageReport& report, bool wasProtected,
                                         FailedWork work) {
  const bool removing = work == FailedWork::Removal;
  const FillOutcome probe = LookAgain(report);
  // The system's own probe refuses FAT copies that differ, which a stop
  // between two copies leaves; the survey tells what it is.
  const LeftoverState state = SurveyDisk() ? StateOf(survey_) : LeftoverState::None;
  if (state == LeftoverState::Damaged) return DamagedText(survey_, report.path);
  if (state == LeftoverState::CopiesDiffer) return CopiesDifferText(survey_, report.path);
  const auto partLeft = [&] {
    return "the part written so far is left (" + UnitsText(report.fillUnits) + ")" +
           (removing ? "" : ": " + CommandOn("zelbor --remove", report.path) + " takes it away");
  };
  if (state == LeftoverState::Interrupted) {
    CountsFromSurvey(report);
    if (removing) return LeftoverText(survey_);
    if (!survey_.found || IsCompleteProtection(survey_)) return InterruptedText(survey_, report.path);
    return partLeft();
  }
  switch (probe) {
    case OutcomeFillFileFound:
      return "the protection stays as it was";
    case OutcomeNoFillFile:
      return WithoutFillFileText(wasProtected, work == FailedWork::FillThatWrote);
    case OutcomeLeftOverFile:
      return partLeft();
    default:
      return "the image could not be read afterwards";
  }
}

// What the image holds after an operation that did not end as asked: told
// from what the operation returned where it knows, else looked at afresh
// (a call that failed part-way: nobody knows what of it reached the disk).
std::string ImageWork::WhatIsLeft(ImageReport& report, const OperationEnd& end,
                                  bool wasProtected, FailedWork work) {
  switch (end.left) {
    case LeftOnDisk::NothingChanged:
      return wasProtected ? "the protection stays as it was" : "the image is as it was";
    case LeftOnDisk::ProtectionRemoved:
      CountsOfEnd(report, end.after);
      return "the image is not protected now";
    case LeftOnDisk::FillTakenAway:
      CountsOfEnd(report, end.after);
      return WithoutFillFileText(wasProtected, end.unitsWritten != 0);
    default:
      return StateAfterFailure(report, wasProtected, work);
  }
}

void ImageWork::Status(ImageReport& report, FillOutcome probe) {
  switch (probe) {
    case OutcomeFillFileFound:
      if (report.freeUnits == 0) {
        Ends(report, ImageOutcome::Protected);
        report.message = "protected, " + UnitsText(report.fillUnits) + " of fill, 0 free";
      } else {
        Ends(report, ImageOutcome::FreeSpaceLeft);
        report.message = "protected, " + UnitsText(report.fillUnits) + " of fill, but " +
                         UnitsText(report.freeUnits) + " free since; " +
                         CommandOn("zelbor --renew", report.path) + " fills them";
      }
      break;
    case OutcomeLeftOverFile:
      Ends(report, ImageOutcome::InterruptedFillFile);
      report.message = LeftOverText(report);
      break;
    default:
      Ends(report, ImageOutcome::NotProtected);
      report.message = "not protected, " + UnitsText(report.freeUnits) + " free";
      break;
  }
  if (surveyed_) report.message += StrayText(survey_, report.path);
}

// The report of a writing that the disk's write protection refused.
void ImageWork::WriteProtectedReport(ImageReport& report, const OperationEnd& end, bool wasProtected) {
  Ends(report, ImageOutcome::WriteProtected);
  report.message = "write-protected (DOS error 150); " + WhatIsLeft(report, end, wasProtected);
}

// The report of a writing that failed and took back what it wrote (or
// wrote nothing), in the words of the refusal it met.
void ImageWork::FillRefusedReport(ImageReport& report, const OperationEnd& end, bool renewal,
                       bool wasProtected, FailedWork fillWork) {
  const std::uint16_t code = end.code;
  switch (end.outcome) {
    case OutcomeCreateFailed:
      SetError(report, code);
      if (code == DosWriteProtected) {
        WriteProtectedReport(report, end, wasProtected);
      } else {
        Ends(report, ImageOutcome::Failed);
        report.message = std::string(renewal && wasProtected ? "cannot renew the protection: "
                                                             : "cannot create the protection file: ") +
                         (code == DosAccessDenied
                              ? "access denied: " + CreateRefusedReason() + " (DOS error 5)"
                              : DosErrorWords(code)) +
                         "; " + WhatIsLeft(report, end, wasProtected);
      }
      return;
    case OutcomeSpaceLeft:
      Ends(report, ImageOutcome::Failed);
      report.message =
          "units were still free after the writing (the image changed under zelbor); the "
          "protection file was taken away; " +
          WhatIsLeft(report, end, wasProtected, fillWork);
      return;
    default:  // OutcomeAttributesFailed
      SetError(report, code);
      Ends(report, ImageOutcome::Failed);
      report.message = "the protection file's attributes could not be set: " + DosErrorWords(code) +
                       "; the file was taken away; " +
                       WhatIsLeft(report, end, wasProtected, fillWork);
      return;
  }
}

// The report of a writing (a protection or a renewal) from what it did.
void ImageWork::FillReport(ImageReport& report, const OperationEnd& end, bool renewal, bool wasProtected) {
  // Every chunk is written before the key test that can stop it; with a
  // free unit, the first one wrote.
  const FailedWork fillWork =
      end.unitsWritten != 0 ? FailedWork::FillThatWrote : FailedWork::Other;
  switch (WhatHappened(end.outcome)) {
    case HappenedProtected:
      CountsOfEnd(report, end.after);
      Ends(report, ImageOutcome::Protected);
      report.message = std::string(renewal && wasProtected ? "protection renewed, "
                                                           : "protected now, ") +
                       UnitsText(report.fillUnits) + " of fill";
      return;
    case HappenedFillRefused:
      FillRefusedReport(report, end, renewal, wasProtected, fillWork);
      return;
    case HappenedAborted:
      Ends(report, ImageOutcome::Aborted);
      report.message = "stopped by " + SignalName(PendingTerminationSignal()) +
                       "; the partial protection file was taken away; " +
                       WhatIsLeft(report, end, wasProtected, fillWork);
      return;
    case HappenedNotMadeDurable: {
      // The image reads as protected now, from the host's cache perhaps:
      // a power cut or a drive pulled out may still take it.
      const std::uint16_t code = end.code;
      SetError(report, code);
      CountsOfEnd(report, end.after);
      Ends(report, ImageOutcome::Failed);
      report.message = "the protection file was written and made read-only, but the final flush "
                       "failed: " + DosErrorWords(code) +
                       "; the protection may not be on the disk: " +
                       CommandOn("zelbor --status", report.path) + " looks again";
      return;
    }
    case HappenedRemovalRefused: {
      // A renewal stops at a removal that failed on the disk: nothing was
      // written after it.
      const std::uint16_t code = end.code;
      SetError(report, code);
      if (code == DosWriteProtected) {
        WriteProtectedReport(report, end, wasProtected);
      } else {
        Ends(report, ImageOutcome::Failed);
        report.message = "cannot renew the protection: removing the old one failed: " +
                         DosErrorWords(code) + "; " + WhatIsLeft(report, end, wasProtected);
      }
      return;
    }
    default:
      Ends(report, ImageOutcome::Failed);
      report.message = "the writing ended without an outcome";
      return;
  }
}

void ImageWork::Protect(ImageReport& report, FillOutcome probe, bool renewal) {
  if (probe == OutcomeLeftOverFile) {
    Ends(report, ImageOutcome::InterruptedFillFile);
    report.message = LeftOverText(report) + " first";
    return;
  }
  const bool wasProtected = probe == OutcomeFillFileFound;
  if (!renewal && wasProtected) {
    // The menu's write would only be refused by the read-only file there.
    if (report.freeUnits == 0) {
      Ends(report, ImageOutcome::Protected);
      report.message = "already protected, " + UnitsText(report.fillUnits) + " of fill; nothing to do";
    } else {
      Ends(report, ImageOutcome::FreeSpaceLeft);
      report.message = "already protected, but " + UnitsText(report.freeUnits) +
                       " free since; " + CommandOn("zelbor --renew", report.path) + " fills them";
    }
    return;
  }
  if (TakeBatchSignals() != 0) {
    Ends(report, ImageOutcome::Aborted);
    report.message = "stopped by " + SignalName(PendingTerminationSignal()) +
                     " before anything was written";
    return;
  }
  // A dry run writes into memory, at no pace worth showing.
  BatchProgress* const progress = dryRun_ ? nullptr : progress_;
  if (progress) progress->FillStarts(LatestResult.before.used, LatestResult.before.total);
  CommandLineView view(progress);
  const OperationEnd end = OperateOnDrive(renewal ? 3 : 1, view);
  if (progress) progress->FillEnds();
  FillReport(report, end, renewal, wasProtected);
}

// After a removal: a lost piece that pointed into the fill file's chain
// points at free clusters once the file is gone, which can make it
// provably the fill's as well. It goes too, rather than at a second
// --remove.
// A failure (a write or a flush of it) is the removal's.
DosCode ImageWork::FreeWhatTheRemovalProved() {
  FileLeftovers cured;
  for (int pass = 0; pass < 4 && SurveyDisk() && StateOf(survey_) == LeftoverState::Interrupted &&
                     !survey_.found;
       ++pass) {
    const DosCode freed = ClearFillLeftovers(1, false, cured);
    if (freed != DosOk) return freed;
  }
  return DosOk;
}

// The report of a removal whose writes or flushes failed.
void ImageWork::RemovalFailedReport(ImageReport& report, std::uint16_t code, const char* what) {
  SetError(report, code);
  Ends(report, code == DosWriteProtected ? ImageOutcome::WriteProtected : ImageOutcome::Failed);
  report.message = (code == DosWriteProtected ? std::string("write-protected (DOS error 150)")
                                              : std::string(what) + DosErrorWords(code)) +
                   "; " + StateAfterFailure(report, true, FailedWork::Removal);
}

void ImageWork::Remove(ImageReport& report, FillOutcome probe) {
  if (probe == OutcomeNoFillFile) {
    Ends(report, ImageOutcome::NotProtected);
    report.message =
        "not protected, nothing to remove" + (surveyed_ ? StrayText(survey_, report.path) : "");
    return;
  }
  const bool leftOver = probe == OutcomeLeftOverFile;
  CommandLineView view;
  const OperationEnd end = OperateOnDrive(2, view);
  switch (WhatHappened(end.outcome)) {
    case HappenedRemoved: {
      // A disk that held no lost cluster at all before holds none now: the
      // removal's own counts are the disk's.
      if (surveyed_ && StateOf(survey_) == LeftoverState::None && StrayUnitsOf(survey_) == 0) {
        CountsOfEnd(report, end.after);
      } else {
        const DosCode freed = FreeWhatTheRemovalProved();
        if (freed != DosOk) {
          RemovalFailedReport(report, freed, "cannot remove the protection: ");
          return;
        }
        TakeCounts(report);
      }
      Ends(report, ImageOutcome::Removed);
      report.message = std::string(leftOver ? "interrupted protection file removed, "
                                            : "protection removed, ") +
                       UnitsText(report.freeUnits) + " free" +
                       (surveyed_ ? StrayText(survey_, report.path) : "");
      return;
    }
    case HappenedNotProtected:
      Ends(report, ImageOutcome::NotProtected);
      report.message = "not protected, nothing to remove";
      return;
    default: {
      const std::uint16_t code = end.code;
      SetError(report, code);
      Ends(report, code == DosWriteProtected ? ImageOutcome::WriteProtected : ImageOutcome::Failed);
      report.message = (code == DosWriteProtected
                            ? std::string("write-protected (DOS error 150)")
                            : "cannot remove the protection: " + DosErrorWords(code)) +
                       "; " + WhatIsLeft(report, end, true, FailedWork::Removal);
      return;
    }
  }
}

// --remove on what an interrupted run left: the survey's cure. A complete
// protection beside lost clusters of an earlier run keeps its own removal,
// the menus': false then, once the lost clusters are free.
bool ImageWork::CureLeftovers(ImageReport& report) {
  const bool complete = IsCompleteProtection(survey_);
  const bool hadFile = survey_.found;
  FileLeftovers cured;
  const DosCode code = ClearFillLeftovers(1, !complete, cured);
  if (code != DosOk) {
    SetError(report, code);
    Ends(report, code == DosWriteProtected ? ImageOutcome::WriteProtected : ImageOutcome::Failed);
    report.message = (code == DosWriteProtected
                          ? std::string("write-protected (DOS error 150)")
                          : "cannot take the interrupted protection away: " + DosErrorWords(code)) +
                     "; " + StateAfterFailure(report, true, FailedWork::Removal);
    return true;
  }
  if (complete) return false;
  const DosCode freed = FreeWhatTheRemovalProved();
  if (freed != DosOk) {
    RemovalFailedReport(report, freed, "cannot take the interrupted protection away: ");
    return true;
  }
  LookAtDriveAgain();
  TakeCounts(report);
  Ends(report, ImageOutcome::Removed);
  report.message = std::string(hadFile ? "interrupted protection file removed, "
                                       : "clusters left by an interrupted protection freed, ") +
                   UnitsText(report.freeUnits) + " free" + StrayText(survey_, report.path);
  return true;
}

// A disk that the survey shows out of step, which the system's own probe
// cannot tell right: zelbor's own leftovers of an interrupted run, a
// damaged fill file, FAT copies that differ. Returns false when there is
// nothing of the kind, and the operation goes on as the menus run it.
bool ImageWork::HandleLeftovers(ImageReport& report, ImageOperation operation) {
  const LeftoverState state = StateOf(survey_);
  if (state == LeftoverState::None) return false;
  CountsFromSurvey(report);
  NoteStart(report, true);
  switch (state) {
    case LeftoverState::CopiesDiffer:
      SetError(report, DosUnknownMedium);
      Ends(report, ImageOutcome::Unreadable);
      report.reason = RefusalWord(MediumRefusal::DamagedFat);
      report.message = CopiesDifferText(survey_, report.path);
      return true;
    case LeftoverState::Damaged:
      Ends(report, ImageOutcome::DamagedFillFile);
      report.message = DamagedText(survey_, report.path);
      if (operation == ImageOperation::Status) {
      } else {
        SetError(report, DosGeneralFailure);
        report.message += "; the image is as it was";
      }
      return true;
    default:
      break;
  }
  switch (operation) {
    case ImageOperation::Status:
      Ends(report, ImageOutcome::InterruptedFillFile);
      report.message = InterruptedText(survey_, report.path) + StrayText(survey_, report.path);
      return true;
    case ImageOperation::Remove:
      return CureLeftovers(report);
    default:
      Ends(report, ImageOutcome::InterruptedFillFile);
      report.message = InterruptedText(survey_, report.path) + " first";
      return true;
  }
}

// The operation on the disk in drive A:, as the main menu runs it after a
// drive has been chosen: the counts, the probe, the operation.
void ImageWork::Operate(ImageReport& report, ImageOperation operation) {
  ChooseDrive(1);
  if (SurveyDisk() && HandleLeftovers(report, operation)) return;
  ExamineDrive();
  const FillOutcome probe = LatestResult.probe;
  if (probe == OutcomeDiskUnreadable) {
    Unreadable(report);
    return;
  }
  // The count and the probe wrote nothing: the survey still holds.
  if (surveyed_)
    CountsFromSurvey(report);
  else
    TakeCounts(report);
  NoteStart(report, probe == OutcomeLeftOverFile);
  switch (operation) {
    case ImageOperation::Protect: Protect(report, probe, false); break;
    case ImageOperation::Renew: Protect(report, probe, true); break;
    case ImageOperation::Remove: Remove(report, probe); break;
    default: Status(report, probe); break;
  }
}

std::string ImageWork::StrayWords(const std::string& path) const {
  return surveyed_ ? StrayText(survey_, path) : "";
}
