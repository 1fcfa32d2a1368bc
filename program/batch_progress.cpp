#include "program/batch_progress.h"

#include <sys/ioctl.h>

#include <algorithm>

#include "platform/base/cp437.h"
#include "platform/pc/host.h"
#include "program/report_words.h"
#include "protect/state.h"

namespace {

bool ProgressWanted = false;
bool ProgressShown = false;
std::FILE* ProgressStream = nullptr;
std::uint64_t BatchStartMs = 0;
std::uint64_t LastDrawMs = 0;
std::size_t ImageNumber = 0;
std::size_t ImageCount = 0;
std::string ImagePath;
// While a fill runs: the units the disk had in use when it started, and
// when it started.
bool FillRunning = false;
std::uint32_t FillStartUnits = 0;
std::uint64_t FillStartMs = 0;

// Only work that takes more than a moment gets a progress line.
constexpr std::uint64_t ProgressDelayMs = 500;
constexpr std::uint64_t ProgressIntervalMs = 100;

int TerminalColumns(std::FILE* stream) {
  winsize size {};
  if (::ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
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

void DrawProgress(bool force) {
  if (!ProgressWanted) return;
  const std::uint64_t now = SteadyClockMilliseconds();
  if (now - BatchStartMs < ProgressDelayMs) return;
  if (!force && ProgressShown && now - LastDrawMs < ProgressIntervalMs) return;
  LastDrawMs = now;
  std::string line = "image " + std::to_string(ImageNumber) + " of " + std::to_string(ImageCount) +
                     ": " + ImagePath;
  if (FillRunning) {
    const std::uint32_t goal = TotalUnits > FillStartUnits ? TotalUnits - FillStartUnits : 0;
    const std::uint32_t done =
        UsedUnits > FillStartUnits ? std::min<std::uint32_t>(UsedUnits - FillStartUnits, goal) : 0;
    const std::uint64_t bytes = static_cast<std::uint64_t>(done) * 512;
    line += ", " + Grouped(bytes) + " of " + Grouped(static_cast<std::uint64_t>(goal) * 512) +
            " bytes written" + RateText(bytes, now - FillStartMs);
  }
  line = CutToColumns(line, TerminalColumns(ProgressStream) - 1);
  std::fprintf(ProgressStream, "\r\033[K%s", line.c_str());
  std::fflush(ProgressStream);
  ProgressShown = true;
}

}  // namespace

void ClearProgress() {
  if (!ProgressShown) return;
  std::fputs("\r\033[K", ProgressStream);
  std::fflush(ProgressStream);
  ProgressShown = false;
}


void ShowFillProgress() { DrawProgress(false); }

void StartProgress(bool wanted, std::FILE* stream, std::size_t count) {
  ProgressWanted = wanted;
  ProgressShown = false;
  ProgressStream = stream;
  BatchStartMs = SteadyClockMilliseconds();
  ImageCount = count;
  FillRunning = false;
}

void ProgressOnImage(std::size_t number, const std::string& path) {
  ImageNumber = number;
  ImagePath = path;
  DrawProgress(true);
}

void FillProgressStarts(std::uint32_t usedUnits) {
  FillRunning = true;
  FillStartUnits = usedUnits;
  FillStartMs = SteadyClockMilliseconds();
}

void FillProgressEnds() { FillRunning = false; }
