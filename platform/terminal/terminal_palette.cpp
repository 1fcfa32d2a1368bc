/*
 * Decides whether intensified text needs bold, from the colours reported for entries 7 and 15. A
 * start forgets both colours and opens both questions; each accepted answer closes one, and the
 * device attributes close the rest. An answer that matches no open question changes nothing, so
 * the start must come before the answers.
 */
#include "platform/terminal/terminal_palette.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

constexpr int White = 7;
constexpr int BrightWhite = 15;

bool WhiteKnown = false;
bool BrightWhiteKnown = false;
PaletteColour WhiteColour;
PaletteColour BrightWhiteColour;
// The entries asked for and not answered yet, oldest first.
std::deque<int> OpenQuestions;
std::uint64_t AnswersDueUntil = 0;

double Linear(int component) {
  // The luminance weights apply to linear light, so the sRGB curve is undone first: 170 gives
  // about 0.40, not 0.67.
  const double c = std::clamp(component, 0, 255) / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const PaletteColour& colour) {
  return 0.2126 * Linear(colour.red) + 0.7152 * Linear(colour.green) +
         0.0722 * Linear(colour.blue);
}

void Remember(int index, const PaletteColour& colour) {
  if (index == White) {
    WhiteColour = colour;
    WhiteKnown = true;
  } else if (index == BrightWhite) {
    BrightWhiteColour = colour;
    BrightWhiteKnown = true;
  }
}

}  // namespace

bool StandsOutFrom(const PaletteColour& brighter, const PaletteColour& base) {
  return (Luminance(brighter) + 0.05) >= 1.5 * (Luminance(base) + 0.05);
}

std::string PaletteQuestions() { return "\x1b]4;7;?\x1b\\\x1b]4;15;?\x1b\\\x1b[c"; }

void StartPaletteQuestions(std::uint64_t now_ms) {
  WhiteKnown = false;
  BrightWhiteKnown = false;
  OpenQuestions = {White, BrightWhite};
  AnswersDueUntil = now_ms + PaletteAnswerWaitMs;
}

void TakePaletteAnswer(const ColourReport& report) {
  int index = report.index;
  if (index < 0) {
    if (OpenQuestions.empty()) return;
    index = OpenQuestions.front();
  }
  const auto open = std::find(OpenQuestions.begin(), OpenQuestions.end(), index);
  if (open == OpenQuestions.end()) return;  // not asked, or answered already
  // Keeps the oldest unanswered entry in front: once 7 is answered, an answer without an index
  // counts for 15.
  OpenQuestions.erase(open);
  Remember(index, {report.red, report.green, report.blue});
}

void TakeDeviceAttributes() {
  OpenQuestions.clear();
  AnswersDueUntil = 0;
}

std::uint64_t PaletteAnswersDueUntil() { return AnswersDueUntil; }

bool IntensityNeedsBold() {
  // Without a reported white there is nothing to compare, so bold stays on even if bright white is
  // known.
  if (!WhiteKnown) return true;
  const PaletteColour bright = BrightWhiteKnown ? BrightWhiteColour : PaletteColour{255, 255, 255};
  return !StandsOutFrom(bright, WhiteColour);
}
