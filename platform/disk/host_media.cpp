#include "platform/disk/host_media.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/retry_on_interrupt.h"
#include "platform/disk/loop_devices.h"

namespace {

bool LoopHeldRefused = true;

bool RefusesWriting(int error) { return error == EACCES || error == EROFS || error == EPERM; }

// Takes the locks that keep other well-behaved programs off the medium
// while this one works on it: flock, which tools of this kind take, and a
// record lock over the whole file, which PC emulators take on their images
// (POSIX and open-file-description record locks conflict with each other;
// flock conflicts with neither, so both are needed). A reader takes a
// shared record lock, so that two readers may share an image. False when
// another program holds one of them; a file system without locks still
// lets the drive be used: refusing it would gain nothing. A look for a dry
// run (readOnlyOpen) holds a reader's record lock, which its descriptor
// allows, but is refused where a writer would be.
bool TakeLocks(int fd, bool forWriting, bool readOnlyOpen = false) {
  int result = RetryOnInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
  if (result < 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) return false;
  struct flock whole {};  // from offset 0, length 0: the whole file, however long
  whole.l_whence = SEEK_SET;
  if (forWriting && readOnlyOpen) {
    whole.l_type = F_WRLCK;
    if (::fcntl(fd, F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK) return false;
    whole = {};
    whole.l_whence = SEEK_SET;
    forWriting = false;
  }
  whole.l_type = forWriting ? F_WRLCK : F_RDLCK;
  result = RetryOnInterrupt([&] { return ::fcntl(fd, F_OFD_SETLK, &whole); });
  return !(result < 0 && (errno == EAGAIN || errno == EACCES));
}

// TransferFully through pread and pwrite.
int ReadFully(int fd, std::uint8_t* bytes, std::size_t length, std::uint64_t offset,
              std::size_t unit = 1) {
  return TransferFully(
      [&](std::size_t done, std::size_t count) {
        return ::pread(fd, bytes + done, count, static_cast<off_t>(offset + done));
      },
      length, unit);
}

int WriteFully(int fd, const std::uint8_t* bytes, std::size_t length, std::uint64_t offset,
               std::size_t unit = 1) {
  return TransferFully(
      [&](std::size_t done, std::size_t count) {
        return ::pwrite(fd, bytes + done, count, static_cast<off_t>(offset + done));
      },
      length, unit);
}

// A block device is read and written past the kernel's cache (O_DIRECT),
// through a buffer aligned for the device: the look for a changed disk
// must see the disk in the drive, not what the cache kept of the one
// before it, and what was written must be on the disk before the next
// look, or a swap would let the cache write it onto the new disk.
constexpr std::size_t DirectBufferBytes = 64 * 1024;
constexpr std::size_t DirectBufferAlignment = 4096;

struct FreeBuffer {
  void operator()(std::uint8_t* buffer) const { std::free(buffer); }
};
using DirectBuffer = std::unique_ptr<std::uint8_t, FreeBuffer>;

// An image file or a block device, open with its locks for one mount.
class PathMedium final : public Medium {
 public:
  // direct: the block device's buffer and its logical sector size; none
  // for an image file, which goes through the cache as any file does.
  // opened: what fstat gave for the open file, whose identity it keeps.
  PathMedium(std::string path, int fd, const struct stat& opened, std::uint64_t size,
             bool writeProtected, DirectBuffer direct, std::size_t sectorBytes)
      : path_(std::move(path)),
        fd_(fd),
        device_(opened.st_dev),
        inode_(opened.st_ino),
        special_(opened.st_rdev),
        size_(size),
        writeProtected_(writeProtected),
        direct_(std::move(direct)),
        sectorBytes_(sectorBytes),
        lengthSeen_(static_cast<std::uint64_t>(opened.st_size)),
        lengthFresh_(false) {}
  ~PathMedium() override { ::close(fd_); }
  PathMedium(const PathMedium&) = delete;
  PathMedium& operator=(const PathMedium&) = delete;

  std::uint64_t Size() const override { return size_; }
  bool WriteProtected() const override { return writeProtected_; }
  bool KernelRefusesChangedMedium() const override { return direct_ != nullptr; }

  DosCode Read(std::uint64_t offset, void* data, std::size_t length) override {
    auto* bytes = static_cast<std::uint8_t*>(data);
    if (direct_) return DirectRead(offset, bytes, length);
    const int failed = ReadFully(fd_, bytes, length, offset);
    if (failed == 0) return DosOk;
    if (failed < 0) {
      // The image ended early: it was cut short under us.
      lengthFresh_ = false;
      const DosCode whole = CheckWhole();
      if (whole != DosOk) return whole;
      NoteMediumFailure(path_ + ": the image ended before its size");
      return DosReadFault;
    }
    return ReadFailure(failed);
  }

  DosCode Write(std::uint64_t offset, const void* data, std::size_t length) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (direct_) return DirectWrite(offset, bytes, length);
    // A write past the end of a file makes it longer, with a hole where
    // its lost part was: an image cut short is never written again.
    const DosCode whole = CheckWhole();
    if (whole != DosOk) return whole;
    const int failed = WriteFully(fd_, bytes, length, offset);
    return failed == 0 ? DosOk : WriteFailure(failed);
  }

  DosCode Flush() override {
    // The data is what matters; the image's size never changes and its
    // times need not reach the disk first.
    const int result = RetryOnInterrupt([&] { return ::fdatasync(fd_); });
    // A flush can take long enough for another program to cut the image:
    // the next write looks at its length again.
    lengthFresh_ = false;
    return result == 0 ? DosOk : WriteFailure(errno);
  }

  // The file at the path is the open one (the same inode: an image
  // replaced under its path is another disk). A look starts an operation:
  // its first write looks at the image's length again.
  bool StillInDrive() override {
    lengthFresh_ = false;
    struct stat atPath {};
    if (::stat(path_.c_str(), &atPath) != 0) return false;
    return atPath.st_dev == device_ && atPath.st_ino == inode_ && atPath.st_rdev == special_;
  }

 private:
  DosCode ReadFailure(int error) {
    NoteMediumFailure(path_ + ": " + HostErrorText(error));
    return HostReadErrorCode(error);
  }

  DosCode WriteFailure(int error) {
    if (error < 0) {
      NoteMediumFailure(path_ + ": the medium took no more bytes");
      return DosWriteFault;
    }
    NoteMediumFailure(path_ + ": " + HostErrorText(error));
    return HostWriteErrorCode(error);
  }

  // An image file shorter than when it was opened has lost part of the
  // disk, as if the disk had been taken out in the middle. The length is
  // looked at before the first write of an operation (and after a flush or
  // a short read); the writes that follow it in the same burst come within
  // moments, with nothing of this program's between them.
  DosCode CheckWhole() {
    if (!lengthFresh_) {
      struct stat now {};
      if (::fstat(fd_, &now) != 0) return ReadFailure(errno);
      lengthSeen_ = static_cast<std::uint64_t>(now.st_size);
      lengthFresh_ = true;
    }
    const std::uint64_t length = lengthSeen_;
    if (length >= size_) return DosOk;
    NoteMediumFailure(path_ + ": the image was cut short to " + std::to_string(length) + " of its " +
                      std::to_string(size_) + " bytes");
    return DosDriveNotReady;
  }

  std::uint64_t AlignDown(std::uint64_t offset) const { return offset / sectorBytes_ * sectorBytes_; }
  std::size_t AlignUp(std::size_t length) const {
    return (length + sectorBytes_ - 1) / sectorBytes_ * sectorBytes_;
  }

  // Whole sectors from start into the direct buffer.
  DosCode ReadSectors(std::uint64_t start, std::size_t span) {
    const int failed = ReadFully(fd_, direct_.get(), span, start, sectorBytes_);
    if (failed == 0) return DosOk;
    if (failed > 0) return ReadFailure(failed);
    NoteMediumFailure(path_ + ": the device ended before its size");
    return DosReadFault;
  }

  DosCode DirectRead(std::uint64_t offset, std::uint8_t* bytes, std::size_t length) {
    while (length > 0) {
      const std::uint64_t start = AlignDown(offset);
      const auto skip = static_cast<std::size_t>(offset - start);
      const std::size_t span = std::min(DirectBufferBytes, AlignUp(skip + length));
      const DosCode read = ReadSectors(start, span);
      if (read != DosOk) return read;
      const std::size_t piece = std::min(length, span - skip);
      std::memcpy(bytes, direct_.get() + skip, piece);
      bytes += piece;
      offset += piece;
      length -= piece;
    }
    return DosOk;
  }

  DosCode DirectWrite(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length) {
    while (length > 0) {
      const std::uint64_t start = AlignDown(offset);
      const auto skip = static_cast<std::size_t>(offset - start);
      const std::size_t span = std::min(DirectBufferBytes, AlignUp(skip + length));
      const std::size_t piece = std::min(length, span - skip);
      if (piece != span) {
        // The sectors the write covers only in part keep the rest of
        // their bytes.
        const DosCode read = ReadSectors(start, span);
        if (read != DosOk) return read;
      }
      std::memcpy(direct_.get() + skip, bytes, piece);
      const int failed = WriteFully(fd_, direct_.get(), span, start, sectorBytes_);
      if (failed != 0) return WriteFailure(failed);
      bytes += piece;
      offset += piece;
      length -= piece;
    }
    return DosOk;
  }

  std::string path_;
  int fd_;
  dev_t device_;
  ino_t inode_;
  dev_t special_;
  std::uint64_t size_;
  bool writeProtected_;
  DirectBuffer direct_;
  std::size_t sectorBytes_;
  std::uint64_t lengthSeen_;  // of the image file, as the latest fstat gave it
  bool lengthFresh_;          // since the latest look, flush or short read
};

DosCode OpenFailure(const std::string& path, const std::string& reason) {
  NoteMediumFailure(path + ": " + reason);
  return DosDriveNotReady;
}

// The logical sector size that direct transfers on the device must keep to.
std::size_t DeviceSectorBytes(int fd, std::uint64_t deviceBytes) {
  int bytes = 0;
  if (::ioctl(fd, BLKSSZGET, &bytes) != 0) bytes = 0;
  return DirectSectorBytes(bytes, deviceBytes);
}

}  // namespace

int TransferFully(const HostTransfer& transfer, std::size_t length, std::size_t unit) {
  std::size_t done = 0;
  while (done < length) {
    const long count = RetryOnInterrupt([&] { return transfer(done, length - done); });
    if (count < 0) return errno;
    const std::size_t whole = static_cast<std::size_t>(count) / unit * unit;
    if (whole == 0) return -1;
    done += whole;
  }
  return 0;
}

std::size_t DirectSectorBytes(int reported, std::uint64_t deviceBytes) {
  if (reported >= 512 && static_cast<std::size_t>(reported) <= DirectBufferAlignment &&
      (reported & (reported - 1)) == 0)
    return static_cast<std::size_t>(reported);
  // The device's sectors divide its size: the largest power of two that
  // does, up to what the buffer is aligned for, is a multiple of them, and
  // a transfer in it never reaches past the device's end. 4096 alone would
  // on a device of an odd number of 512-byte sectors.
  std::size_t bytes = DirectBufferAlignment;
  while (bytes > 512 && deviceBytes % bytes != 0) bytes /= 2;
  return bytes;
}

std::string HostErrorText(int error) {
  // The English text whatever the locale: the lines outside the screen are
  // English.
  const char* text = ::strerrordesc_np(error);
  return text ? text : "error " + std::to_string(error);
}

DosCode HostWriteErrorCode(int error) {
  if (RefusesWriting(error)) return DosWriteProtected;
  if (error == ENOMEDIUM) return DosDriveNotReady;
  return DosWriteFault;
}

DosCode HostReadErrorCode(int error) {
  if (error == ENOMEDIUM) return DosDriveNotReady;
  return DosReadFault;
}

void RefuseLoopHeldImages(bool refuse) { LoopHeldRefused = refuse; }

namespace {

DosCode OpenPath(const std::string& path, std::unique_ptr<Medium>& medium, bool readOnlyOpen) {
  medium.reset();
  if (path.empty()) return DosDriveNotReady;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return OpenFailure(path, HostErrorText(errno));
  const bool blockDevice = S_ISBLK(info.st_mode);
  if (!blockDevice && !S_ISREG(info.st_mode)) {
    NoteRefusal({MediumRefusal::NotADisk});
    return OpenFailure(path, "neither an image file nor a block device");
  }

  // O_EXCL on a block device makes the open exclusive (it fails with EBUSY
  // while the device is mounted or held by another exclusive opener).
  const int flags = O_CLOEXEC | O_NOCTTY | (blockDevice ? O_EXCL | O_DIRECT : 0);
  bool writeProtected = false;
  int fd = -1;
  if (readOnlyOpen) {
    // Whether an open for writing would be refused, without one: the
    // permissions (of the effective user, root included), a file system
    // mounted read-only, an immutable file.
    writeProtected = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 &&
                     RefusesWriting(errno);
  } else {
    fd = RetryOnInterrupt([&] { return ::open(path.c_str(), flags | O_RDWR); });
    if (fd < 0 && RefusesWriting(errno)) writeProtected = true;
  }
  if (fd < 0 && (readOnlyOpen || writeProtected))
    fd = RetryOnInterrupt([&] { return ::open(path.c_str(), flags | O_RDONLY); });
  if (fd < 0) return OpenFailure(path, HostErrorText(errno));

  const auto fail = [&](const std::string& reason) {
    ::close(fd);
    return OpenFailure(path, reason);
  };
  if (::fstat(fd, &info) != 0) return fail(HostErrorText(errno));
  if ((!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) || S_ISBLK(info.st_mode) != blockDevice)
    return fail("changed while it was opened");
  // The kernel writes the cached FAT and directory of a volume mounted from
  // a loop device back to its backing file when it likes, and no lock keeps
  // it off; the file that is open here is the one looked for, whatever name
  // reached it. A block device is opened with O_EXCL, which a mounted one
  // refuses.
  if (!blockDevice && LoopHeldRefused) {
    RefusalNote held;
    held.holder = LoopDeviceHolding(info);
    if (!held.holder.empty()) {
      held.kind = MediumRefusal::HeldByLoopDevice;
      NoteRefusal(held);
      return fail("attached to the loop device " + held.holder);
    }
  }
  if (!TakeLocks(fd, !writeProtected, readOnlyOpen))
    return fail("in use by another program, which holds a lock on it");
  std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  DirectBuffer direct;
  std::size_t sectorBytes = 0;
  if (blockDevice) {
    if (::ioctl(fd, BLKGETSIZE64, &size) != 0) return fail(HostErrorText(errno));
    int readOnly = 0;
    if (::ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly) writeProtected = true;
    sectorBytes = DeviceSectorBytes(fd, size);
    direct.reset(static_cast<std::uint8_t*>(
        std::aligned_alloc(DirectBufferAlignment, DirectBufferBytes)));
    if (!direct) return fail(HostErrorText(ENOMEM));
  }
  medium = std::make_unique<PathMedium>(path, fd, info, size, writeProtected, std::move(direct),
                                        sectorBytes);
  return DosOk;
}

}  // namespace

DosCode OpenPathMedium(const std::string& path, std::unique_ptr<Medium>& medium) {
  return OpenPath(path, medium, false);
}

DosCode OpenPathMediumToLook(const std::string& path, std::unique_ptr<Medium>& medium) {
  return OpenPath(path, medium, true);
}
