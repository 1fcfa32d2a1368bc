// An operation on an image file reads its FAT and directory sectors again
// between the chunks it writes. On a file system that keeps access times
// (relatime), each read right after a write would change the image's
// access time, a write of its inode per chunk: the writer's reads leave
// the access time as it is. A status, which only reads, is left as any
// reader is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk/host_media.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/keep_disk.h"

namespace {

// An access time long ago, older than any modification time a write gives.
constexpr time_t LongAgo = 1000000000;

void SetAccessTimeLongAgo(const std::string& path) {
  const struct timespec times[2] = {{LongAgo, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

time_t AccessTime(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_atim.tv_sec;
}

// Writes a sector, reads it back, twice, through the medium, as chunks
// and their looks do.
void WriteAndReadBack(Medium& medium) {
  std::vector<std::uint8_t> sector(512, 0xF6), back(512);
  for (std::uint64_t offset : {64 * 1024u, 96 * 1024u}) {
    ASSERT_EQ(medium.Write(offset, sector.data(), sector.size()), DosOk);
    ASSERT_EQ(medium.Read(0, back.data(), back.size()), DosOk);
  }
}

TEST(ImageAccessTime, AWritersReadsLeaveTheImagesAccessTime) {
  ScratchDir dir;
  const std::string image = dir / "disk.img";
  MakeKeepDisk(image);

  // Whether this file system changes the access time of a read after a
  // write at all: where it does not (noatime), there is nothing to keep.
  SetAccessTimeLongAgo(image);
  {
    const int fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::uint8_t byte = 0;
    ASSERT_EQ(::pread(fd, &byte, 1, 0), 1);
    ASSERT_EQ(::pwrite(fd, &byte, 1, 0), 1);
    ASSERT_EQ(::pread(fd, &byte, 1, 0), 1);
    ::close(fd);
  }
  if (AccessTime(image) == LongAgo)
    GTEST_SKIP() << "this file system keeps no access times of reads (" << image << ")";

  SetAccessTimeLongAgo(image);
  std::unique_ptr<Medium> medium;
  ASSERT_EQ(OpenPathMedium(image, medium), DosOk);
  WriteAndReadBack(*medium);
  ASSERT_EQ(medium->Flush(), DosOk);
  medium.reset();
  EXPECT_EQ(AccessTime(image), LongAgo) << "the writer's reads changed the access time";
}

}  // namespace
