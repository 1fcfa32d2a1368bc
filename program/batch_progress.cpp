#include "program/batch_progress.h"

#include <sys/ioctl.h>

#include <algorithm>

#include "platform/base/cp437.h"
#include "platform/base/shown_text.h"
#include "platform/pc/host.h"
#include "program/report_words.h"

namespace {

// Only work that takes more than a moment gets a progress line.
constexpr std::uint64_t ProgressDelayMs = 500;
constexpr std::uint64_t ProgressIntervalMs = 100;

int TerminalColumns(std::FILE* stream) {
  winsize size {};
  if (::ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// The columns text takes: one a character (UTF-8 aware).
int ColumnsOf(const std::string& text) {
  int count = 0;
  for (const char c : text)
    if (!IsUtf8Continuation(static_cast<unsigned char>(c))) ++count;
  return count;
}

// Cuts text to at most columns characters (UTF-8 aware).
std::string CutToColumns(const std::string& text, int columns) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsUtf8Continuation(static_cast<unsigned char>(text[i]))) continue;
    if (count == columns) return text.substr(0, i);
    ++count;
  }
  return text;
}

// The last columns characters of text, "..." first in place of the rest:
// the end of a path (its file name) tells the most.
std::string KeepEnd(const std::string& text, int columns) {
  const int total = ColumnsOf(text);
  if (total <= columns) return text;
  int skip = total - (columns - 3);
  std::size_t i = 0;
  while (i < text.size() && (skip > 0 || IsUtf8Continuation(static_cast<unsigned char>(text[i])))) {
    if (!IsUtf8Continuation(static_cast<unsigned char>(text[i]))) --skip;
    ++i;
  }
  return "..." + text.substr(i);
}


// The line in at most columns: the counts and the rate whole, the path
// shortened from its start to what is left; where not even a short path
// fits, the line without it, cut at the end as a last resort.
std::string FitLine(const std::string& head, const std::string& path, const std::string& tail,
                    int columns) {
  constexpr int ShortestPath = 8;  // "..." and a few characters of the name
  const int room = columns - ColumnsOf(head) - 2 - ColumnsOf(tail);
  if (room >= std::min(ShortestPath, ColumnsOf(path)))
    return head + ": " + KeepEnd(path, room) + tail;
  return CutToColumns(head + tail, columns);
}

std::string RateText(std::uint64_t bytes, std::uint64_t ms) {
  if (ms == 0) return "";
  const double perSecond = static_cast<double>(bytes) * 1000.0 / static_cast<double>(ms);
  char text[32];
  if (perSecond >= 1024.0 * 1024.0)
    std::snprintf(text, sizeof text, ", %.1f MB/s", perSecond / (1024.0 * 1024.0));
  else
    std::snprintf(text, sizeof text, ", %.1f KB/s", perSecond / 1024.0);
  return text;
}

}  // namespace

std::string ProgressLine(std::size_t number, std::size_t count, const std::string& path,
                         bool filling, std::uint64_t bytes, std::uint64_t goalBytes,
                         std::uint64_t ms, int columns) {
  const std::string head = "image " + std::to_string(number) + " of " + std::to_string(count);
  const std::string tail = filling ? ", " + Grouped(bytes) + " of " + Grouped(goalBytes) +
                                         " bytes written" + RateText(bytes, ms)
                                   : "";
  return FitLine(head, ShownName(path), tail, columns);
}

void BatchProgress::Draw(bool force) {
  if (!wanted_) return;
  const std::uint64_t now = SteadyClockMilliseconds();
  if (now - startMs_ < ProgressDelayMs) return;
  if (!force && shown_ && now - lastDrawMs_ < ProgressIntervalMs) return;
  lastDrawMs_ = now;
  bool filling = false;
  std::uint64_t bytes = 0;
  std::uint64_t goalBytes = 0;
  if (filling_) {
    const std::uint32_t goal = fillEndUnits_ > fillStartUnits_ ? fillEndUnits_ - fillStartUnits_ : 0;
    const std::uint32_t done = fillReachedUnits_ > fillStartUnits_
                                   ? std::min<std::uint32_t>(fillReachedUnits_ - fillStartUnits_, goal)
                                   : 0;
    filling = true;
    bytes = static_cast<std::uint64_t>(done) * 512;
    goalBytes = static_cast<std::uint64_t>(goal) * 512;
  }
  // One column short of the width: a line that reaches the last column
  // makes some terminals wrap, and the next \r would clear the wrong row.
  const std::string line = ProgressLine(imageNumber_, imageCount_, imagePath_, filling, bytes,
                                        goalBytes, now - fillStartMs_,
                                        TerminalColumns(stream_) - 1);
  std::fprintf(stream_, "\r\033[K%s", line.c_str());
  std::fflush(stream_);
  shown_ = true;
}

void BatchProgress::Clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stream_);
  std::fflush(stream_);
  shown_ = false;
}

void BatchProgress::FillReached(std::uint32_t unit) {
  fillReachedUnits_ = unit;
  Draw(false);
}

BatchProgress::BatchProgress(bool wanted, std::FILE* stream, std::size_t count)
    : wanted_(wanted), stream_(stream), startMs_(SteadyClockMilliseconds()), imageCount_(count) {}

void BatchProgress::OnImage(std::size_t number, const std::string& path) {
  imageNumber_ = number;
  imagePath_ = path;
  Draw(true);
}

void BatchProgress::FillStarts(std::uint32_t usedUnits, std::uint32_t totalUnits) {
  filling_ = true;
  fillStartUnits_ = fillReachedUnits_ = usedUnits;
  fillEndUnits_ = totalUnits;
  fillStartMs_ = SteadyClockMilliseconds();
}

void BatchProgress::FillEnds() { filling_ = false; }
