// The summary at the end of a run over more than one image: how many ended
// as asked and how many failed, each by outcome in a fixed order, on
// standard error; none for one image and none with --quiet.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "program/batch.h"
#include "program/batch_summary.h"
#include "program/command_line.h"
#include "tests/fixtures/batch_run.h"
#include "tests/fixtures/disk_images.h"

namespace {

// Fills just the two fields these tests vary; the rest keep the defaults of ImageReport. ok is
// passed apart from the outcome because one outcome can fall on either side: the dry-run case has
// FreeSpaceLeft once as asked and once as failed.
ImageReport Report(ImageOutcome outcome, bool ok) {
  ImageReport report;
  report.outcome = outcome;
  report.ok = ok;
  return report;
}

// In the second case CannotOpen arrives first, yet write_protected is printed before it, so the
// order within the brackets does not follow the order of arrival. The single-image case fixes the
// singular "1 image", and the dry run changes the verbs to "would end" and "would fail".
TEST(BatchSummary, CountsEachOutcomeInTheOrderOfTheirList) {
  struct Case {
    std::vector<ImageReport> reports;
    bool dryRun;
    const char* line;
  };
  const Case cases[] = {
      {{Report(ImageOutcome::Protected, true), Report(ImageOutcome::Protected, true)}, false,
       "zelbor: 2 images: 2 ended as asked (2 protected), 0 failed"},
      {{Report(ImageOutcome::CannotOpen, false), Report(ImageOutcome::WriteProtected, false),
        Report(ImageOutcome::Protected, true), Report(ImageOutcome::NotProtected, true),
        Report(ImageOutcome::WriteProtected, false), Report(ImageOutcome::Protected, true)},
       false,
       "zelbor: 6 images: 3 ended as asked (2 protected, 1 not_protected), 3 failed (2 "
       "write_protected, 1 cannot_open)"},
      {{Report(ImageOutcome::Unreadable, false)}, false,
       "zelbor: 1 image: 0 ended as asked, 1 failed (1 unreadable)"},
      {{Report(ImageOutcome::FreeSpaceLeft, true), Report(ImageOutcome::FreeSpaceLeft, false)}, true,
       "zelbor: dry run, 2 images: 1 would end as asked (1 free_space_left), 1 would fail (1 "
       "free_space_left)"},
  };
  for (const Case& c : cases) {
    BatchTally tally;
    for (const ImageReport& report : c.reports) TallyReport(tally, report);
    EXPECT_EQ(SummaryLine(tally, c.dryRun), c.line);
  }
}

// Returns what the run wrote to standard error. A non-null out receives standard output, assigned
// and not appended, so one string can serve several runs.
std::string ErrorsOf(const std::vector<std::string>& arguments, std::string* out = nullptr) {
  const BatchRun run = RunBatchLine(arguments);
  if (out) *out = run.out;
  return run.err;
}

TEST(BatchSummary, EndsARunOverManyImagesOnStandardError) {
  ScratchDir dir;
  const std::string a = dir / "a.img", b = dir / "b.img", missing = dir / "missing.img";
  MakeFloppy(a, 360);
  MakeFloppy(b, 720);
  EXPECT_EQ(ErrorsOf({"--status", a}), "") << "one image is its own summary";
  // missing.img has a name but was not created, which makes it the one cannot_open of the three.
  EXPECT_EQ(ErrorsOf({"--status", a, b, missing}),
            "zelbor: 3 images: 2 ended as asked (2 not_protected), 1 failed (1 cannot_open)\n");
  std::string out;
  EXPECT_EQ(ErrorsOf({"--status", "--json", a, b}, &out),
            "zelbor: 2 images: 2 ended as asked (2 not_protected), 0 failed\n");
  EXPECT_EQ(out.find("zelbor:"), std::string::npos) << "the JSON lines stay JSON";
  // The same three images gave a summary above, so the empty text here is the work of --quiet and
  // not of a run without anything to report.
  EXPECT_EQ(ErrorsOf({"--status", "--quiet", a, b, missing}, &out), "");
  EXPECT_EQ(out, "");
}

}  // namespace
