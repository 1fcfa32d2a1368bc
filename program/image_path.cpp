/*
 * Tests a path with stat and a trial open, and returns the host's words only for errors that lie
 * in the path or its permissions.
 */
#include "program/image_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/retry_on_interrupt.h"

std::string ImagePathProblem(const std::string& path) {
  if (path.empty()) return "";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
  // Needs its own test, since a directory can be opened for reading without an error.
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  // Not blocking: a FIFO would wait for a writer, a floppy drive for a disk.
  const int fd = RetryOnInterrupt(
      [&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) {
    const int error = errno;
    if (error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR ||
        error == ELOOP || error == ENAMETOOLONG)
      return std::strerror(error);
    return "";
  }
  ::close(fd);
  return "";
}
