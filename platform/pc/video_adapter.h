// The video adapter: its text buffer in memory, the video BIOS (INT 10h)
// answers for mode, adapter probes and cursor, and the status port 3DAh.
#pragma once

#include <cstdint>

#include "platform/pc/registers.h"

enum class VideoAdapter {
  ColourVga,    // colour text at B800h; answers the EGA/VGA probe calls
  ColourPlain,  // colour text at B800h; answers none of them (a CGA)
  Monochrome,   // mode 7 at B000h
};

constexpr std::uint16_t ColourTextSegment = 0xB800;
constexpr std::uint16_t MonoTextSegment = 0xB000;
constexpr int TextColumns = 80;
constexpr int TextRows = 25;
constexpr int TextBufferBytes = TextColumns * TextRows * 2;

// Power-on state of the adapter: mode 3 (colour) or 7 (monochrome) unless
// start_mode names another, the cursor at the top left in the adapter's
// normal shape.
void SetUpVideo(VideoAdapter adapter, std::uint8_t start_mode = 0xFF);
VideoAdapter CurrentVideoAdapter();
std::uint8_t VideoModeNow();
// The segment whose text the adapter shows: B000h in mode 7, else B800h.
std::uint16_t DisplayedTextSegment();
// The 4000 bytes of character/attribute cells that the adapter shows.
const std::uint8_t* DisplayedTextBuffer();

struct VideoCursor {
  std::uint8_t column = 0;  // 0-based
  std::uint8_t row = 0;     // 0-based
  std::uint8_t top = 6;     // first scan line
  std::uint8_t bottom = 7;  // last scan line
  // The adapter shows no cursor when bit 5 of the top line is set or the
  // top line lies below the bottom one (the 14..0 shape hides it).
  bool Visible() const { return (top & 0x20) == 0 && top <= bottom; }
  bool operator==(const VideoCursor&) const = default;
};
VideoCursor CurrentVideoCursor();

// INT 10h.
void VideoBios(Registers& regs);
// Port 3DAh: bit 0 display disabled (a horizontal retrace is under way),
// bit 3 vertical retrace. Modelled as a beam that moves on with every read.
std::uint8_t ReadVideoStatusPort();
// How often the status port has been read since power-on.
std::uint64_t VideoStatusPortReads();
// This thread's machine gets an adapter of its own (UseThreadMachine,
// platform/pc/machine.h).
void UseThreadVideo();
