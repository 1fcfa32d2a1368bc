// Transfers past the kernel's cache keep to the device's sectors: a short
// count resumes at a sector boundary, and without the device's own sector
// size the one assumed never reaches past the device's end.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <utility>
#include <vector>

#include "platform/disk/host_media.h"

namespace {

// A host that moves fewer bytes than asked, as the counts of answers say
// (the rest of what is asked after them is moved whole), and notes where
// each call began and how much it asked for.
struct ShortCounts {
  std::vector<long> answers;
  std::vector<std::pair<std::size_t, std::size_t>> calls;  // done, count
  long operator()(std::size_t done, std::size_t count) {
    calls.emplace_back(done, count);
    if (calls.size() > answers.size()) return static_cast<long>(count);
    const long answer = answers[calls.size() - 1];
    if (answer < 0) errno = EINTR;
    return answer;
  }
};

TEST(DirectTransfer, AShortCountResumesAtTheLastWholeSector) {
  ShortCounts host{{612, -1, 1000, 512}, {}};
  EXPECT_EQ(TransferFully(std::ref(host), 4096, 512), 0);
  const std::vector<std::pair<std::size_t, std::size_t>> expected = {
      {0, 4096},     // 612 moved: one whole sector
      {512, 3584},   // interrupted by a signal, asked again
      {512, 3584},   // 1000: again one whole sector
      {1024, 3072},  // 512
      {1536, 2560},  // the rest
  };
  EXPECT_EQ(host.calls, expected);
}

TEST(DirectTransfer, LessThanASectorIsTheMediumsEnd) {
  ShortCounts host{{1024, 100}, {}};
  EXPECT_EQ(TransferFully(std::ref(host), 4096, 512), -1);
  EXPECT_EQ(host.calls.size(), 2u) << "no call after the end";
  // Through the cache every byte counts.
  ShortCounts cached{{100, 1}, {}};
  EXPECT_EQ(TransferFully(std::ref(cached), 4096, 1), 0);
  EXPECT_EQ(cached.calls.back(), (std::pair<std::size_t, std::size_t>{101, 3995}));
}

TEST(DirectTransfer, TheSectorSizeAssumedDividesTheDevice) {
  struct Case {
    int reported;  // by the device; 0 when it reported nothing
    std::uint64_t deviceBytes;
    std::size_t expected;
  };
  const Case cases[] = {
      {512, 1474560, 512},
      {4096, 1474560, 4096},
      {2048, 737280, 2048},
      {0, 1474560, 4096},  // 360 blocks of 4096 bytes
      {0, 738304, 1024},   // 1442 sectors of 512 bytes
      {0, 737792, 512},    // 1441
      {8192, 1474560, 4096},  // more than the transfer buffer is aligned for
      {1000, 738304, 1024},   // no power of two
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectSectorBytes(c.reported, c.deviceBytes), c.expected)
        << c.reported << " " << c.deviceBytes;
  }
}

}  // namespace
