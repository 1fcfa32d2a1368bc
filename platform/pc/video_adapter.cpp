#include "platform/pc/video_adapter.h"

#include "platform/pc/pc_memory.h"

namespace {

VideoAdapter Adapter = VideoAdapter::ColourVga;
std::uint8_t Mode = 3;
VideoCursor Cursor;
std::uint64_t StatusReads = 0;

bool AnswersEgaVgaCalls() { return Adapter == VideoAdapter::ColourVga; }

int ColumnsOfMode(std::uint8_t mode) { return (mode == 0 || mode == 1) ? 40 : 80; }

void NormalShapeFor(std::uint8_t mode) {
  if (mode == 7) {
    Cursor.top = 12;
    Cursor.bottom = 13;
  } else {
    Cursor.top = 6;
    Cursor.bottom = 7;
  }
}

// Teletype output: what DOS and the BIOS use to write a character at the
// cursor, with carriage return, line feed, backspace and scrolling.
void Teletype(std::uint8_t c) {
  const std::uint16_t segment = DisplayedTextSegment();
  const int columns = ColumnsOfMode(Mode);
  if (c == 13) {
    Cursor.column = 0;
  } else if (c == 10) {
    Cursor.row = static_cast<std::uint8_t>(Cursor.row + 1);
  } else if (c == 8) {
    if (Cursor.column > 0) Cursor.column = static_cast<std::uint8_t>(Cursor.column - 1);
  } else if (c == 7) {
    // The bell: the terminal has no speaker worth sounding for it.
  } else {
    const auto offset = static_cast<std::uint16_t>((Cursor.row * columns + Cursor.column) * 2);
    PokeByte(segment, offset, c);
    Cursor.column = static_cast<std::uint8_t>(Cursor.column + 1);
    if (Cursor.column >= columns) {
      Cursor.column = 0;
      Cursor.row = static_cast<std::uint8_t>(Cursor.row + 1);
    }
  }
  if (Cursor.row >= TextRows) {
    // Scroll up one line; the new bottom line takes the attribute of the
    // cell the cursor stood on, as the BIOS does.
    const int rowBytes = columns * 2;
    for (int offset = 0; offset < (TextRows - 1) * rowBytes; ++offset)
      PokeByte(segment, static_cast<std::uint16_t>(offset),
               PeekByte(segment, static_cast<std::uint16_t>(offset + rowBytes)));
    const std::uint8_t attribute = PeekByte(
        segment, static_cast<std::uint16_t>((TextRows - 1) * rowBytes + Cursor.column * 2 + 1));
    for (int column = 0; column < columns; ++column) {
      const auto offset = static_cast<std::uint16_t>((TextRows - 1) * rowBytes + column * 2);
      PokeByte(segment, offset, ' ');
      PokeByte(segment, static_cast<std::uint16_t>(offset + 1), attribute);
    }
    Cursor.row = TextRows - 1;
  }
}

void SetMode(std::uint8_t mode) {
  Mode = mode;
  // Setting a text mode clears the screen to light grey on black.
  const std::uint16_t segment = DisplayedTextSegment();
  for (int cell = 0; cell < TextColumns * TextRows; ++cell) {
    PokeByte(segment, static_cast<std::uint16_t>(cell * 2), ' ');
    PokeByte(segment, static_cast<std::uint16_t>(cell * 2 + 1), 0x07);
  }
  Cursor.column = 0;
  Cursor.row = 0;
  NormalShapeFor(mode);
}

}  // namespace

void SetUpVideo(VideoAdapter adapter, std::uint8_t start_mode) {
  Adapter = adapter;
  StatusReads = 0;
  if (start_mode == 0xFF) start_mode = adapter == VideoAdapter::Monochrome ? 7 : 3;
  SetMode(start_mode);
}

VideoAdapter CurrentVideoAdapter() { return Adapter; }
std::uint8_t VideoModeNow() { return Mode; }
std::uint16_t DisplayedTextSegment() { return Mode == 7 ? MonoTextSegment : ColourTextSegment; }
const std::uint8_t* DisplayedTextBuffer() { return MemoryAt(DisplayedTextSegment(), 0); }
VideoCursor CurrentVideoCursor() { return Cursor; }

void VideoBios(Registers& regs) {
  switch (regs.ah()) {
    case 0x00:  // set video mode
      SetMode(regs.al() & 0x7F);
      break;
    case 0x01:  // set cursor shape
      Cursor.top = regs.ch();
      Cursor.bottom = regs.cl();
      break;
    case 0x02:  // set cursor position (page 0 only: text modes here have one page in use)
      Cursor.row = regs.dh();
      Cursor.column = regs.dl();
      break;
    case 0x03:  // read cursor position and shape
      regs.set_dh(Cursor.row);
      regs.set_dl(Cursor.column);
      regs.set_ch(Cursor.top);
      regs.set_cl(Cursor.bottom);
      break;
    case 0x0E:  // teletype output
      Teletype(regs.al());
      break;
    case 0x0F:  // current video mode
      regs.set_al(Mode);
      regs.set_ah(static_cast<std::uint8_t>(ColumnsOfMode(Mode)));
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
        regs.set_bh(Mode == 7 ? 1 : 0);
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
  const std::uint64_t position = StatusReads++;
  std::uint8_t status = 0;
  if (position % 16 >= 12) status |= 0x01;
  if ((position / 16) % 32 == 31) status |= 0x08 | 0x01;
  return status;
}

std::uint64_t VideoStatusPortReads() { return StatusReads; }
