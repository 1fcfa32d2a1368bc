// A text seen as a list of words: runs of characters other than the space.
// The selection menu keeps all its items in one text, one item per word.
// Counts and positions are 8-bit; a position of 0 means "no such word".
#pragma once

#include <cstdint>

#include "platform/base/types.h"

// Number of words in text.
std::uint8_t WordCount(const ScreenText& text);
// Position of the first character of word n; 0 when there is none.
std::uint8_t WordStart(std::uint8_t n, const ScreenText& text);
// Position of the first character of word n counted from position start.
// The scan begins between words whatever stands before start, so the rest
// of a word that runs into start counts as a word of its own.
std::uint8_t WordStartFrom(std::uint8_t start, std::uint8_t n, const ScreenText& text);
// Words m to m+k-1 with the spaces between them, never with a leading or
// trailing space; the empty text when there is no word m or k is 0.
ScreenText ExtractWords(std::uint8_t m, std::uint8_t k, const ScreenText& text);
