#include "program/batch_summary.h"

namespace {

// The outcomes in the order the documentation gives them: the summary
// lists them so, whatever order the images came in.
constexpr const char* OutcomeOrder[] = {
    "protected", "free_space_left", "not_protected", "removed", "interrupted_fill_file",
    "damaged_fill_file", "aborted", "write_protected", "failed", "error_stop", "unreadable",
    "cannot_open",
};

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::size_t Sum(const std::map<std::string, std::size_t>& counts) {
  std::size_t sum = 0;
  for (const auto& [outcome, count] : counts) sum += count;
  return sum;
}

// " (2 protected, 1 not_protected)", or "" for none.
std::string ByOutcome(const std::map<std::string, std::size_t>& counts) {
  std::string text;
  const auto add = [&](const std::string& outcome, std::size_t count) {
    text += (text.empty() ? " (" : ", ") + std::to_string(count) + " " + outcome;
  };
  for (const char* outcome : OutcomeOrder) {
    const auto found = counts.find(outcome);
    if (found != counts.end()) add(found->first, found->second);
  }
  // An outcome of no list (none today) is still counted.
  for (const auto& [outcome, count] : counts) {
    bool listed = false;
    for (const char* known : OutcomeOrder) listed = listed || outcome == known;
    if (!listed) add(outcome, count);
  }
  return text.empty() ? text : text + ")";
}

}  // namespace

void TallyReport(BatchTally& tally, const ImageReport& report) {
  ++tally.images;
  ++(report.ok ? tally.endedAsAsked : tally.failed)[report.outcome];
}

std::string SummaryLine(const BatchTally& tally, bool dryRun) {
  const std::size_t ok = Sum(tally.endedAsAsked);
  const std::size_t failed = Sum(tally.failed);
  return std::string("zelbor: ") + (dryRun ? "dry run, " : "") +
         Counted(tally.images, "image", "images") + ": " + std::to_string(ok) +
         (dryRun ? " would end as asked" : " ended as asked") + ByOutcome(tally.endedAsAsked) +
         ", " + std::to_string(failed) + (dryRun ? " would fail" : " failed") +
         ByOutcome(tally.failed);
}
