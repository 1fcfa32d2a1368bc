// Frames, framed boxes and boxes that grow open on the screen.
#pragma once

#include <cstdint>

// style: 0 blank, 1 single line, 2 double line, 3 double sides, 4 double
// top and bottom; any other value draws the character of its low byte.
void FrameBox(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
              std::uint8_t foreground, std::uint8_t background, std::int16_t style);
// The frame, then the inside blanked in the same colours.
void FrameAndBlank(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                   std::uint8_t foreground, std::uint8_t background, std::int16_t style);
// A box that grows from the centre of its rectangle to the full size, one
// step every GrowthDelay milliseconds.
void ExpandBox(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
               std::uint8_t foreground, std::uint8_t background, std::int16_t style);
