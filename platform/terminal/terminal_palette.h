// What the terminal's white and bright white look like, as far as the
// terminal tells: whether an intensified foreground (the menus' hot
// letters, colour 15 beside colour 7) can be told apart by its colour
// alone, or needs bold as well.
//
// Terminals with 16 or 256 colours mostly have a white (xterm's #E5E5E5,
// VTE's #D3D7CF) that is barely darker than their bright white, unlike the
// PC's #AAAAAA. Those that answer the palette question (OSC 4) say what
// theirs are; for the others the common palettes are assumed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/keys/key_decoder.h"

struct PaletteColour {
  int red = 0;  // 0..255 each
  int green = 0;
  int blue = 0;
};

// Whether brighter stands out from base clearly enough to carry a hot
// letter: a contrast ratio (as the WCAG count it, from the colours'
// relative luminance) of 1.5 or more. xterm's #FFFFFF beside #E5E5E5 is
// 1.26; the PC's #FFFFFF beside #AAAAAA is 2.32.
bool StandsOutFrom(const PaletteColour& brighter, const PaletteColour& base);

// The questions for the terminal: palette entries 7 and 15, then its
// device attributes, whose answer comes after the others.
std::string PaletteQuestions();
// The questions were sent at now_ms: nothing is known of the palette.
void StartPaletteQuestions(std::uint64_t now_ms);
// Takes an answer to one of the questions. An answer without its entry
// (tmux 3.3 leaves it out) is the one to the oldest question still open:
// terminals answer in order, and skip only entries they do not know.
void TakePaletteAnswer(const ColourReport& report);
// The device attributes arrived: no more answers will come.
void TakeDeviceAttributes();
// Until when answers may still be on their way: 0 when none are.
std::uint64_t PaletteAnswersDueUntil();
// How long a terminal may take to answer before it is taken for one that
// does not.
constexpr std::uint64_t PaletteAnswerWaitMs = 500;

// Whether the intensified foregrounds of a 16-colour screen are drawn bold
// as well: unless the terminal has said that its white is dark enough for
// bright white to stand out (an unknown bright white counts as #FFFFFF).
bool IntensityNeedsBold();
