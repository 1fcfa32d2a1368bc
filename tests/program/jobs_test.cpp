// --jobs: the images of one command line side by side, each on a thread
// with a machine and a system of its own. The lines, the summary and the
// exit code are those of the same line done one image after the other,
// whatever order the threads end in; an image named twice is still held
// by one of them at a time. Part of the ThreadSanitizer build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/batch_run.h"
#include "tests/fixtures/disk_images.h"

namespace {

namespace fs = std::filesystem;

// Every path in text with the folder taken out: two folders' runs compare.
std::string WithoutFolder(std::string text, const std::string& folder) {
  for (std::size_t at; (at = text.find(folder)) != std::string::npos;) text.erase(at, folder.size());
  return text;
}

// A folder of images of many kinds and outcomes, in a fixed order: empty
// floppies of three sizes, floppies with files, one already protected, a
// file that is no floppy, a folder, a path that does not exist.
std::vector<std::string> MakeMixedImages(const fs::path& folder, const std::string& protectedOne) {
  fs::create_directories(folder);
  std::vector<std::string> images;
  const int sizes[] = {360, 720, 1440, 720, 360, 1440, 2880, 720};
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const std::string image = folder / ("disk" + std::to_string(i) + ".img");
    MakeFloppy(image, sizes[i]);
    if (i % 3 == 1) PutPatternFile(image, "DATA.BIN", 20000 + 3000 * i, static_cast<unsigned>(i));
    images.push_back(image);
  }
  fs::copy_file(protectedOne, folder / "protected.img");
  images.insert(images.begin() + 3, folder / "protected.img");
  WritePatternFile(folder / "noise.img", 5000, 9);
  images.insert(images.begin() + 5, folder / "noise.img");
  fs::create_directories(folder / "folder.img");
  images.insert(images.begin() + 1, folder / "folder.img");
  images.push_back(folder / "missing.img");
  return images;
}

TEST(Jobs, SideBySideTheLinesAndTheSummaryAreThoseOfOneAfterTheOther) {
  ScratchDir dir;
  const std::string guarded = dir / "guarded.img";
  MakeFloppy(guarded, 720);
  ASSERT_EQ(RunBatchLine({"--protect", "--quiet", guarded}).exitCode, 0);
  const std::string one = dir / "one/";
  const std::string many = dir / "many/";
  const std::vector<std::string> inTurn = MakeMixedImages(one, guarded);
  const std::vector<std::string> sideBySide = MakeMixedImages(many, guarded);
  struct Pass {
    const char* what;
    std::vector<std::string> options;
  };
  const Pass passes[] = {
      {"--protect", {"--protect"}},
      {"--status", {"--status"}},
      {"--status --json", {"--status", "--json"}},
      {"--remove --dry-run", {"--remove", "--dry-run"}},
      {"--renew", {"--renew"}},
      {"--remove", {"--remove"}},
  };
  for (const Pass& pass : passes) {
    std::vector<std::string> first = pass.options, second = pass.options;
    first.insert(first.end(), inTurn.begin(), inTurn.end());
    second.insert(second.end(), {"--jobs", "4"});
    second.insert(second.end(), sideBySide.begin(), sideBySide.end());
    const BatchRun a = RunBatchLine(first);
    const BatchRun b = RunBatchLine(second);
    EXPECT_EQ(b.exitCode, a.exitCode) << pass.what;
    EXPECT_EQ(WithoutFolder(b.out, many), WithoutFolder(a.out, one)) << pass.what;
    EXPECT_EQ(WithoutFolder(b.err, many), WithoutFolder(a.err, one)) << pass.what;
    // Not a run that did nothing: a line for every image, and a summary.
    EXPECT_EQ(std::count(b.out.begin(), b.out.end(), '\n'), static_cast<long>(sideBySide.size()))
        << pass.what << ":\n" << b.out;
    EXPECT_NE(b.err.find(std::to_string(sideBySide.size()) + " images: "),
              std::string::npos)
        << pass.what << ": " << b.err;
    for (const std::string& image : sideBySide) {
      if (fs::is_regular_file(image) && image.find("noise") == std::string::npos) {
        EXPECT_EQ(FsckExitCode(image), 0) << pass.what << ": " << image;
      }
    }
  }
}

TEST(Jobs, AnImageNamedTwiceIsDoneByOneThreadAtATime) {
  ScratchDir dir;
  const std::string image = dir / "twice.img";
  MakeFloppy(image, 1440);
  PutPatternFile(image, "KEEP.BIN", 40000, 5);
  const auto files = UserFiles(image);
  fs::create_symlink(image, dir / "link.img");
  const std::string link = dir / "link.img";
  const BatchRun run =
      RunBatchLine({"--protect", "-j", "0", image, link, image, link, image, link, image, link});
  // Each one protected it, found it protected, or found it held by the
  // other: never two fills at once.
  std::size_t protectedNow = 0, lines = 0;
  for (std::size_t at = 0; at < run.out.size(); at = run.out.find('\n', at) + 1) {
    const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
    ++lines;
    if (line.find(": protected now, ") != std::string::npos) {
      ++protectedNow;
    } else {
      EXPECT_TRUE(line.find(": already protected") != std::string::npos ||
                  line.find("holds a lock on it") != std::string::npos)
          << line;
    }
  }
  EXPECT_EQ(lines, 8u) << run.out;
  EXPECT_EQ(protectedNow, 1u) << run.out;
  EXPECT_EQ(FsckExitCode(image), 0);
  EXPECT_EQ(UserFiles(image), files);
  EXPECT_EQ(RunBatchLine({"--status", image}).out,
            image + ": protected, 2768 units (1,417,216 bytes) of fill, 0 free\n");
}

}  // namespace
