#include "program/batch.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/base/dos_codes.h"
#include "platform/base/shown_text.h"
#include "platform/batch/batch_host.h"
#include "platform/disk/disk_io.h"
#include "platform/disk/drives.h"
#include "platform/disk/host_media.h"
#include "platform/disk/loop_devices.h"
#include "platform/dos/dos_services.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/machine.h"
#include "program/batch_progress.h"
#include "program/batch_summary.h"
#include "program/command_line_view.h"
#include "program/device_access_hint.h"
#include "program/dry_run_medium.h"
#include "program/dry_run_words.h"
#include "program/fill_leftovers.h"
#include "program/image_path.h"
#include "program/leftover_words.h"
#include "program/report_words.h"
#include "protect/drive_operations.h"
#include "protect/fill_file.h"
#include "protect/operation_result.h"
#include "protect/program_entry.h"
#include "protect/state.h"

namespace {

// Whether the image of the run under way is only read (--status): it is
// then opened for reading only, with locks that other readers share.
// Per thread (thread_local): a run over many images side by side (--jobs)
// gives each thread a machine and a system of its own.
thread_local bool OnlyReading = false;

void AssignDriveA(const std::string& path) {
  if (!OnlyReading) {
    AssignDrive(1, path);
    return;
  }
  AssignDriveMedium(1, [path](std::unique_ptr<Medium>& medium) {
    return OpenPathMediumToRead(path, medium);
  });
}

}  // namespace

void (*AssignBatchImage)(const std::string& path) = AssignDriveA;

namespace {

// A dry run's image in drive A:: opened for reading only at every mount,
// and what the operation writes kept in memory, so that nothing the run
// does can reach the image.
void LookAtDriveA(const std::string& path, std::shared_ptr<DryRunWrites> writes) {
  AssignDriveMedium(1, DryRunOpener(
                           [path](std::unique_ptr<Medium>& medium) {
                             return OpenPathMediumToLook(path, medium);
                           },
                           std::move(writes)));
}

}  // namespace

void (*AssignDryRunImage)(const std::string& path,
                          std::shared_ptr<DryRunWrites> writes) = LookAtDriveA;

namespace {

// The writes of the image under a dry run, which every mount of it reads
// back; null when the run writes to the image.
thread_local std::shared_ptr<DryRunWrites> DryRun;

void PutImageInDrive(const std::string& path) {
  if (DryRun)
    AssignDryRunImage(path, DryRun);
  else
    AssignBatchImage(path);
}

// The disk as the operation found it, before it wrote anything: what a dry
// run tells it would write or free.
thread_local DryRunStart StartOfWork;

void NoteStart(const ImageReport& report, bool interrupted) {
  StartOfWork.known = true;
  StartOfWork.fillUnits = report.fillUnits;
  StartOfWork.freeUnits = report.freeUnits;
  StartOfWork.interrupted = interrupted;
}

// ---- One image ----------------------------------------------------------------

// The latest survey of the fill file's clusters and of what an interrupted
// run left on the disk in drive A:, and whether it could be made.
thread_local FileLeftovers Survey;
thread_local bool Surveyed = false;

bool SurveyDisk() {
  Surveyed = SurveyFillLeftovers(1, Survey) == DosOk;
  return Surveyed;
}

void CountsFromSurvey(ImageReport& report) {
  report.countsKnown = true;
  report.totalUnits = TotalUnitsOf(Survey);
  report.freeUnits = FreeUnitsOf(Survey);
  report.fillUnits = FillUnitsOf(Survey);
  const std::uint32_t taken = report.freeUnits + report.fillUnits;
  report.usedUnits = report.totalUnits > taken ? report.totalUnits - taken : 0;
}

// The counts of the disk as it is now. The fill file's units are those of
// its clusters (with what an interruption left of it): its size, rounded
// down to units, may tell less than it holds.
void TakeCounts(ImageReport& report) {
  if (SurveyDisk()) {
    CountsFromSurvey(report);
    return;
  }
  const UnitCounts& counts = LatestResult.after;
  report.countsKnown = true;
  report.totalUnits = counts.total;
  report.usedUnits = counts.used;
  report.fillUnits = counts.fill;
  const std::int32_t free = static_cast<std::int32_t>(counts.total) - counts.used - counts.fill;
  report.freeUnits = free > 0 ? static_cast<std::uint32_t>(free) : 0;
}

void SetError(ImageReport& report, std::uint16_t code) {
  report.errorCode = code;
  report.errorText = code != 0 ? DosErrorText(code) : "";
}

// The disk as the probe finds it now, with its counts in the report.
FillOutcome LookAgain(ImageReport& report) {
  LookAtDriveAgain();
  if (LatestResult.probe != OutcomeDiskUnreadable) TakeCounts(report);
  return LatestResult.probe;
}

// What the failed operation was doing, for what it can have left behind.
enum class FailedWork {
  Other,
  // A fill that was taken away again after writing some of its bytes: its
  // file is gone, but the free space it had reached holds $F6 now, where
  // files deleted earlier could have been undeleted.
  FillThatWrote,
  // A removal: what is left is named without advising the removal again.
  Removal,
};

// What the image holds after an operation that did not end as asked.
std::string StateAfterFailure(ImageReport& report, bool wasProtected,
                              FailedWork work = FailedWork::Other) {
  constexpr const char* Undelete = ": files deleted earlier can no longer be undeleted there";
  const bool removing = work == FailedWork::Removal;
  const FillOutcome probe = LookAgain(report);
  // The system's own probe refuses FAT copies that differ, which a stop
  // between two copies leaves; the survey tells what it is.
  const LeftoverState state = SurveyDisk() ? StateOf(Survey) : LeftoverState::None;
  if (state == LeftoverState::Damaged) return DamagedText(Survey, report.path);
  if (state == LeftoverState::CopiesDiffer) return CopiesDifferText(Survey, report.path);
  const auto partLeft = [&] {
    return "the part written so far is left (" + UnitsText(report.fillUnits) + ")" +
           (removing ? "" : ": " + CommandOn("zelbor --remove", report.path) + " takes it away");
  };
  if (state == LeftoverState::Interrupted) {
    CountsFromSurvey(report);
    if (removing) return LeftoverText(Survey);
    if (!Survey.found || IsCompleteProtection(Survey)) return InterruptedText(Survey, report.path);
    return partLeft();
  }
  switch (probe) {
    case OutcomeFillFileFound:
      return "the protection stays as it was";
    case OutcomeNoFillFile:
      if (work != FailedWork::FillThatWrote)
        return wasProtected ? "the image is not protected now" : "the image is as it was";
      return (wasProtected ? std::string("the image is not protected now, and the free space "
                                         "written so far holds $F6")
                           : std::string("its files are as they were, but the free space "
                                         "written so far holds $F6 now")) +
             Undelete;
    case OutcomeLeftOverFile:
      return partLeft();
    default:
      return "the image could not be read afterwards";
  }
}

// The counts of the disk as the operation left it, which it counted itself.
void CountsOfEnd(ImageReport& report, const UnitCounts& counts) {
  report.countsKnown = true;
  report.totalUnits = counts.total;
  report.usedUnits = counts.used;
  report.fillUnits = counts.fill;
  const std::int32_t free = static_cast<std::int32_t>(counts.total) - counts.used - counts.fill;
  report.freeUnits = free > 0 ? static_cast<std::uint32_t>(free) : 0;
}

// What the image holds after an operation that did not end as asked: told
// from what the operation returned where it knows, else looked at afresh
// (a call that failed part-way: nobody knows what of it reached the disk).
std::string WhatIsLeft(ImageReport& report, const OperationEnd& end, bool wasProtected,
                       FailedWork work = FailedWork::Other) {
  constexpr const char* Undelete = ": files deleted earlier can no longer be undeleted there";
  switch (end.left) {
    case LeftOnDisk::NothingChanged:
      return wasProtected ? "the protection stays as it was" : "the image is as it was";
    case LeftOnDisk::ProtectionRemoved:
      CountsOfEnd(report, end.after);
      return "the image is not protected now";
    case LeftOnDisk::FillTakenAway:
      CountsOfEnd(report, end.after);
      if (end.unitsWritten == 0)
        return wasProtected ? "the image is not protected now" : "the image is as it was";
      return (wasProtected ? std::string("the image is not protected now, and the free space "
                                         "written so far holds $F6")
                           : std::string("its files are as they were, but the free space "
                                         "written so far holds $F6 now")) +
             Undelete;
    default:
      return StateAfterFailure(report, wasProtected, work);
  }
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

void Status(ImageReport& report, FillOutcome probe) {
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
  if (Surveyed) report.message += StrayText(Survey, report.path);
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

// The report of a writing that the disk's write protection refused.
void WriteProtectedReport(ImageReport& report, const OperationEnd& end, bool wasProtected) {
  Ends(report, ImageOutcome::WriteProtected);
  report.message = "write-protected (DOS error 150); " + WhatIsLeft(report, end, wasProtected);
}

// The report of a writing that failed and took back what it wrote (or
// wrote nothing), in the words of the refusal it met.
void FillRefusedReport(ImageReport& report, const OperationEnd& end, bool renewal,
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
void FillReport(ImageReport& report, const OperationEnd& end, bool renewal, bool wasProtected) {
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

void Protect(ImageReport& report, FillOutcome probe, bool renewal) {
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
  if (!DryRun) FillProgressStarts(LatestResult.before.used, LatestResult.before.total);
  CommandLineView view(DryRun ? std::function<void(std::uint32_t)>{} : FillProgressReached);
  const OperationEnd end = OperateOnDrive(renewal ? 3 : 1, view);
  FillProgressEnds();
  FillReport(report, end, renewal, wasProtected);
}

// After a removal: a lost piece that pointed into the fill file's chain
// points at free clusters once the file is gone, which can make it
// provably the fill's as well. It goes too, rather than at a second
// --remove.
// A failure (a write or a flush of it) is the removal's.
DosCode FreeWhatTheRemovalProved() {
  FileLeftovers cured;
  for (int pass = 0; pass < 4 && SurveyDisk() && StateOf(Survey) == LeftoverState::Interrupted &&
                     !Survey.found;
       ++pass) {
    const DosCode freed = ClearFillLeftovers(1, false, cured);
    if (freed != DosOk) return freed;
  }
  return DosOk;
}

// The report of a removal whose writes or flushes failed.
void RemovalFailedReport(ImageReport& report, std::uint16_t code, const char* what) {
  SetError(report, code);
  Ends(report, code == DosWriteProtected ? ImageOutcome::WriteProtected : ImageOutcome::Failed);
  report.message = (code == DosWriteProtected ? std::string("write-protected (DOS error 150)")
                                              : std::string(what) + DosErrorWords(code)) +
                   "; " + StateAfterFailure(report, true, FailedWork::Removal);
}

void Remove(ImageReport& report, FillOutcome probe) {
  if (probe == OutcomeNoFillFile) {
    Ends(report, ImageOutcome::NotProtected);
    report.message =
        "not protected, nothing to remove" + (Surveyed ? StrayText(Survey, report.path) : "");
    return;
  }
  const bool leftOver = probe == OutcomeLeftOverFile;
  CommandLineView view;
  const OperationEnd end = OperateOnDrive(2, view);
  switch (WhatHappened(end.outcome)) {
    case HappenedRemoved: {
      // A disk that held no lost cluster at all before holds none now: the
      // removal's own counts are the disk's.
      if (Surveyed && StateOf(Survey) == LeftoverState::None && StrayUnitsOf(Survey) == 0) {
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
                       (Surveyed ? StrayText(Survey, report.path) : "");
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
bool CureLeftovers(ImageReport& report) {
  const bool complete = IsCompleteProtection(Survey);
  const bool hadFile = Survey.found;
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
                   UnitsText(report.freeUnits) + " free" + StrayText(Survey, report.path);
  return true;
}

// A disk that the survey shows out of step, which the system's own probe
// cannot tell right: zelbor's own leftovers of an interrupted run, a
// damaged fill file, FAT copies that differ. Returns false when there is
// nothing of the kind, and the operation goes on as the menus run it.
bool HandleLeftovers(ImageReport& report, ImageOperation operation) {
  const LeftoverState state = StateOf(Survey);
  if (state == LeftoverState::None) return false;
  CountsFromSurvey(report);
  NoteStart(report, true);
  switch (state) {
    case LeftoverState::CopiesDiffer:
      SetError(report, DosUnknownMedium);
      Ends(report, ImageOutcome::Unreadable);
      report.reason = RefusalWord(MediumRefusal::DamagedFat);
      report.message = CopiesDifferText(Survey, report.path);
      return true;
    case LeftoverState::Damaged:
      Ends(report, ImageOutcome::DamagedFillFile);
      report.message = DamagedText(Survey, report.path);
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
      report.message = InterruptedText(Survey, report.path) + StrayText(Survey, report.path);
      return true;
    case ImageOperation::Remove:
      return CureLeftovers(report);
    default:
      Ends(report, ImageOutcome::InterruptedFillFile);
      report.message = InterruptedText(Survey, report.path) + " first";
      return true;
  }
}

// The operation on the disk in drive A:, as the main menu runs it after a
// drive has been chosen: the counts, the probe, the operation.
void Operate(ImageReport& report, ImageOperation operation) {
  ChooseDrive(1);
  if (SurveyDisk() && HandleLeftovers(report, operation)) return;
  ExamineDrive();
  const FillOutcome probe = LatestResult.probe;
  if (probe == OutcomeDiskUnreadable) {
    Unreadable(report);
    return;
  }
  // The count and the probe wrote nothing: the survey still holds.
  if (Surveyed)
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

// The loop devices with their backing files, as a run of --status found
// them when it began; none looked at when false.
std::vector<LoopBacking> StatusLoops;
bool StatusLoopsTaken = false;

// A status reads the image even while a loop device holds it, and says
// so: one look for the image, where every open would look otherwise. A
// run over many images looks at the loop devices once, at its start: it
// writes nothing, and a device attached while it runs is named from the
// next run on.
void NoteLoopHolder(ImageReport& report) {
  // No loop device was attached when the run began: none holds this image,
  // and it need not be looked at again.
  if (StatusLoopsTaken && StatusLoops.empty()) return;
  struct stat image {};
  if (::stat(report.path.c_str(), &image) != 0 || !S_ISREG(image.st_mode)) return;
  report.loopDevice =
      StatusLoopsTaken ? LoopDeviceAmong(StatusLoops, image) : LoopDeviceHolding(image);
  if (report.loopDevice.empty()) return;
  report.message += "; attached to the loop device " + report.loopDevice +
                    ", so --protect, --remove and --renew leave it alone: " + LoopDeviceAdvice(report.loopDevice);
}

}  // namespace

ImageReport OperateOnImage(ImageOperation operation, const std::string& path, bool dryRun) {
  ImageReport report;
  report.path = path;
  report.operation = operation;
  const auto cannotOpen = [&](const std::string& problem) {
    Ends(report, ImageOutcome::CannotOpen);
    report.errorText = problem;
    report.message = "cannot open: " + problem;
    if (dryRun) TellDryRun(report, DryRunStart{}, false, "");
  };
  if (path.empty()) {
    cannotOpen(std::strerror(ENOENT));
    return report;
  }
  ResetDosServices();
  DryRun = dryRun ? std::make_shared<DryRunWrites>() : nullptr;
  StartOfWork = DryRunStart{};
  const bool reading = operation == ImageOperation::Status;
  OnlyReading = reading;
  PutImageInDrive(path);
  RefuseLoopHeldImages(!reading);
  // The image is opened, locked and read once for the whole operation.
  // Where it cannot be opened, the path itself may be what is wrong: a typo,
  // a directory, no right to read it; anything else (a lock, an empty
  // drive, a FIFO) is for the operation to name, as a drive without a disk.
  const bool held = HoldDrive(1) == 0;
  if (!held) {
    const std::string problem = ImagePathProblem(path);
    if (!problem.empty()) {
      cannotOpen(problem);
      const std::string hint = AccessHintForOutcome(path, report.outcome);
      if (!hint.empty()) report.message += "; " + hint;
      RefuseLoopHeldImages(true);
      ResetDosServices();
      DryRun.reset();
      return report;
    }
  }
  try {
    Operate(report, operation);
    if (reading) NoteLoopHolder(report);
  } catch (const ProgramExit& stop) {
    // The error stop ends this image only: the files it left open were
    // closed on the way out, as DOS does at a program's end.
    TakeBatchConsoleText();
    // The host's own words for the failure ("File too large"), without the
    // program's and the image's name in front, which the line has already.
    std::string hostReason = TakeBatchErrorText();
    const std::string named = "zelbor: " + ShownName(path) + ": ";
    if (hostReason.rfind(named, 0) == 0) hostReason.erase(0, named.size());
    while (!hostReason.empty() && hostReason.back() == '\n') hostReason.pop_back();
    FillProgressEnds();
    const auto code = static_cast<std::uint16_t>(stop.code);
    // The disk (an image replaced under its path, a floppy swapped) was
    // found changed under the fill file: what the writing left is on the
    // disk it began on, which the path no longer reaches.
    const bool swapped = DiskChangedUnderAWrittenFile(1);
    const std::uint32_t unitsWritten =
        UsedUnits > LatestResult.before.used ? UsedUnits - LatestResult.before.used : 0u;
    report = ImageReport{};
    report.path = path;
    report.operation = operation;
    Ends(report, ImageOutcome::ErrorStop);
    SetError(report, code);
    // What the stop left behind is read afresh, with the status codes of
    // the failed call forgotten.
    ResetDosServices();
    PutImageInDrive(path);
    const bool heldAgain = HoldDrive(1) == 0;
    std::string tail;
    try {
      // Nothing looks at the disk again between the examination and the
      // operation that stopped: the probe's finding is the examination's.
      tail = StateAfterFailure(report, LatestResult.probe == OutcomeFillFileFound);
    } catch (const ProgramExit&) {
      tail = "the image could not be read afterwards";
    }
    if (swapped)
      tail = "another image or disk took the place of the one zelbor began on, and was not "
             "written; the one it began on keeps an interrupted protection file (empty: its "
             "clusters were not yet given to it) and up to " + UnitsText(unitsWritten) +
             " of its free space hold $F6: zelbor --remove on that image takes the file away; "
             "the one now at the path: " + tail;
    if (heldAgain) ReleaseDrive(1);
    report.message = DosErrorWords(code) + " while writing" +
                     (hostReason.empty() ? "" : ": " + hostReason) + "; " + tail;
  } catch (const std::exception& failure) {
    FillProgressEnds();
    Ends(report, ImageOutcome::Failed);
    report.message = std::string("internal error: ") + failure.what();
  }
  // Every call that wrote has made what it wrote reach the image; what the
  // hold's end flushes is what a call left for a later barrier.
  const std::uint16_t flushed = held ? ReleaseDrive(1) : 0;
  if (flushed != 0 && report.ok) {
    SetError(report, flushed);
    Ends(report, ImageOutcome::Failed);
    report.message += "; but what was written could not be made to reach the image: " +
                      DosErrorWords(flushed);
  }
  RefuseLoopHeldImages(true);
  ResetDosServices();
  if (DryRun) {
    TellDryRun(report, StartOfWork, DryRun->bytesWritten != 0,
               Surveyed && report.outcome == ImageOutcome::Removed ? StrayText(Survey, path) : "");
    DryRun.reset();
  }
  const std::string hint = AccessHintForOutcome(path, report.outcome);
  if (!hint.empty()) report.message += "; " + hint;
  return report;
}

std::string ReportLine(const ImageReport& report) {
  // The empty path is named as the shell would give it, not left out; a
  // path with control characters in it as $'...', on one line whatever it
  // holds.
  return (report.path.empty() ? "''" : ShownName(report.path)) + ": " + report.message;
}

std::string ReportJson(const ImageReport& report) {
  std::string json = "{\"path\":";
  JsonString(json, report.path);
  // A path that is no UTF-8 lost bytes to U+FFFD in "path": its bytes, so
  // that a script can reach the very file.
  json += ",\"path_bytes\":";
  json += WellFormedUtf8(report.path) ? "null" : "\"" + HexBytes(report.path) + "\"";
  json += ",\"operation\":";
  JsonString(json, OperationName(report.operation));
  json += ",\"outcome\":";
  JsonString(json, OutcomeName(report.outcome));
  json += ",\"ok\":";
  json += report.ok ? "true" : "false";
  const auto count = [&](const char* name, std::uint32_t value) {
    json += ",\"";
    json += name;
    json += "\":";
    json += report.countsKnown ? std::to_string(value) : "null";
  };
  count("total_units", report.totalUnits);
  count("used_units", report.usedUnits);
  count("fill_units", report.fillUnits);
  count("free_units", report.freeUnits);
  json += ",\"error_code\":" + std::to_string(report.errorCode);
  json += ",\"error_text\":";
  if (report.errorText.empty())
    json += "null";
  else
    JsonString(json, report.errorText);
  json += ",\"reason\":";
  if (report.reason.empty())
    json += "null";
  else
    JsonString(json, report.reason);
  json += ",\"loop_device\":";
  if (report.loopDevice.empty())
    json += "null";
  else
    JsonString(json, report.loopDevice);
  json += ",\"message\":";
  JsonString(json, report.message);
  if (report.dryRun) json += ",\"dry_run\":true";
  json += '}';
  return json;
}

namespace {

// The threads a run gets: --jobs, 0 for one a core this process may run on
// (as nproc counts them, within taskset's limits), never more than images.
std::size_t JobsFor(const CommandLine& line) {
  std::size_t jobs = line.jobs;
  if (jobs == 0) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    jobs = ::sched_getaffinity(0, sizeof cores, &cores) == 0
               ? static_cast<std::size_t>(CPU_COUNT(&cores))
               : std::max(1u, std::thread::hardware_concurrency());
  }
  return std::max<std::size_t>(1, std::min(jobs, line.images.size()));
}

// The images of the line side by side, jobs at a time, each on a thread of
// its own with a machine of its own (the engine's state is per thread):
// each thread takes the next image not yet taken, until none is left or a
// signal ends the run, which also aborts the fills under way. report is
// called on this thread for each image that was taken, in the order of the
// line, as soon as it and every one before it are done; it returns the
// number of them. The images taken are always the first ones of the line.
std::size_t OperateSideBySide(const CommandLine& line, std::size_t jobs,
                              const std::function<void(const ImageReport&)>& report) {
  const std::size_t count = line.images.size();
  std::vector<std::optional<ImageReport>> reports(count);
  std::mutex guard;
  std::condition_variable doneOne;
  std::size_t next = 0;      // the next image to take
  std::size_t finished = 0;  // threads that took their last image
  const auto work = [&] {
    StartBatchWorker();
    StartBatchRun();
    for (;;) {
      std::size_t number;
      {
        const std::lock_guard<std::mutex> lock(guard);
        if (next == count || TakeBatchSignals() != 0) break;
        number = next++;
      }
      ImageReport done;
      // What OperateOnImage does not catch would end the whole process
      // from a thread: it ends this image only, as one that failed.
      const auto failed = [&](const std::string& why) {
        done = ImageReport{};
        done.path = line.images[number];
        done.operation = line.operation;
        Ends(done, ImageOutcome::Failed);
        done.message = "internal error: " + why;
      };
      try {
        done = OperateOnImage(line.operation, line.images[number], line.dryRun);
      } catch (const std::exception& failure) {
        failed(failure.what());
      } catch (...) {
        failed("the operation stopped in an unexpected way");
      }
      const std::lock_guard<std::mutex> lock(guard);
      reports[number] = std::move(done);
      doneOne.notify_all();
    }
    StopBatchWorker();
    const std::lock_guard<std::mutex> lock(guard);
    ++finished;
    doneOne.notify_all();
  };
  std::vector<std::thread> threads;
  threads.reserve(jobs);
  try {
    while (threads.size() < jobs) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // The host gave fewer threads than asked (a limit on processes): the
    // ones it gave do the work; with none, this thread does it all.
  }
  const std::size_t started = threads.empty() ? 1 : threads.size();
  if (threads.empty()) work();
  std::size_t told = 0;
  for (; told < count; ++told) {
    ProgressOnImage(told + 1, line.images[told]);
    std::unique_lock<std::mutex> lock(guard);
    doneOne.wait(lock, [&] { return reports[told].has_value() || finished == started; });
    if (!reports[told]) break;  // never taken: the run was ended by a signal
    const ImageReport done = std::move(*reports[told]);
    reports[told].reset();
    lock.unlock();
    ClearProgress();
    report(done);
  }
  for (std::thread& thread : threads) thread.join();
  return told;
}

}  // namespace

int RunBatch(const CommandLine& line, std::FILE* out, std::FILE* err) {
  StartProgress(!line.quiet && ::isatty(fileno(err)) == 1, err, line.images.size());

  StartBatchMachine();
  StartBatchRun();
  StatusLoopsTaken = line.operation == ImageOperation::Status;
  if (StatusLoopsTaken) StatusLoops = AttachedLoopDevices();
  bool allOk = true;
  BatchTally tally;
  int signal = 0;
  std::size_t done = 0;
  const auto tell = [&](const ImageReport& report) {
    allOk = allOk && report.ok;
    TallyReport(tally, report);
    if (!line.quiet) {
      const std::string text = (line.json ? ReportJson(report) : ReportLine(report)) + "\n";
      std::fputs(text.c_str(), out);
      std::fflush(out);
    }
  };
  const std::size_t jobs = JobsFor(line);
  if (jobs > 1) {
    done = OperateSideBySide(line, jobs, tell);
    signal = TakeBatchSignals();
  } else {
    for (const std::string& path : line.images) {
      signal = TakeBatchSignals();
      if (signal != 0) break;
      ProgressOnImage(done + 1, path);
      const ImageReport report = OperateOnImage(line.operation, path, line.dryRun);
      ClearProgress();
      ++done;
      tell(report);
      signal = TakeBatchSignals();
      if (signal != 0) break;
    }
  }
  ClearProgress();
  StatusLoopsTaken = false;
  StatusLoops.clear();
  StopBatchMachine();

  // Many lines are more than a reader takes in: the end says how they add up.
  if (!line.quiet && line.images.size() > 1 && done > 0)
    std::fputs((SummaryLine(tally, line.dryRun) + "\n").c_str(), err);
  if (signal != 0) {
    std::fprintf(err, "zelbor: stopped by %s after %zu of %zu images", SignalName(signal).c_str(),
                 done, line.images.size());
    if (done < line.images.size()) std::fputs("; the rest were not touched", err);
    std::fputs("\n", err);
    return 128 + signal;
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "zelbor: standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return allOk ? 0 : 1;
}
