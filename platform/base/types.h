// Types shared by every layer: the screen attribute byte and the
// length-prefixed code-page-437 text that all texts of the system use.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/cp437.h"

// Foreground colour in bits 0-3, background in bits 4-7 (bit 7 blinks).
using TextAttr = std::uint8_t;

// A text of at most 255 CP437 characters with its length in front, as the
// PC's string type held it. Positions are 1-based, as in the texts' rules.
struct ScreenText {
  std::uint8_t length = 0;
  std::array<std::uint8_t, 255> chars{};

  // The character at 1-based position pos (1..length).
  constexpr std::uint8_t At(int pos) const { return chars[static_cast<std::size_t>(pos - 1)]; }
  constexpr void Append(std::uint8_t c) {
    if (length < 255) chars[length++] = c;
  }
  constexpr bool Empty() const { return length == 0; }
  constexpr bool Contains(std::uint8_t c) const {
    for (int i = 0; i < length; ++i)
      if (chars[static_cast<std::size_t>(i)] == c) return true;
    return false;
  }
  friend constexpr bool operator==(const ScreenText& a, const ScreenText& b) {
    if (a.length != b.length) return false;
    for (int i = 0; i < a.length; ++i)
      if (a.chars[static_cast<std::size_t>(i)] != b.chars[static_cast<std::size_t>(i)]) return false;
    return true;
  }
};

// Converts UTF-8 to a CP437 text. A character the code page lacks, or a
// text over 255 characters, throws: in a constant expression that stops the
// compile.
constexpr ScreenText Cp437Text(std::string_view utf8) {
  ScreenText text;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const int code = Cp437FromUnicode(DecodeUtf8(utf8, pos));
    if (code < 0) throw "character without a code page 437 code";
    if (text.length == 255) throw "text longer than 255 characters";
    text.Append(static_cast<std::uint8_t>(code));
  }
  return text;
}

// Converts a UTF-8 literal to a CP437 text while compiling; a character the
// code page lacks, or a text over 255 characters, does not compile.
consteval ScreenText Cp437(std::string_view utf8) { return Cp437Text(utf8); }

// A text made of raw CP437 bytes (cut to 255).
ScreenText TextFromBytes(std::string_view bytes);
// The same bytes back as a std::string, for paths and messages.
std::string TextBytes(const ScreenText& text);
// The text as UTF-8, for tests and diagnostics.
std::string TextToUtf8(const ScreenText& text);
