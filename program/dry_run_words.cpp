#include "program/dry_run_words.h"

#include "program/report_words.h"

namespace {

constexpr const char* NothingWritten = "; nothing was written";

}  // namespace

void TellDryRun(ImageReport& report, const DryRunStart& start, bool wrote,
                const std::string& strayText) {
  report.dryRun = true;
  if (report.outcome == ImageOutcome::Aborted) {
    // The line of a real run goes on to what the stop left on the disk,
    // and a dry run left nothing.
    const std::string stopped = report.message.substr(0, report.message.find(';'));
    report.message = stopped + NothingWritten;
    return;
  }
  if (!report.ok) {
    report.message = "would fail: " + report.message + " (nothing was written)";
    return;
  }
  // Protected already, nothing to remove: the line says so as it stands.
  if (!wrote || !start.known) return;
  if (report.outcome == ImageOutcome::Protected) {
    report.message = std::string("would ") +
                     (start.fillUnits != 0 ? "take away the old protection's " +
                                                 UnitsText(start.fillUnits) + " and "
                                           : "") +
                     "write " + UnitsText(report.fillUnits) + " of fill" + NothingWritten;
    return;
  }
  if (report.outcome == ImageOutcome::Removed) {
    const std::uint32_t freed =
        report.freeUnits > start.freeUnits ? report.freeUnits - start.freeUnits : 0;
    report.message = "would free " + UnitsText(freed) +
                     (start.interrupted ? " by taking away what an interrupted protection left"
                                        : " by taking the protection away") +
                     NothingWritten + strayText;
    return;
  }
  report.message = "would end: " + report.message + NothingWritten;
}
