#include "platform/disk/host_media.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool RefusesWriting(int error) { return error == EACCES || error == EROFS || error == EPERM; }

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
  int result;
  do result = ::flock(fd, LOCK_EX | LOCK_NB);
  while (result < 0 && errno == EINTR);
  return result == 0 || (errno != EWOULDBLOCK && errno != EAGAIN);
}

// An image file or a block device, open with its lock for one mount.
class PathMedium final : public Medium {
 public:
  PathMedium(std::string path, int fd, std::uint64_t size, bool writeProtected)
      : path_(std::move(path)), fd_(fd), size_(size), writeProtected_(writeProtected) {}
  ~PathMedium() override { ::close(fd_); }
  PathMedium(const PathMedium&) = delete;
  PathMedium& operator=(const PathMedium&) = delete;

  std::uint64_t Size() const override { return size_; }
  bool WriteProtected() const override { return writeProtected_; }

  DosCode Read(std::uint64_t offset, void* data, std::size_t length) override {
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (length > 0) {
      const ssize_t got = ::pread(fd_, bytes, length, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return HostReadErrorCode(errno);
      if (got == 0) return DosReadFault;  // the medium shrank under us
      bytes += got;
      offset += static_cast<std::uint64_t>(got);
      length -= static_cast<std::size_t>(got);
    }
    return DosOk;
  }

  DosCode Write(std::uint64_t offset, const void* data, std::size_t length) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (length > 0) {
      const ssize_t put = ::pwrite(fd_, bytes, length, static_cast<off_t>(offset));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return HostWriteErrorCode(errno);
      if (put == 0) return DosWriteFault;
      bytes += put;
      offset += static_cast<std::uint64_t>(put);
      length -= static_cast<std::size_t>(put);
    }
    return DosOk;
  }

  DosCode Flush() override {
    // The data is what matters; the image's size never changes and its
    // times need not reach the disk first.
    int result;
    do result = ::fdatasync(fd_);
    while (result < 0 && errno == EINTR);
    return result == 0 ? DosOk : HostWriteErrorCode(errno);
  }

  bool StillInDrive() override {
    struct stat atPath {};
    struct stat open {};
    if (::stat(path_.c_str(), &atPath) != 0 || ::fstat(fd_, &open) != 0) return false;
    return atPath.st_dev == open.st_dev && atPath.st_ino == open.st_ino &&
           atPath.st_rdev == open.st_rdev;
  }

 private:
  std::string path_;
  int fd_;
  std::uint64_t size_;
  bool writeProtected_;
};

}  // namespace

DosCode HostWriteErrorCode(int error) {
  if (RefusesWriting(error)) return DosWriteProtected;
  if (error == ENOMEDIUM) return DosDriveNotReady;
  return DosWriteFault;
}

DosCode HostReadErrorCode(int error) {
  if (error == ENOMEDIUM) return DosDriveNotReady;
  return DosReadFault;
}

DosCode OpenPathMedium(const std::string& path, std::unique_ptr<Medium>& medium) {
  medium.reset();
  if (path.empty()) return DosDriveNotReady;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return DosDriveNotReady;
  const bool blockDevice = S_ISBLK(info.st_mode);
  if (!blockDevice && !S_ISREG(info.st_mode)) return DosDriveNotReady;

  // O_EXCL on a block device makes the open exclusive (it fails with EBUSY
  // while the device is mounted or held by another exclusive opener).
  const int flags = O_CLOEXEC | O_NOCTTY | (blockDevice ? O_EXCL : 0);
  bool writeProtected = false;
  int fd = OpenWithoutInterrupt(path.c_str(), flags | O_RDWR);
  if (fd < 0 && RefusesWriting(errno)) {
    writeProtected = true;
    fd = OpenWithoutInterrupt(path.c_str(), flags | O_RDONLY);
  }
  if (fd < 0) return DosDriveNotReady;

  if (::fstat(fd, &info) != 0 || (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) ||
      !TakeExclusiveLock(fd)) {
    ::close(fd);
    return DosDriveNotReady;
  }
  std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  if (S_ISBLK(info.st_mode)) {
    if (::ioctl(fd, BLKGETSIZE64, &size) != 0) {
      ::close(fd);
      return DosDriveNotReady;
    }
    int readOnly = 0;
    if (::ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly) writeProtected = true;
  }
  medium = std::make_unique<PathMedium>(path, fd, size, writeProtected);
  return DosOk;
}
