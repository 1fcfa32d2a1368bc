/*
 * Passes reads, writes and flushes to a drive's open medium after checking them against the state
 * copied from it at opening, and keeps two per-thread notes on failures. Before OpenDevice
 * succeeds, and after CloseDevice, transfers answer DosDriveNotReady. Taking the failure text
 * empties it, while the refusal stays readable until replaced or forgotten.
 */
#include "platform/disk/disk_io.h"

namespace {

// Per thread (thread_local): a run over many images side by side (--jobs)
// gives each thread a machine and a system of its own.
thread_local std::string MediumFailure;
thread_local RefusalNote Refusal;

}  // namespace

void NoteMediumFailure(std::string reason) { MediumFailure = std::move(reason); }

std::string TakeMediumFailure() {
  std::string reason = std::move(MediumFailure);
  // A moved-from string has an unspecified value; clearing it makes the next call return "".
  MediumFailure.clear();
  return reason;
}

void NoteRefusal(const RefusalNote& note) { Refusal = note; }

RefusalNote LatestRefusal() { return Refusal; }

void ForgetRefusal() { Refusal = RefusalNote{}; }

DosCode OpenDevice(const MediumOpener& opener, BlockDevice& device) {
  // The old medium closes first, giving back its lock before the opener runs; a failed open
  // therefore leaves the device closed.
  CloseDevice(device);
  std::unique_ptr<Medium> medium;
  const DosCode opened = opener ? opener(medium) : DosDriveNotReady;
  if (opened != DosOk) return opened;
  if (!medium) return DosDriveNotReady;
  device.size = medium->Size();
  device.writeProtected = medium->WriteProtected();
  device.guardedByKernel = medium->KernelRefusesChangedMedium();
  device.unflushed = false;
  device.medium = std::move(medium);
  return DosOk;
}

void CloseDevice(BlockDevice& device) { device = BlockDevice{}; }

bool DeviceStillInDrive(BlockDevice& device) {
  return device.medium && device.medium->StillInDrive();
}

DosCode DeviceRead(BlockDevice& device, std::uint64_t offset, void* data, std::size_t length) {
  if (!device.medium) return DosDriveNotReady;
  // Subtracting avoids overflow in offset + length: with size 1000 and offset 900, length 200
  // exceeds the remaining 100.
  if (offset > device.size || length > device.size - offset) return DosReadFault;
  return device.medium->Read(offset, data, length);
}

DosCode DeviceWrite(BlockDevice& device, std::uint64_t offset, const void* data,
                    std::size_t length) {
  if (!device.medium) return DosDriveNotReady;
  if (device.writeProtected) return DosWriteProtected;
  // Never a byte outside the medium, whatever the layers above computed.
  if (offset > device.size || length > device.size - offset) return DosGeneralFailure;
  // Set before the write, since a failed one may still have changed some bytes.
  device.unflushed = true;
  return device.medium->Write(offset, data, length);
}

DosCode DeviceFlush(BlockDevice& device) {
  if (!device.medium) return DosDriveNotReady;
  if (!device.unflushed) return DosOk;
  const DosCode result = device.medium->Flush();
  // A failed flush keeps the flag, so the next call tries again.
  if (result == DosOk) device.unflushed = false;
  return result;
}
