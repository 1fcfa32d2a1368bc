#include "platform/pc/video_adapter.h"

#include "platform/pc/pc_memory.h"

namespace {

struct VideoState {
  VideoAdapter adapter = VideoAdapter::ColourVga;
  std::uint8_t mode = 3;
  VideoCursor cursor;
  std::uint64_t statusReads = 0;
};

// The adapter of the process's machine, which every thread sees (the
// terminal's painter thread reads the screen from another thread), and
// the adapter of a thread that has a machine of its own (UseThreadMachine,
// platform/pc/machine.h).
VideoState ProcessVideo;
thread_local VideoState ThreadVideo;
thread_local VideoState* Video = &ProcessVideo;

bool AnswersEgaVgaCalls() { return Video->adapter == VideoAdapter::ColourVga; }

int ColumnsOfMode(std::uint8_t mode) { return (mode == 0 || mode == 1) ? 40 : 80; }

void NormalShapeFor(std::uint8_t mode) {
  if (mode == 7) {
    Video->cursor.top = 12;
    Video->cursor.bottom = 13;
  } else {
    Video->cursor.top = 6;
    Video->cursor.bottom = 7;
  }
}

// Teletype output: what DOS and the BIOS use to write a character at the
// cursor, with carriage return, line feed, backspace and scrolling.
void Teletype(std::uint8_t c) {
  const std::uint16_t segment = DisplayedTextSegment();
  const int columns = ColumnsOfMode(Video->mode);
  if (c == 13) {
    Video->cursor.column = 0;
  } else if (c == 10) {
    Video->cursor.row = static_cast<std::uint8_t>(Video->cursor.row + 1);
  } else if (c == 8) {
    if (Video->cursor.column > 0) Video->cursor.column = static_cast<std::uint8_t>(Video->cursor.column - 1);
  } else if (c == 7) {
    // The bell: the terminal has no speaker worth sounding for it.
  } else {
    const auto offset = static_cast<std::uint16_t>((Video->cursor.row * columns + Video->cursor.column) * 2);
    PokeByte(segment, offset, c);
    Video->cursor.column = static_cast<std::uint8_t>(Video->cursor.column + 1);
    if (Video->cursor.column >= columns) {
      Video->cursor.column = 0;
      Video->cursor.row = static_cast<std::uint8_t>(Video->cursor.row + 1);
    }
  }
  if (Video->cursor.row >= TextRows) {
    // Scroll up one line; the new bottom line takes the attribute of the
    // cell the cursor stood on, as the BIOS does.
    const int rowBytes = columns * 2;
    for (int offset = 0; offset < (TextRows - 1) * rowBytes; ++offset)
      PokeByte(segment, static_cast<std::uint16_t>(offset),
               PeekByte(segment, static_cast<std::uint16_t>(offset + rowBytes)));
    const std::uint8_t attribute = PeekByte(
        segment, static_cast<std::uint16_t>((TextRows - 1) * rowBytes + Video->cursor.column * 2 + 1));
    for (int column = 0; column < columns; ++column) {
      const auto offset = static_cast<std::uint16_t>((TextRows - 1) * rowBytes + column * 2);
      PokeByte(segment, offset, ' ');
      PokeByte(segment, static_cast<std::uint16_t>(offset + 1), attribute);
    }
    Video->cursor.row = TextRows - 1;
  }
}

void SetMode(std::uint8_t mode) {
  Video->mode = mode;
  // Setting a text mode clears the screen to light grey on black.
  const std::uint16_t segment = DisplayedTextSegment();
  for (int cell = 0; cell < TextColumns * TextRows; ++cell) {
    PokeByte(segment, static_cast<std::uint16_t>(cell * 2), ' ');
    PokeByte(segment, static_cast<std::uint16_t>(cell * 2 + 1), 0x07);
  }
  Video->cursor.column = 0;
  Video->cursor.row = 0;
  NormalShapeFor(mode);
}

}  // namespace

void SetUpVideo(VideoAdapter adapter, std::uint8_t start_mode) {
  Video->adapter = adapter;
  Video->statusReads = 0;
  if (start_mode == 0xFF) start_mode = adapter == VideoAdapter::Monochrome ? 7 : 3;
  SetMode(start_mode);
}

VideoAdapter CurrentVideoAdapter() { return Video->adapter; }
std::uint8_t VideoModeNow() { return Video->mode; }
std::uint16_t DisplayedTextSegment() { return Video->mode == 7 ? MonoTextSegment : ColourTextSegment; }
const std::uint8_t* DisplayedTextBuffer() { return MemoryAt(DisplayedTextSegment(), 0); }
VideoCursor CurrentVideoCursor() { return Video->cursor; }

void VideoBios(Registers& regs) {
  switch (regs.ah()) {
    case 0x00:  // set video mode
      SetMode(regs.al() & 0x7F);
      break;
    case 0x01:  // set cursor shape
      Video->cursor.top = regs.ch();
      Video->cursor.bottom = regs.cl();
      break;
    case 0x02:  // set cursor position (page 0 only: text modes here have one page in use)
      Video->cursor.row = regs.dh();
      Video->cursor.column = regs.dl();
      break;
    case 0x03:  // read cursor position and shape
      regs.set_dh(Video->cursor.row);
      regs.set_dl(Video->cursor.column);
      regs.set_ch(Video->cursor.top);
      regs.set_cl(Video->cursor.bottom);
      break;
    case 0x0E:  // teletype output
      Teletype(regs.al());
      break;
    case 0x0F:  // current video mode
      regs.set_al(Video->mode);
      regs.set_ah(static_cast<std::uint8_t>(ColumnsOfMode(Video->mode)));
      regs.set_bh(0);
      break;
    case 0x11:  // character generator: AL=30h reports the font and the rows
      if (regs.al() == 0x30 && AnswersEgaVgaCalls()) {
        regs.set_dl(TextRows - 1);
        regs.cx = 16;
      }
      break;
    case 0x12:  // alternate select
      if (!AnswersEgaVgaCalls()) break;
      if (regs.bl() == 0x10) {  // EGA information
        regs.set_bh(Video->mode == 7 ? 1 : 0);
        regs.set_bl(3);  // 256 KB
        regs.cx = 0x0009;
      } else if (regs.bl() == 0x32) {  // enable/disable video addressing
        regs.set_al(0x12);
      }
      break;
    case 0x1C:  // save/restore video state (VGA)
      if (AnswersEgaVgaCalls()) {
        regs.set_al(0x1C);
        regs.bx = 0x000C;
      }
      break;
    default:
      break;
  }
}

std::uint8_t ReadVideoStatusPort() {
  // The beam: every read moves it on; a line is 16 reads, of which the last
  // 4 are the horizontal retrace, and every 32nd line is a vertical retrace.
  const std::uint64_t position = Video->statusReads++;
  std::uint8_t status = 0;
  if (position % 16 >= 12) status |= 0x01;
  if ((position / 16) % 32 == 31) status |= 0x08 | 0x01;
  return status;
}

std::uint64_t VideoStatusPortReads() { return Video->statusReads; }

void UseThreadVideo() {
  ThreadVideo = VideoState{};
  Video = &ThreadVideo;
}
