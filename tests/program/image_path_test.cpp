#include "program/image_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/fixtures/disk_images.h"

namespace {

TEST(ImagePath, ATypoIsNamedAndADiskOfAnyContentIsNot) {
  ScratchDir dir;
  WriteBytes(dir / "junk.img", std::vector<std::uint8_t>(100, 0x41));
  ::mkfifo((dir / "fifo").c_str(), 0600);
  struct Case {
    std::string path;
    std::string problem;
  };
  const Case cases[] = {
      {"", ""},                   // no disk in the drive
      {dir / "junk.img", ""},     // a disk the program reports on in its own way
      {"/dev/null", ""},          // not an image, but openable: the drive is not ready
      {dir / "fifo", ""},         // and opening it must not wait for a writer
      {dir / "dsik.img", "No such file or directory"},
      {dir / "junk.img/x", "Not a directory"},
      {dir.path(), "Is a directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(ImagePathProblem(c.path), c.problem) << c.path;
}

}  // namespace
