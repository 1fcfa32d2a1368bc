// A host call interrupted by a signal is made again, and nothing else is.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/base/retry_on_interrupt.h"

namespace {

TEST(RetryOnInterrupt, MakesAnInterruptedCallAgainUntilItAnswers) {
  int calls = 0;
  const long result = RetryOnInterrupt([&]() -> long {
    ++calls;
    if (calls < 3) {
      errno = EINTR;
      return -1;
    }
    return 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(calls, 3);
}

TEST(RetryOnInterrupt, GivesAnyOtherFailureBackAtOnceWithItsErrno) {
  int calls = 0;
  const int result = RetryOnInterrupt([&] {
    ++calls;
    errno = EAGAIN;
    return -1;
  });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(calls, 1);
}

// errno keeps what an earlier failure left: only a failing call's errno
// counts, so a call that answered is not made again.
TEST(RetryOnInterrupt, TakesAnAnswerAsItIsWhateverErrnoStillHolds) {
  int calls = 0;
  errno = EINTR;
  const int result = RetryOnInterrupt([&] {
    ++calls;
    return 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(calls, 1);
}

}  // namespace
