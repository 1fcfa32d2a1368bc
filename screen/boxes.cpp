/*
 * Draws framed boxes in text mode: a style selects the frame characters, and the screen writer
 * puts them on the screen. FrameBox lays down the border, FrameAndBlank adds a blanked inside, and
 * ExpandBox repeats that at growing sizes to animate the opening. Edges are inclusive, and the
 * screen writer must be set up first, as it holds the target segment and the growth delay.
 */
#include "screen/boxes.h"

#include "platform/dos/console.h"
#include "screen/screen_writer.h"

namespace {

struct FrameChars {
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

// The full 16-bit style is compared before its low byte is taken, so 258 frames with character 2
// and not with the double line.
FrameChars CharsOfStyle(std::int16_t style) {
  switch (style) {
    case 0:
      return {32, 32, 32, 32, 32, 32};
    case 1:
      return {218, 191, 192, 217, 196, 179};
    case 2:
      return {201, 187, 200, 188, 205, 186};
    case 3:
      return {214, 183, 211, 189, 196, 186};
    case 4:
      return {213, 184, 212, 190, 205, 179};
    default: {
      const auto c = static_cast<std::uint8_t>(style & 0xFF);
      return {c, c, c, c, c, c};
    }
  }
}

ScreenText OneChar(std::uint8_t c) {
  ScreenText text;
  text.Append(c);
  return text;
}

void Put(std::int16_t column, std::int16_t row, TextAttr attribute, const ScreenText& text) {
  PutText(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row), attribute, text);
}

}  // namespace

void FrameBox(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
              std::uint8_t foreground, std::uint8_t background, std::int16_t style) {
  const FrameChars chars = CharsOfStyle(style);
  const TextAttr attribute = ColourAttr(foreground, background);
  // The corners take a column each, so a box over columns 10 to 15 needs a run of 4. Right must
  // lie beyond left, since CharRun turns a count of -1 into one character.
  const ScreenText horizontalRun = CharRun(right - left - 1, chars.horizontal);

  Put(left, top, attribute, OneChar(chars.topLeft));
  Put(static_cast<std::int16_t>(left + 1), top, attribute, horizontalRun);
  Put(right, top, attribute, OneChar(chars.topRight));

  for (int row = top + 1; row <= bottom - 1; ++row) {
    Put(left, static_cast<std::int16_t>(row), attribute, OneChar(chars.vertical));
    Put(right, static_cast<std::int16_t>(row), attribute, OneChar(chars.vertical));
  }

  Put(left, bottom, attribute, OneChar(chars.bottomLeft));
  Put(static_cast<std::int16_t>(left + 1), bottom, attribute, horizontalRun);
  Put(right, bottom, attribute, OneChar(chars.bottomRight));
}

void FrameAndBlank(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                   std::uint8_t foreground, std::uint8_t background, std::int16_t style) {
  FrameBox(left, top, right, bottom, foreground, background, style);
  BlankArea(static_cast<std::int16_t>(left + 1), static_cast<std::int16_t>(top + 1),
            static_cast<std::int16_t>(right - 1), static_cast<std::int16_t>(bottom - 1), foreground,
            background);
}

void ExpandBox(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
               std::uint8_t foreground, std::uint8_t background, std::int16_t style) {
  // A wide, low box grows two columns per step so that its sides and its
  // top and bottom arrive at about the same time.
  const int horizontalStep = 2 * (bottom - top + 1) > right - left + 1 ? 2 : 1;

  int currentLeft = left;
  int currentRight = right;
  if (right - left >= 3) {
    // Starts four columns wide near the middle: columns 10 to 29 begin as 18 to 21. A narrower
    // span starts at its full width.
    currentLeft = left + (right - left) / 2 - 1;
    currentRight = currentLeft + 3;
  }
  int currentTop = top;
  int currentBottom = bottom;
  if (bottom - top >= 3) {
    currentTop = top + (bottom - top) / 2 - 1;
    currentBottom = currentTop + 3;
  }

  for (;;) {
    // Each larger box covers the previous border with its own border or its blanked inside, so
    // nothing has to be erased between steps.
    FrameAndBlank(static_cast<std::int16_t>(currentLeft), static_cast<std::int16_t>(currentTop),
                  static_cast<std::int16_t>(currentRight), static_cast<std::int16_t>(currentBottom),
                  foreground, background, style);
    currentLeft = currentLeft - horizontalStep < left ? left : currentLeft - horizontalStep;
    if (currentTop > top) --currentTop;
    currentRight = currentRight + horizontalStep > right ? right : currentRight + horizontalStep;
    if (currentBottom + 1 <= bottom) ++currentBottom;
    WaitMilliseconds(GrowthDelay);
    if (currentLeft == left && currentTop == top && currentRight == right &&
        currentBottom == bottom)
      break;
  }
  // The loop ends once the edges reach full size, before drawing it, so this call draws the
  // finished box.
  FrameAndBlank(left, top, right, bottom, foreground, background, style);
}
