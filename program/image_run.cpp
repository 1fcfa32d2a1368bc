#include "program/image_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>

#include "platform/base/shown_text.h"
#include "platform/batch/batch_host.h"
#include "platform/disk/drives.h"
#include "platform/disk/host_media.h"
#include "platform/disk/loop_devices.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/program_exit.h"
#include "program/device_access_hint.h"
#include "program/dry_run_words.h"
#include "program/image_path.h"
#include "program/image_work.h"
#include "program/report_words.h"
#include "protect/operation_result.h"

namespace {

// A status reads the image even while a loop device holds it, and says
// so: one look for the image, where every open would look otherwise. A
// run over many images looks at the loop devices once, at its start: it
// writes nothing, and a device attached while it runs is named from the
// next run on.
void NoteLoopHolder(ImageReport& report, const std::vector<LoopBacking>* loops) {
  // No loop device was attached when the run began: none holds this image,
  // and it need not be looked at again.
  if (loops && loops->empty()) return;
  struct stat image {};
  if (::stat(report.path.c_str(), &image) != 0 || !S_ISREG(image.st_mode)) return;
  report.loopDevice =
      loops ? LoopDeviceAmong(*loops, image) : LoopDeviceHolding(image);
  if (report.loopDevice.empty()) return;
  report.message += "; attached to the loop device " + report.loopDevice +
                    ", so --protect, --remove and --renew leave it alone: " + LoopDeviceAdvice(report.loopDevice);
}

// The report of an image whose operation the error stop ended (a failed
// write, a read-only file refused ...): the DOS code, the host's own
// reason, and what the stop left, looked at afresh, since nobody knows
// what of the call that failed reached the disk.
ImageReport ErrorStopReport(ImageOperation operation, const std::string& path, std::uint16_t code,
                            ImageWork& work, const std::function<void()>& putInDrive) {
  // The error stop ends this image only: the files it left open were
  // closed on the way out, as DOS does at a program's end.
  TakeBatchConsoleText();
  // The host's own words for the failure ("File too large"), without the
  // program's and the image's name in front, which the line has already.
  std::string hostReason = TakeBatchErrorText();
  const std::string named = "zelbor: " + ShownName(path) + ": ";
  if (hostReason.rfind(named, 0) == 0) hostReason.erase(0, named.size());
  while (!hostReason.empty() && hostReason.back() == '\n') hostReason.pop_back();
  // The disk (an image replaced under its path, a floppy swapped) was
  // found changed under the fill file: what the writing left is on the
  // disk it began on, which the path no longer reaches.
  const bool swapped = DiskChangedUnderAWrittenFile(1);
  const std::uint32_t unitsWritten = LatestResult.unitsWritten;
  ImageReport report;
  report.path = path;
  report.operation = operation;
  Ends(report, ImageOutcome::ErrorStop);
  SetError(report, code);
  // What the stop left behind is read afresh, with the status codes of
  // the failed call forgotten.
  ResetDosServices();
  putInDrive();
  const bool heldAgain = HoldDrive(1) == 0;
  std::string tail;
  try {
    // Nothing looks at the disk again between the examination and the
    // operation that stopped: the probe's finding is the examination's.
    tail = work.LookAfterFailure(report, LatestResult.probe == OutcomeFillFileFound);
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
  return report;
}

}  // namespace

ImageReport OperateOnImage(ImageOperation operation, const std::string& path,
                           const ImageRunSettings& settings) {
  const bool dryRun = settings.dryRun;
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
  // A dry run's writes, which every mount of its image reads back.
  const std::shared_ptr<DryRunWrites> writes = dryRun ? std::make_shared<DryRunWrites>() : nullptr;
  const bool reading = operation == ImageOperation::Status;
  // Without an assigner of a test's, no object is called at all: the
  // program's own way needs none, and UndefinedBehaviorSanitizer's check of
  // a virtual call takes a file descriptor, which a process that has run
  // out of them (as one of the tests makes it) cannot give it.
  DriveAssigner* const drives = settings.drives;
  const auto putInDrive = [&] {
    if (writes && drives)
      drives->PutDryRunImage(path, writes);
    else if (writes)
      PutDryRunImageInDriveA(path, writes);
    else if (drives)
      drives->PutImage(path, reading);
    else
      PutImageInDriveA(path, reading);
  };
  putInDrive();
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
      return report;
    }
  }
  ImageWork work(dryRun, settings.progress);
  try {
    work.Operate(report, operation);
    if (reading) NoteLoopHolder(report, settings.statusLoops);
  } catch (const ProgramExit& stop) {
    if (settings.progress) settings.progress->FillEnds();
    report = ErrorStopReport(operation, path, static_cast<std::uint16_t>(stop.code), work,
                             putInDrive);
  } catch (const std::exception& failure) {
    if (settings.progress) settings.progress->FillEnds();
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
  if (writes)
    TellDryRun(report, work.Start(), writes->bytesWritten != 0,
               report.outcome == ImageOutcome::Removed ? work.StrayWords(path) : "");
  const std::string hint = AccessHintForOutcome(path, report.outcome);
  if (!hint.empty()) report.message += "; " + hint;
  return report;
}

ImageReport OperateOnImage(ImageOperation operation, const std::string& path, bool dryRun) {
  ImageRunSettings settings;
  settings.dryRun = dryRun;
  return OperateOnImage(operation, path, settings);
}
