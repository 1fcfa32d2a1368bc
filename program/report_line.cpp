#include "program/report_line.h"

#include "platform/base/shown_text.h"

std::string ReportLine(const ImageReport& report) {
  // The empty path is named as the shell would give it, not left out; a
  // path with control characters in it as $'...', on one line whatever it
  // holds.
  return (report.path.empty() ? "''" : ShownName(report.path)) + ": " + report.message;
}
