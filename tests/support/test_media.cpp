#include "tests/support/test_media.h"

#include <cstring>

#include "platform/disk/drives.h"
#include "platform/disk/host_media.h"

namespace {

class MemoryMedium final : public Medium {
 public:
  MemoryMedium(std::shared_ptr<std::vector<std::uint8_t>> image, bool writeProtected)
      : image_(std::move(image)), writeProtected_(writeProtected) {}

  std::uint64_t Size() const override { return image_ ? image_->size() : 0; }
  bool WriteProtected() const override { return writeProtected_; }
  DosCode Read(std::uint64_t offset, void* data, std::size_t length) override {
    if (length) std::memcpy(data, image_->data() + offset, length);
    return DosOk;
  }
  DosCode Write(std::uint64_t offset, const void* data, std::size_t length) override {
    if (length) std::memcpy(image_->data() + offset, data, length);
    return DosOk;
  }
  DosCode Flush() override { return DosOk; }
  bool StillInDrive() override { return true; }

 private:
  std::shared_ptr<std::vector<std::uint8_t>> image_;
  bool writeProtected_;
};

class FaultyMedium final : public Medium {
 public:
  FaultyMedium(std::unique_ptr<Medium> inner, DeviceFaults* faults, std::string name)
      : inner_(std::move(inner)), faults_(faults), name_(std::move(name)) {}

  std::uint64_t Size() const override { return inner_->Size(); }
  bool WriteProtected() const override {
    return faults_->refuseReadWriteOpen || inner_->WriteProtected();
  }
  DosCode Read(std::uint64_t offset, void* data, std::size_t length) override {
    ++faults_->reads;
    if (faults_->beforeAccess) faults_->beforeAccess('r', faults_->reads);
    if (faults_->failReadNumber == faults_->reads) {
      Note(faults_->readErrno);
      return HostReadErrorCode(faults_->readErrno);
    }
    return inner_->Read(offset, data, length);
  }
  DosCode Write(std::uint64_t offset, const void* data, std::size_t length) override {
    DeviceFaults& faults = *faults_;
    ++faults.writes;
    if (faults.beforeAccess) faults.beforeAccess('w', faults.writes);
    if (faults.failWriteNumber != 0 &&
        (faults.writes == faults.failWriteNumber ||
         (faults.failLaterWrites && faults.writes > faults.failWriteNumber))) {
      Note(faults.writeErrno);
      return HostWriteErrorCode(faults.writeErrno);
    }
    if (faults.failWritesPast != 0 && offset + length > faults.failWritesPast) {
      Note(faults.writeErrno);
      return HostWriteErrorCode(faults.writeErrno);
    }
    faults.bytesWritten += length;
    return inner_->Write(offset, data, length);
  }
  DosCode Flush() override {
    ++faults_->flushes;
    if (faults_->failFlush) {
      Note(faults_->writeErrno);
      return HostWriteErrorCode(faults_->writeErrno);
    }
    return inner_->Flush();
  }
  bool StillInDrive() override { return inner_->StillInDrive(); }

 private:
  void Note(int error) const { NoteMediumFailure(name_ + ": " + HostErrorText(error)); }

  std::unique_ptr<Medium> inner_;
  DeviceFaults* faults_;
  std::string name_;
};

DeviceFaults Faults[2];

DeviceFaults* FaultsOf(std::uint8_t drive) {
  return drive >= 1 && drive <= 2 ? &Faults[drive - 1] : nullptr;
}

// Opens with opener, then puts the drive's fault wrapper around the medium.
MediumOpener WithDriveFaults(std::uint8_t drive, std::string name, MediumOpener opener) {
  return [drive, name = std::move(name), opener = std::move(opener)](
             std::unique_ptr<Medium>& medium) {
    const DosCode opened = opener(medium);
    if (opened == DosOk && medium) medium = WithFaults(std::move(medium), FaultsOf(drive), name);
    return opened;
  };
}

}  // namespace

std::unique_ptr<Medium> MakeMemoryMedium(std::shared_ptr<std::vector<std::uint8_t>> image,
                                         bool writeProtected) {
  return std::make_unique<MemoryMedium>(std::move(image), writeProtected);
}

std::unique_ptr<Medium> WithFaults(std::unique_ptr<Medium> inner, DeviceFaults* faults,
                                   std::string name) {
  return std::make_unique<FaultyMedium>(std::move(inner), faults, std::move(name));
}

void AssignImageDrive(std::uint8_t drive, const std::string& path) {
  if (!FaultsOf(drive)) return;
  *FaultsOf(drive) = DeviceFaults{};
  AssignDriveMedium(drive, WithDriveFaults(drive, path, [path](std::unique_ptr<Medium>& medium) {
                      return OpenPathMedium(path, medium);
                    }));
}

void AssignMemoryDrive(std::uint8_t drive, std::shared_ptr<std::vector<std::uint8_t>> image,
                       bool writeProtected) {
  if (!FaultsOf(drive)) return;
  *FaultsOf(drive) = DeviceFaults{};
  AssignDriveMedium(drive, WithDriveFaults(drive, "memory", [image, writeProtected](
                                                      std::unique_ptr<Medium>& medium) {
                      medium = MakeMemoryMedium(image, writeProtected);
                      return DosOk;
                    }));
}

void SetDriveFaults(std::uint8_t drive, const DeviceFaults& faults) {
  if (DeviceFaults* record = FaultsOf(drive)) *record = faults;
}

const DeviceFaults& DriveFaults(std::uint8_t drive) {
  static const DeviceFaults none;
  const DeviceFaults* record = FaultsOf(drive);
  return record ? *record : none;
}
