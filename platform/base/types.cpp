/*
 * Encodes code points as UTF-8 and moves texts between raw bytes, ScreenText and UTF-8. Only
 * TextToUtf8 translates characters, through Cp437Glyphs; the two byte functions copy codes
 * unchanged.
 */
#include "platform/base/types.h"

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00FC becomes C3 BC: 0xFC >> 6 is 3, and its low six bits are 0x3C.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

ScreenText TextFromBytes(std::string_view bytes) {
  ScreenText text;
  for (char c : bytes) {
    if (text.length == 255) break;
    text.Append(static_cast<std::uint8_t>(c));
  }
  return text;
}

std::string TextBytes(const ScreenText& text) {
  return std::string(reinterpret_cast<const char*>(text.chars.data()), text.length);
}

std::string TextToUtf8(const ScreenText& text) {
  std::string out;
  // The counter is an int because an 8-bit one would wrap at length 255 and the loop would not
  // end.
  for (int i = 1; i <= text.length; ++i) AppendUtf8(Cp437Glyphs[text.At(i)], out);
  return out;
}
