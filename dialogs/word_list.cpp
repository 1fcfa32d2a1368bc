#include "dialogs/word_list.h"

namespace {

constexpr std::uint8_t Space = 32;

// The scan that counting and finding share. Runs from position start to the
// end of the text and stops as soon as the counter reaches stop_at (0: never
// stops early). Returns the counter, and in found_at the position at which
// it reached stop_at (0 when it did not).
std::uint8_t ScanWords(const ScreenText& text, std::uint8_t start, std::uint8_t stop_at,
                       std::uint8_t& found_at) {
  bool betweenWords = true;
  std::uint8_t counter = 0;
  found_at = 0;
  for (int pos = start; pos <= text.length; ++pos) {
    const bool space = text.At(pos) == Space;
    if (betweenWords && !space) {
      ++counter;
      betweenWords = false;
      if (counter == stop_at) {
        found_at = static_cast<std::uint8_t>(pos);
        break;
      }
    } else if (!betweenWords && space) {
      betweenWords = true;
    }
  }
  return counter;
}

}  // namespace

std::uint8_t WordCount(const ScreenText& text) {
  if (text.Empty()) return 0;
  std::uint8_t unused = 0;
  return ScanWords(text, 1, 0, unused);
}

std::uint8_t WordStartFrom(std::uint8_t start, std::uint8_t n, const ScreenText& text) {
  if (text.Empty() || n == 0 || start == 0 || start > text.length) return 0;
  std::uint8_t foundAt = 0;
  ScanWords(text, start, n, foundAt);
  return foundAt;
}

std::uint8_t WordStart(std::uint8_t n, const ScreenText& text) { return WordStartFrom(1, n, text); }

ScreenText ExtractWords(std::uint8_t m, std::uint8_t k, const ScreenText& text) {
  ScreenText result;
  if (text.Empty()) return result;
  const std::uint8_t first = WordStart(m, text);
  if (first == 0) return result;
  // Word m+k counted from word m itself; k of 255 makes the count wrap to
  // 0, which finds nothing and so takes every word to the end.
  const std::uint8_t next = WordStartFrom(first, static_cast<std::uint8_t>(k + 1), text);
  int last = next == 0 ? text.length : next - 1;
  while (last >= 1 && text.At(last) == Space) --last;
  for (int pos = first; pos <= last; ++pos) result.Append(text.At(pos));
  return result;
}
