// How the command line puts each image into drive A: of the modelled PC.
// The program uses this class as it is; a test hands OperateOnImage or
// RunBatch one of its own that puts media with injected faults there.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "program/dry_run_medium.h"

// The program's own way, which DriveAssigner's methods take as they are.
// The image at path in drive A:. onlyReading (--status): opened for reading
// only, with locks that other readers share.
void PutImageInDriveA(const std::string& path, bool onlyReading);
// A dry run's image: opened for reading only at every mount, and what the
// operation writes kept in writes, so that nothing the run does can reach
// the image.
void PutDryRunImageInDriveA(const std::string& path, std::shared_ptr<DryRunWrites> writes);

class DriveAssigner {
 public:
  virtual ~DriveAssigner() = default;
  // As PutImageInDriveA and PutDryRunImageInDriveA. Called on the thread
  // that runs the image, with --jobs on several at once.
  virtual void PutImage(const std::string& path, bool onlyReading) {
    PutImageInDriveA(path, onlyReading);
  }
  virtual void PutDryRunImage(const std::string& path, std::shared_ptr<DryRunWrites> writes) {
    PutDryRunImageInDriveA(path, std::move(writes));
  }
};
