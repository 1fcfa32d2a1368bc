#include "platform/disk/host_media.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/retry_on_interrupt.h"
#include "platform/base/shown_text.h"
#include "platform/disk/kernel_mounts.h"
#include "platform/disk/loop_devices.h"

namespace {

// Per thread (thread_local): a run over many images side by side (--jobs)
// gives each thread a machine and a system of its own.
thread_local bool LoopHeldRefused = true;

bool RefusesWriting(int error) { return error == EACCES || error == EROFS || error == EPERM; }

DosCode NoMediumFailure(const std::string& path);
// How an open holds its medium.
enum class Holding : std::uint8_t {
  Writer,         // to write: alone
  Refused,        // to write, where writing was refused: alone all the same
  Reader,         // to read (--status): shared with other readers
  LookForWriter,  // to read for a dry run: shared, but refused where a writer would be
};

// Takes the locks that keep other well-behaved programs off the medium
// while this one works on it: flock, which tools of this kind take, and a
// record lock over the whole file, which PC emulators take on their images
// (POSIX and open-file-description record locks conflict with each other;
// flock conflicts with neither, so both are needed). A writer takes both
// exclusive; a reader takes both shared, so that readers never refuse each
// other while a writer and a reader still do. False when another program
// holds a lock that conflicts; a file system without locks still lets the
// drive be used: refusing it would gain nothing.
bool TakeLocks(int fd, Holding holding) {
  const bool alone = holding == Holding::Writer || holding == Holding::Refused;
  int result = RetryOnInterrupt([&] { return ::flock(fd, (alone ? LOCK_EX : LOCK_SH) | LOCK_NB); });
  if (result < 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) return false;
  struct flock whole {};  // from offset 0, length 0: the whole file, however long
  whole.l_whence = SEEK_SET;
  if (holding == Holding::LookForWriter) {
    // An emulator's read lock (a POSIX lock, which has its process) refuses
    // the writer that a dry run stands for; another reader's shared record
    // lock, an open file description's (no process: l_pid -1), as zelbor's
    // readers take it, is gone by the time the writer comes.
    whole.l_type = F_WRLCK;
    if (::fcntl(fd, F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK && whole.l_pid > 0)
      return false;
    whole = {};
    whole.l_whence = SEEK_SET;
  }
  // A descriptor open for reading only can hold a read lock only.
  whole.l_type = holding == Holding::Writer ? F_WRLCK : F_RDLCK;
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
        shown_(ShownName(path_)),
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
      NoteMediumFailure(shown_ + ": the image ended before its size");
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
    if (error == ENOMEDIUM) return NoMediumFailure(path_);
    NoteMediumFailure(shown_ + ": " + HostErrorText(error));
    return HostReadErrorCode(error);
  }

  DosCode WriteFailure(int error) {
    if (error < 0) {
      NoteMediumFailure(shown_ + ": the medium took no more bytes");
      return DosWriteFault;
    }
    NoteMediumFailure(shown_ + ": " + HostErrorText(error));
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
    NoteMediumFailure(shown_ + ": the image was cut short to " + std::to_string(length) + " of its " +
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
    NoteMediumFailure(shown_ + ": the device ended before its size");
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
  std::string shown_;  // path_ as the lines for a person show it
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
  NoteMediumFailure(ShownName(path) + ": " + reason);
  return DosDriveNotReady;
}

// A drive without a disk: the SCSI disk driver (USB floppy drives) says
// ENOMEDIUM, the floppy controller's driver (block major 2) ENXIO at the
// open, which from other drivers means a device that is not there.
constexpr unsigned FloppyControllerMajor = 2;
bool NoMediumError(int error, const struct stat& device) {
  return error == ENOMEDIUM || (error == ENXIO && S_ISBLK(device.st_mode) &&
                                major(device.st_rdev) == FloppyControllerMajor);
}

DosCode NoMediumFailure(const std::string& path) {
  NoteRefusal({MediumRefusal::NoMedium});
  return OpenFailure(path, "no medium in the drive");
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

// What an open is for.
enum class OpenFor : std::uint8_t {
  Writing,   // an operation: read and write, alone
  Looking,   // a dry run: read only, as a writer would be let in or refused
  Reading,   // a status: read only, shared with other readers
};

DosCode OpenPath(const std::string& path, std::unique_ptr<Medium>& medium, OpenFor use) {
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
  // while the device is mounted or held by another exclusive opener). A
  // status reads and would refuse another status with it: its shared flock
  // keeps zelbor's writers off, and a mounted disk is only read. A dry run
  // keeps it, as it must be refused where its writer would be.
  const bool exclusiveDevice = blockDevice && use != OpenFor::Reading;
  const int flags = O_CLOEXEC | O_NOCTTY | (exclusiveDevice ? O_EXCL : 0) | (blockDevice ? O_DIRECT : 0);
  // An image file without any write permission bit is a read-only disk,
  // for root too, whom the permissions would not stop: its owner made it
  // read-only to keep it as it is, as a floppy's write-protect tab does.
  bool writeProtected = !blockDevice && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  int fd = -1;
  if (use == OpenFor::Looking) {
    // Whether an open for writing would be refused, without one: the
    // permissions (of the effective user, root included), a file system
    // mounted read-only, an immutable file.
    writeProtected = writeProtected ||
                     (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 &&
                      RefusesWriting(errno));
  } else if (use == OpenFor::Writing && !writeProtected) {
    // An operation reads the image's FAT and directory sectors again
    // before each chunk it writes, right after the chunk before changed
    // the file's modification time: each such read would make the kernel
    // write the file's access time anew (relatime), a change of its inode,
    // on every chunk. O_NOATIME keeps the access time as it is, where the
    // kernel lets this user do so (the file's owner, root); elsewhere the
    // open goes without it.
    if (!blockDevice)
      fd = RetryOnInterrupt([&] { return ::open(path.c_str(), flags | O_RDWR | O_NOATIME); });
    if (fd < 0) fd = RetryOnInterrupt([&] { return ::open(path.c_str(), flags | O_RDWR); });
    if (fd < 0 && RefusesWriting(errno)) writeProtected = true;
  } else {
    // A descriptor that cannot write: to the DOS services the disk is
    // write-protected, so that any write is refused before it gets here.
    writeProtected = true;
  }
  if (fd < 0 && (use != OpenFor::Writing || writeProtected))
    fd = RetryOnInterrupt([&] { return ::open(path.c_str(), flags | O_RDONLY); });
  if (fd < 0 && NoMediumError(errno, info)) return NoMediumFailure(path);
  if (fd < 0) {
    const int error = errno;
    // The exclusive open of a block device fails with EBUSY while the
    // kernel holds it: a mounted file system, a device-mapper or RAID set.
    if (blockDevice && error == EBUSY) {
      NoteRefusal({MediumRefusal::InUseByKernel, 0, 0, MountPointOf(info.st_rdev)});
      return OpenFailure(path, "in use by the kernel");
    }
    return OpenFailure(path, HostErrorText(error));
  }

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
    std::string unreadable;
    held.holder = LoopDeviceHolding(info, &unreadable);
    if (!unreadable.empty()) {
      NoteRefusal({MediumRefusal::LoopDevicesUnknown, 0, 0, unreadable});
      return fail("cannot tell whether a loop device holds it: " + unreadable);
    }
    if (!held.holder.empty()) {
      held.kind = MediumRefusal::HeldByLoopDevice;
      NoteRefusal(held);
      return fail("attached to the loop device " + held.holder);
    }
  }
  const Holding holding = use == OpenFor::Reading                       ? Holding::Reader
                          : use == OpenFor::Looking && !writeProtected ? Holding::LookForWriter
                          : use == OpenFor::Looking                    ? Holding::Reader
                          : writeProtected                             ? Holding::Refused
                                                                       : Holding::Writer;
  if (!TakeLocks(fd, holding)) {
    NoteRefusal({MediumRefusal::LockedByAnotherProgram});
    return fail("in use by another program, which holds a lock on it");
  }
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
  return OpenPath(path, medium, OpenFor::Writing);
}

DosCode OpenPathMediumToLook(const std::string& path, std::unique_ptr<Medium>& medium) {
  return OpenPath(path, medium, OpenFor::Looking);
}

DosCode OpenPathMediumToRead(const std::string& path, std::unique_ptr<Medium>& medium) {
  return OpenPath(path, medium, OpenFor::Reading);
}
