// What the command line does with one image: put it into drive A:, hold
// it for the whole operation, run the operation on it (program/image_work.h),
// and turn the error stop, a failed final flush and a dry run into the
// report's words.
#pragma once

#include <string>
#include <vector>

#include "platform/disk/loop_devices.h"
#include "program/batch_progress.h"
#include "program/command_line.h"
#include "program/drive_assigner.h"
#include "program/image_report.h"

// What the run over the line gives each image.
struct ImageRunSettings {
  // How the image gets into the drive; null for the image itself.
  DriveAssigner* drives = nullptr;
  // The loop devices with their backing files as a run of --status found
  // them when it began; null: looked at for the image itself.
  const std::vector<LoopBacking>* statusLoops = nullptr;
  // The progress line that a fill moves; null for none.
  BatchProgress* progress = nullptr;
  // On the image opened for reading only, with what the operation writes
  // kept in memory; the report tells what the operation would do.
  bool dryRun = false;
};

// Runs the operation on the image. Expects the batch machine and the
// system's batch start-up (StartBatchMachine, StartBatchRun).
ImageReport OperateOnImage(ImageOperation operation, const std::string& path,
                           const ImageRunSettings& settings);
// The same with the images themselves, no progress line, no loop devices
// looked at before.
ImageReport OperateOnImage(ImageOperation operation, const std::string& path, bool dryRun = false);
