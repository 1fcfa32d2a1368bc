/*
 * Finds the characters in outside text that a terminal would act on and rewrites a text holding
 * one as $'...'. EscapedCharacterLength decides for one position, and both NeedsEscaping and
 * DollarQuoted walk the text by its answer, so the test and the quoting agree on what is escaped.
 * ShownName and ShownQuoted differ only in how they give a text that needs no escaping.
 */
#include "platform/base/shown_text.h"

#include <cstdio>

#include "platform/base/cp437.h"

namespace {

// The characters of well-formed UTF-8 that a terminal acts on or that
// change the order or the lines of what it shows.
bool ControlCharacter(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 ||
         c == 0x2029;
}

// The well-formed UTF-8 character at text[pos] and its length, 0 for none.
char32_t WellFormedAt(std::string_view text, std::size_t pos, std::size_t& length) {
  length = WellFormedUtf8Length(text, pos);
  if (length == 0) return 0;
  std::size_t at = pos;
  return DecodeUtf8(text, at);
}

}  // namespace

std::size_t EscapedCharacterLength(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x20 || byte == 0x7F) return 1;
  if (byte < 0x80) return 0;
  std::size_t length = 0;
  const char32_t c = WellFormedAt(text, pos, length);
  // A malformed byte counts alone, so the walk resumes at the very next byte, which may begin a
  // good character.
  if (length == 0) return 1;
  return ControlCharacter(c) ? length : 0;
}

char32_t JsonEscapedCharacter(std::string_view text, std::size_t pos) {
  if (static_cast<unsigned char>(text[pos]) < 0x80) return 0;
  std::size_t length = 0;
  const char32_t c = WellFormedAt(text, pos, length);
  return length != 0 && ControlCharacter(c) ? c : 0;
}

bool NeedsEscaping(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (EscapedCharacterLength(text, i) != 0) return true;
    // A malformed byte has already returned true above, so the length here is not 0 and the loop
    // moves on.
    i += WellFormedUtf8Length(text, i);
  }
  return false;
}

std::string DollarQuoted(std::string_view text) {
  std::string quoted = "$'";
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const std::size_t escaped = EscapedCharacterLength(text, i);
    if (escaped == 0) {
      if (c == '\\' || c == '\'') quoted += '\\';
      const std::size_t length = WellFormedUtf8Length(text, i);
      quoted.append(text, i, length);
      i += length;
      continue;
    }
    // A control in UTF-8 is escaped byte by byte: U+009B, the bytes C2 9B, becomes \302\233.
    for (std::size_t k = 0; k < escaped; ++k, ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      constexpr const char* Named = "abtnvfr";
      if (b >= 7 && b <= 13) {
        quoted += '\\';
        quoted += Named[b - 7];
      } else {
        char octal[8];
        // Three digits keep a following digit out of the escape: ESC and then 1 gives \0331, which
        // reads back as \033 and 1.
        std::snprintf(octal, sizeof octal, "\\%03o", b);
        quoted += octal;
      }
    }
  }
  return quoted + "'";
}

std::string ShownName(std::string_view text) {
  return NeedsEscaping(text) ? DollarQuoted(text) : std::string(text);
}

std::string ShownQuoted(std::string_view text) {
  return NeedsEscaping(text) ? DollarQuoted(text) : "'" + std::string(text) + "'";
}
