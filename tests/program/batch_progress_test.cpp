// The progress line of the command line's operations: the counts and the
// rate stay whole within the terminal's width, and the path gives way,
// from its start, so that the file's name stays.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/base/cp437.h"
#include "program/batch_progress.h"
#include "program/command_line_view.h"

namespace {

int Columns(const std::string& text) {
  int count = 0;
  for (const char c : text)
    if (!IsUtf8Continuation(static_cast<unsigned char>(c))) ++count;
  return count;
}

TEST(ProgressLine, KeepsTheCountsAndTheRateAndShortensThePath) {
  const std::string longPath =
      "/home/user/archive/floppies/1994/games/shareware/disk-collection-part-two/games.img";
  struct Case {
    const char* name;
    std::size_t number, count;
    std::string path;
    bool filling;
    int columns;
    std::string line;
  };
  const Case cases[] = {
      {"short path, fill at 80 columns", 12, 300, "fl/games.img", true, 79,
       "image 12 of 300: fl/games.img, 729,088 of 1,457,664 bytes written, 45.0 KB/s"},
      // 64 columns of counts and rate leave 15 of the 79 for the path.
      {"long path, fill at 80 columns", 12, 300, longPath, true, 79,
       "image 12 of 300: ...wo/games.img, 729,088 of 1,457,664 bytes written, 45.0 KB/s"},
      {"long path, no fill", 3, 9, longPath, false, 79,
       "image 3 of 9: ...oppies/1994/games/shareware/disk-collection-part-two/games.img"},
      {"path in a wide terminal", 1, 2, longPath, true, 200,
       "image 1 of 2: " + longPath + ", 729,088 of 1,457,664 bytes written, 45.0 KB/s"},
      {"too narrow for any path", 12, 300, longPath, true, 70,
       "image 12 of 300, 729,088 of 1,457,664 bytes written, 45.0 KB/s"},
      {"too narrow for the counts", 12, 300, longPath, true, 30, "image 12 of 300, 729,088 of 1,"},
      // The name in the one escaped form of every line: no control
      // character reaches the terminal, not even a C1 control or a bidi
      // override, and the name's end stays the part shown.
      {"a control character in the name", 1, 1, "a\nb\tc.img", false, 79,
       "image 1 of 1: $'a\\nb\\tc.img'"},
      {"C1 controls and a bidi override", 1, 1, "x\x9b\u009b\u202egmi.exe", false, 79,
       "image 1 of 1: $'x\\233\\302\\233\\342\\200\\256gmi.exe'"},
      {"an escaped name shortened", 1, 1, "/home/user/floppies/\x1b]0;title\x07.img", false, 30,
       "image 1 of 1: ...;title\\a.img'"},
      {"a name in UTF-8", 1, 1, "Übungen/Ärger-mit-Öl-und-Süßem.img", false, 30,
       "image 1 of 1: ...und-Süßem.img"},
  };
  for (const Case& c : cases) {
    const std::string line = ProgressLine(c.number, c.count, c.path, c.filling, 729088, 1457664,
                                          15822, c.columns);
    EXPECT_EQ(line, c.line) << c.name;
    EXPECT_LE(Columns(line), c.columns) << c.name;
  }
}

// The fill's chunks reach the progress line through the command line's view
// of the operation: the bytes written are those up to the chunk's last
// unit, of the units that were free when the fill began. The line waits
// until the work has taken half a second; the test waits longer than that,
// which no load on the machine can make too short.
TEST(BatchProgress, TheWrittenChunksMoveTheLineThroughTheCommandLinesView) {
  char* bytes = nullptr;
  std::size_t length = 0;
  std::FILE* stream = open_memstream(&bytes, &length);
  ASSERT_NE(stream, nullptr);
  {
    BatchProgress progress(true, stream, 3);
    progress.OnImage(2, "b.img");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    progress.FillStarts(100, 708);
    CommandLineView view(&progress);
    view.ChunkWriting(101, 64);
    view.ChunkWritten(101, 64);
    progress.FillEnds();
    progress.Clear();
  }
  std::fclose(stream);
  const std::string shown(bytes, length);
  std::free(bytes);
  EXPECT_NE(shown.find("\r\033[Kimage 2 of 3: b.img, 32,768 of 311,296 bytes written"),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << "the line is taken away at the end";
}

}  // namespace
