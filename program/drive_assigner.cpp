#include "program/drive_assigner.h"

#include "platform/disk/host_media.h"
#include "platform/disk/drives.h"

void PutImageInDriveA(const std::string& path, bool onlyReading) {
  if (!onlyReading) {
    AssignDrive(1, path);
    return;
  }
  AssignDriveMedium(1, [path](std::unique_ptr<Medium>& medium) {
    return OpenPathMediumToRead(path, medium);
  });
}

void PutDryRunImageInDriveA(const std::string& path, std::shared_ptr<DryRunWrites> writes) {
  AssignDriveMedium(1, DryRunOpener(
                           [path](std::unique_ptr<Medium>& medium) {
                             return OpenPathMediumToLook(path, medium);
                           },
                           std::move(writes)));
}
