/*
 * Adds up the reports of a run and words the totals. TallyReport takes one report at a time and
 * files it under success or failure by outcome; SummaryLine then reads the finished tally without
 * changing it.
 */
#include "program/batch_summary.h"

namespace {

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::size_t Sum(const std::map<ImageOutcome, std::size_t>& counts) {
  std::size_t sum = 0;
  for (const auto& [outcome, count] : counts) sum += count;
  return sum;
}

// " (2 protected, 1 not_protected)", or "" for none: in the outcome
// table's order (the map's, which is the enum's), whatever order the
// images came in.
std::string ByOutcome(const std::map<ImageOutcome, std::size_t>& counts) {
  std::string text;
  for (const auto& [outcome, count] : counts)
    text += (text.empty() ? " (" : ", ") + std::to_string(count) + " " + OutcomeName(outcome);
  // With no entries there are no brackets at all, so the line ends in ", 0 failed".
  return text.empty() ? text : text + ")";
}

}  // namespace

void TallyReport(BatchTally& tally, const ImageReport& report) {
  ++tally.images;
  // The map is picked by report.ok, not by the outcome, so one outcome may be counted in both; its
  // first report starts from zero, since [] creates the entry.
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
