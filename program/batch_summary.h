// The last line of a run over many images, on standard error: how many
// ended as asked and how many failed, each by outcome, so that a run over
// hundreds of images need not be read line by line.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "program/image_report.h"

struct BatchTally {
  std::size_t images = 0;
  std::map<ImageOutcome, std::size_t> endedAsAsked;
  std::map<ImageOutcome, std::size_t> failed;
};

void TallyReport(BatchTally& tally, const ImageReport& report);
// "zelbor: 300 images: 297 ended as asked (290 protected, 7 not_protected),
// 3 failed (2 write_protected, 1 cannot_open)"; a dry run says what would.
std::string SummaryLine(const BatchTally& tally, bool dryRun);
