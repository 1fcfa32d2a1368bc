/*
 * Gives the layers above one medium of bytes, held in an image file, a block device or a shared
 * vector. The open functions fill a BlockDevice, and its size and protection flag then bound every
 * read and write. Faults, when installed, are counted and applied before any data moves. A write
 * marks the device unflushed, and that mark decides whether DeviceFlush has work to do. Host
 * errors from reading, writing and flushing become DOS codes here, while a failed open is always
 * DosDriveNotReady.
 */
#include "platform/disk/block_device.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// OpenPathDevice also uses this test to decide whether a failed read-write open is worth repeating
// read-only.
bool RefusesWriting(int error) { return error == EACCES || error == EROFS || error == EPERM; }

// A host write that the medium refuses as such is the write-protect error;
// everything else (EIO, ENOSPC, EFBIG, EDQUOT...) is a write fault.
DosCode WriteErrorCode(int error) {
  if (RefusesWriting(error)) return DosWriteProtected;
  if (error == ENOMEDIUM) return DosDriveNotReady;
  return DosWriteFault;
}

DosCode ReadErrorCode(int error) {
  if (error == ENOMEDIUM) return DosDriveNotReady;
  return DosReadFault;
}

int OpenWithoutInterrupt(const char* path, int flags) {
  int fd;
  do fd = ::open(path, flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes the lock that keeps another well-behaved program off the medium
// while this one works on it. A file system without locks still lets the
// drive be used: refusing it would gain nothing.
bool TakeExclusiveLock(int fd) {
  // LOCK_NB makes flock fail at once when another holder has the lock, instead of waiting for it.
  int result;
  do result = ::flock(fd, LOCK_EX | LOCK_NB);
  while (result < 0 && errno == EINTR);
  return result == 0 || (errno != EWOULDBLOCK && errno != EAGAIN);
}

}  // namespace

DosCode OpenPathDevice(const std::string& path, DeviceFaults* faults, BlockDevice& device) {
  // The old medium goes first, so after a failed open the device has kind None and reads, writes
  // and flushes answer DosDriveNotReady.
  CloseDevice(device);
  if (path.empty()) return DosDriveNotReady;
  struct stat info {};
  // The kind must be known before the open, because O_EXCL is asked for only on a block device.
  if (::stat(path.c_str(), &info) != 0) return DosDriveNotReady;
  const bool blockDevice = S_ISBLK(info.st_mode);
  if (!blockDevice && !S_ISREG(info.st_mode)) return DosDriveNotReady;

  // O_EXCL on a block device makes the open exclusive (it fails with EBUSY
  // while the device is mounted or held by another exclusive opener).
  int flags = O_CLOEXEC | O_NOCTTY | (blockDevice ? O_EXCL : 0);
  bool writeProtected = false;
  int fd = -1;
  // Setting errno sends the simulated refusal down the same read-only path as a real one.
  if (faults && faults->refuseReadWriteOpen) {
    errno = EACCES;
  } else {
    fd = OpenWithoutInterrupt(path.c_str(), flags | O_RDWR);
  }
  if (fd < 0 && RefusesWriting(errno)) {
    writeProtected = true;
    fd = OpenWithoutInterrupt(path.c_str(), flags | O_RDONLY);
  }
  if (fd < 0) return DosDriveNotReady;

  // The path may lead to something else since the stat above, so the kind is taken again from the
  // open descriptor; everything below relies on this second answer.
  if (::fstat(fd, &info) != 0 || (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) ||
      !TakeExclusiveLock(fd)) {
    ::close(fd);
    return DosDriveNotReady;
  }
  std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  // st_size does not give the capacity of a block device, so the driver is asked for it in bytes.
  if (S_ISBLK(info.st_mode)) {
    if (::ioctl(fd, BLKGETSIZE64, &size) != 0) {
      ::close(fd);
      return DosDriveNotReady;
    }
    int readOnly = 0;
    // A device can be marked read-only although the read-write open succeeded. If this query
    // fails, the flag stays as the open left it.
    if (::ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly) writeProtected = true;
  }
  device.kind = S_ISBLK(info.st_mode) ? DeviceKind::BlockDev : DeviceKind::ImageFile;
  device.fd = fd;
  device.size = size;
  device.writeProtected = writeProtected;
  device.unflushed = false;
  device.faults = faults;
  return DosOk;
}

void OpenMemoryDevice(std::shared_ptr<std::vector<std::uint8_t>> image, bool writeProtected,
                      DeviceFaults* faults, BlockDevice& device) {
  CloseDevice(device);
  device.kind = DeviceKind::Memory;
  device.memory = std::move(image);
  // The size is taken once and later range checks use it, so whoever shares the vector must not
  // shrink it while the device is open.
  device.size = device.memory ? device.memory->size() : 0;
  device.writeProtected = writeProtected;
  device.unflushed = false;
  device.faults = faults;
}

bool PathStillLeadsTo(const std::string& path, const BlockDevice& device) {
  if (device.kind == DeviceKind::Memory) return true;
  struct stat atPath {};
  struct stat open {};
  if (::stat(path.c_str(), &atPath) != 0 || ::fstat(device.fd, &open) != 0) return false;
  // The open descriptor keeps the old file, so an image renamed over the path shows up as a
  // different inode.
  return atPath.st_dev == open.st_dev && atPath.st_ino == open.st_ino &&
         atPath.st_rdev == open.st_rdev;
}

void CloseDevice(BlockDevice& device) {
  if (device.fd >= 0) ::close(device.fd);
  // The reset puts fd back to -1, which makes a second close harmless, and drops this device's
  // share of a memory image.
  device = BlockDevice{};
}

DosCode DeviceRead(BlockDevice& device, std::uint64_t offset, void* data, std::size_t length) {
  if (device.kind == DeviceKind::None) return DosDriveNotReady;
  // The subtraction avoids the overflow that offset + length could have. With size 1000 and offset
  // 900, a length of 100 passes and 101 fails.
  if (offset > device.size || length > device.size - offset) return DosReadFault;
  if (device.faults) {
    ++device.faults->reads;
    // One call counts as one read, however many pread calls it takes. The first is number 1, so a
    // failReadNumber of 0 does not match it.
    if (device.faults->failReadNumber == device.faults->reads)
      return ReadErrorCode(device.faults->readErrno);
  }
  if (device.kind == DeviceKind::Memory) {
    if (length) std::memcpy(data, device.memory->data() + offset, length);
    return DosOk;
  }
  auto* bytes = static_cast<std::uint8_t*>(data);
  while (length > 0) {
    // pread may deliver less than asked, so pointer, offset and length advance together until
    // nothing is left.
    const ssize_t got = ::pread(device.fd, bytes, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ReadErrorCode(errno);
    if (got == 0) return DosReadFault;  // the medium shrank under us
    bytes += got;
    offset += static_cast<std::uint64_t>(got);
    length -= static_cast<std::size_t>(got);
  }
  return DosOk;
}

DosCode DeviceWrite(BlockDevice& device, std::uint64_t offset, const void* data,
                    std::size_t length) {
  if (device.kind == DeviceKind::None) return DosDriveNotReady;
  // Protection is tested before the range and the fault counters, so a refused write is not
  // counted.
  if (device.writeProtected) return DosWriteProtected;
  // Never a byte outside the medium, whatever the layers above computed.
  if (offset > device.size || length > device.size - offset) return DosGeneralFailure;
  if (device.faults) {
    DeviceFaults& faults = *device.faults;
    ++faults.writes;
    // With failWriteNumber 3, writes 1 and 2 pass and 3 fails; write 4 fails too only if
    // failLaterWrites is set.
    if (faults.failWriteNumber != 0 &&
        (faults.writes == faults.failWriteNumber ||
         (faults.failLaterWrites && faults.writes > faults.failWriteNumber)))
      return WriteErrorCode(faults.writeErrno);
    faults.bytesWritten += length;
  }
  // Set before the data moves, because a write that fails halfway may already have changed the
  // medium.
  device.unflushed = true;
  if (device.kind == DeviceKind::Memory) {
    if (length) std::memcpy(device.memory->data() + offset, data, length);
    return DosOk;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    const ssize_t put = ::pwrite(device.fd, bytes, length, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return WriteErrorCode(errno);
    if (put == 0) return DosWriteFault;
    bytes += put;
    offset += static_cast<std::uint64_t>(put);
    length -= static_cast<std::size_t>(put);
  }
  return DosOk;
}

DosCode DeviceFlush(BlockDevice& device) {
  if (device.kind == DeviceKind::None) return DosDriveNotReady;
  if (!device.unflushed) return DosOk;
  if (device.faults) {
    ++device.faults->flushes;
    if (device.faults->failFlush) return WriteErrorCode(device.faults->writeErrno);
  }
  if (device.kind != DeviceKind::Memory) {
    // The data is what matters; the image's size never changes and its
    // times need not reach the disk first.
    int result;
    do result = ::fdatasync(device.fd);
    while (result < 0 && errno == EINTR);
    if (result != 0) return WriteErrorCode(errno);
  }
  // Reached only on success: after a failed flush the mark stays, and the next call tries again.
  device.unflushed = false;
  return DosOk;
}
