// The outcome table: every outcome once, in the enum's order (EntryOf
// reads it by index), with the names that scripts match in the JSON form
// and the exit codes a run gives.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "program/image_outcome.h"

namespace {

TEST(ImageOutcomeTable, HoldsEveryOutcomeOnceInTheEnumsOrder) {
  ASSERT_EQ(ImageOutcomeCount, static_cast<std::size_t>(ImageOutcome::CannotOpen) + 1);
  std::set<std::string> names;
  for (std::size_t i = 0; i < ImageOutcomeCount; ++i) {
    EXPECT_EQ(static_cast<std::size_t>(ImageOutcomeTable[i].outcome), i);
    EXPECT_TRUE(names.insert(ImageOutcomeTable[i].name).second) << ImageOutcomeTable[i].name;
  }
}

TEST(ImageOutcomeTable, GivesTheNamesAndExitCodesOfTheReports) {
  struct Case {
    ImageOutcome outcome;
    const char* name;
    int status;  // the exit code under --status
    int change;  // under --protect, --remove, --renew
  };
  const Case cases[] = {
      {ImageOutcome::Protected, "protected", 0, 0},
      {ImageOutcome::FreeSpaceLeft, "free_space_left", 0, 1},
      {ImageOutcome::NotProtected, "not_protected", 0, 0},
      {ImageOutcome::Removed, "removed", 0, 0},
      {ImageOutcome::InterruptedFillFile, "interrupted_fill_file", 0, 1},
      {ImageOutcome::DamagedFillFile, "damaged_fill_file", 0, 1},
      {ImageOutcome::Aborted, "aborted", 1, 1},
      {ImageOutcome::WriteProtected, "write_protected", 1, 1},
      {ImageOutcome::Failed, "failed", 1, 1},
      {ImageOutcome::ErrorStop, "error_stop", 1, 1},
      {ImageOutcome::Unreadable, "unreadable", 1, 1},
      {ImageOutcome::CannotOpen, "cannot_open", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutcomeName(c.outcome), c.name);
    EXPECT_EQ(ExitCodeOf(c.outcome, ImageOperation::Status), c.status) << c.name;
    for (const ImageOperation change :
         {ImageOperation::Protect, ImageOperation::Remove, ImageOperation::Renew})
      EXPECT_EQ(ExitCodeOf(c.outcome, change), c.change) << c.name;
  }
}

}  // namespace
