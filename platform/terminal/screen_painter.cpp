#include "platform/terminal/screen_painter.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include "platform/base/retry_on_interrupt.h"
#include "platform/terminal/narrow_glyph.h"

// term.h names every capability as a macro; only the functions are used here.
#undef columns
#undef lines

namespace {

ColourDepth Depth = ColourDepth::None;
ColourPalette Palette = ColourPalette::Terminal;
bool BoldIntensity = false;
int OutputFd = STDOUT_FILENO;
std::array<std::uint8_t, TextBufferBytes> Painted{};
bool PaintedValid = false;
bool PaintedMonochrome = false;
bool ClearFirst = true;  // the next frame starts with a cleared screen
int CursorShown = -1;    // the visibility last sent; -1 not known
int CursorPlace = -1;    // the cell the cursor was put on; -1 hidden
int Frames = 0;
// Which codes' glyphs the locale can write; the others are drawn narrow.
std::array<bool, 256> Writable{};
std::string NoticeText =
    "zelbor needs a terminal of at least 80x25 characters; this one has {size}.";
std::string QuitText = "Press q or Esc to quit.";

// The frame being built, and where the terminal's cursor stands in it
// (-1: not known, so the next cell needs a cursor address).
std::string Frame;
int AtRow = -1;
int AtColumn = -1;

// The terminal's strings, or nullptr where it has none.
struct TerminalStrings {
  const char* cup = nullptr;
  const char* clear = nullptr;
  const char* civis = nullptr;
  const char* cnorm = nullptr;
  const char* rmam = nullptr;
  const char* smam = nullptr;
  const char* ich = nullptr;
  const char* ich1 = nullptr;
  const char* smir = nullptr;
  const char* rmir = nullptr;
  bool autoMargin = false;
};
TerminalStrings Strings;

const char* Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

void LearnTerminalStrings() {
  Strings.cup = Capability("cup");
  Strings.clear = Capability("clear");
  Strings.civis = Capability("civis");
  Strings.cnorm = Capability("cnorm");
  Strings.rmam = Capability("rmam");
  Strings.smam = Capability("smam");
  Strings.ich = Capability("ich");
  Strings.ich1 = Capability("ich1");
  Strings.smir = Capability("smir");
  Strings.rmir = Capability("rmir");
  Strings.autoMargin = tigetflag("am") > 0;
}

void LearnWritableGlyphs() {
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = CellGlyph(static_cast<std::uint8_t>(code));
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    Writable[static_cast<std::size_t>(code)] =
        glyph < 0x80 || std::wcrtomb(bytes, static_cast<wchar_t>(glyph), &state) != static_cast<std::size_t>(-1);
  }
}

int AppendToFrame(int byte) {
  Frame.push_back(static_cast<char>(byte));
  return byte;
}

void Put(const char* capability) {
  if (capability != nullptr) tputs(capability, 1, AppendToFrame);
}

void MoveTo(int row, int column) {
  if (row == AtRow && column == AtColumn) return;
  if (Strings.cup != nullptr) Put(tiparm(Strings.cup, row, column));
  AtRow = row;
  AtColumn = column;
}

// Curses' own sequences for a change of attributes and colour pair, so
// that the terminal gets what curses would have sent (and curses knows
// what the terminal has).
// The look last sent in this frame; a frame starts without knowing it.
bool LookKnown = false;
attr_t LookAttributes = A_NORMAL;
short LookPair = 0;

// Direct colour, which curses cannot send: after curses' own sequence (its
// pair has the nearest colours, so that curses knows what is set), the
// exact ones of the pair's PC colours.
void AppendDirectColours(short pair) {
  const int foreground = PcColourOfCurses((pair - 1) % 16);
  const int background = PcColourOfCurses((pair - 1) / 16);
  const VgaColour fore = VgaTextColour(foreground);
  const VgaColour back = VgaTextColour(background);
  char sgr[64];
  std::snprintf(sgr, sizeof sgr, "\x1b[38;2;%d;%d;%d;48;2;%d;%d;%dm", fore.red, fore.green,
                fore.blue, back.red, back.green, back.blue);
  Frame += sgr;
}

void SetLook(attr_t attributes, short pair) {
  if (LookKnown && attributes == LookAttributes && pair == LookPair) return;
  vid_puts(attributes, pair, nullptr, AppendToFrame);
  if (Palette == ColourPalette::VgaDirect && pair != 0) AppendDirectColours(pair);
  LookKnown = true;
  LookAttributes = attributes;
  LookPair = pair;
}

void WriteFrame() {
  std::size_t done = 0;
  while (done < Frame.size()) {
    const ssize_t n =
        RetryOnInterrupt([&] { return write(OutputFd, Frame.data() + done, Frame.size() - done); });
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  Frame.clear();
  ++Frames;
}

// Curses handed the terminal back (a stop, Ctrl+Z): its refresh takes the
// terminal again with its modes and a cleared screen.
void TakeTerminalAgainIfHandedBack() {
  if (!isendwin()) return;
  clearok(curscr, TRUE);
  refresh();
  PaintedValid = false;
  ClearFirst = true;
  CursorShown = -1;
}

void StartFrame() {
  Frame.clear();
  LookKnown = false;
  AtRow = -1;
  AtColumn = -1;
}

void ClearIfAsked() {
  if (!ClearFirst) return;
  SetLook(A_NORMAL, 0);
  Put(Strings.clear);
  AtRow = 0;
  AtColumn = 0;
  ClearFirst = false;
}

void ShowCursor(int visibility) {
  if (CursorShown == visibility) return;
  Put(visibility ? Strings.cnorm : Strings.civis);
  CursorShown = visibility;
}

// The look of one cell as attributes, a colour pair and the bytes of its
// character.
struct CellOutput {
  attr_t attributes = A_NORMAL;
  short pair = 0;
  char bytes[MB_LEN_MAX + 1] = {};
  std::size_t length = 0;
};

CellOutput OutputFor(std::uint8_t code, std::uint8_t attribute, bool monochrome) {
  const CellLook look = monochrome ? MonoCellLook(code, attribute)
                                   : ColourCellLook(code, attribute, Depth, BoldIntensity);
  CellOutput out;
  if (look.bold) out.attributes |= A_BOLD;
  if (look.blink) out.attributes |= A_BLINK;
  if (look.underline) out.attributes |= A_UNDERLINE;
  if (look.reverse) out.attributes |= A_REVERSE;
  if (Depth != ColourDepth::None && look.foreground >= 0)
    out.pair = static_cast<short>(Palette == ColourPalette::Terminal
                                      ? ColourPairIndex(look.foreground, look.background, Depth)
                                      : VgaPairIndex(look.foreground, look.background));
  if (look.glyph < 0x80) {
    out.bytes[0] = static_cast<char>(look.glyph);
    out.length = 1;
  } else if (Writable[code]) {
    std::mbstate_t state{};
    out.length = std::wcrtomb(out.bytes, static_cast<wchar_t>(look.glyph), &state);
  } else {
    const NarrowGlyph narrow = NarrowGlyphFor(code);
    char character = narrow.character;
    if (narrow.lineDrawing) {
      // The terminal's own character for the line-drawing one, or curses'
      // ASCII stand-in where the terminal has none.
      const chtype mapped = acs_map[static_cast<unsigned char>(character)];
      if (mapped & A_ALTCHARSET) out.attributes |= A_ALTCHARSET;
      if ((mapped & A_CHARTEXT) != 0) character = static_cast<char>(mapped & A_CHARTEXT);
    }
    out.bytes[0] = character;
    out.length = 1;
  }
  return out;
}

void PutCell(const CellOutput& out) {
  SetLook(out.attributes, out.pair);
  Frame.append(out.bytes, out.length);
}

std::size_t At(int row, int column) {
  return static_cast<std::size_t>((row * TextColumns + column) * 2);
}

// The cell in the terminal's last row and column: with automatic margins
// writing it would scroll the screen on some terminals, so it goes in as
// curses puts it there: margins off for the moment, or written one cell
// to the left and pushed over by inserting the cell before it.
void DrawBottomRightCell(const std::uint8_t* cells, bool monochrome) {
  const int row = TextRows - 1;
  const int column = TextColumns - 1;
  const CellOutput last = OutputFor(cells[At(row, column)], cells[At(row, column) + 1], monochrome);
  if (!Strings.autoMargin) {
    MoveTo(row, column);
    PutCell(last);
  } else if (Strings.rmam != nullptr && Strings.smam != nullptr) {
    MoveTo(row, column);
    Put(Strings.rmam);
    PutCell(last);
    Put(Strings.smam);
  } else if (Strings.ich != nullptr || Strings.smir != nullptr || Strings.ich1 != nullptr) {
    const CellOutput before =
        OutputFor(cells[At(row, column - 1)], cells[At(row, column - 1) + 1], monochrome);
    MoveTo(row, column - 1);
    PutCell(last);
    AtRow = AtColumn = -1;
    MoveTo(row, column - 1);
    if (Strings.ich != nullptr) {
      Put(tiparm(Strings.ich, 1));
      PutCell(before);
    } else if (Strings.smir != nullptr && Strings.rmir != nullptr) {
      Put(Strings.smir);
      PutCell(before);
      Put(Strings.rmir);
    } else {
      Put(Strings.ich1);
      PutCell(before);
    }
  }
  // Otherwise the terminal has no safe way to fill its last cell.
  AtRow = AtColumn = -1;
}

void DrawCell(const std::uint8_t* cells, int row, int column, bool monochrome) {
  const bool terminalCorner = row == TextRows - 1 && column == TextColumns - 1 &&
                              LINES == TextRows && COLS == TextColumns;
  if (terminalCorner) {
    DrawBottomRightCell(cells, monochrome);
    return;
  }
  MoveTo(row, column);
  PutCell(OutputFor(cells[At(row, column)], cells[At(row, column) + 1], monochrome));
  // At the right edge the terminal may or may not have wrapped.
  if (++AtColumn >= TextColumns) AtRow = AtColumn = -1;
}

// The columns a UTF-8 text takes: one for each character.
int ColumnsOf(std::string_view text) {
  int columns = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  return columns;
}

// The bytes of the first `columns` characters of text.
std::size_t BytesOfColumns(std::string_view text, int columns) {
  std::size_t i = 0;
  for (int taken = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && taken++ == columns) break;
  }
  return i;
}

// A paragraph broken between words into rows of at most width columns; a
// word longer than a row is cut.
void AppendWrapped(std::string_view text, int width, std::vector<std::string>& rows) {
  std::string row;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) break;
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    at = end;
    while (!word.empty()) {
      const int room = row.empty() ? width : width - ColumnsOf(row) - 1;
      if (ColumnsOf(word) <= room) {
        if (!row.empty()) row += ' ';
        row += word;
        word = {};
      } else if (row.empty()) {
        const std::size_t cut = BytesOfColumns(word, width);
        rows.emplace_back(word.substr(0, cut));
        word.remove_prefix(cut);
      } else {
        rows.push_back(std::move(row));
        row.clear();
      }
    }
  }
  if (!row.empty()) rows.push_back(std::move(row));
}

}  // namespace

void SetSizeNoticeTexts(std::string notice, std::string quit) {
  NoticeText = std::move(notice);
  QuitText = std::move(quit);
}

void StartScreenPainter(ColourDepth depth, ColourPalette palette) {
  Depth = depth;
  Palette = depth == ColourDepth::Sixteen ? palette : ColourPalette::Terminal;
  BoldIntensity = false;
  LearnWritableGlyphs();
  LearnTerminalStrings();
  if (Palette != ColourPalette::Terminal) {
    start_color();
    // Every cell in colours of its own: pair 0, the terminal's default
    // colours, is left for the clear.
    const bool entries256 = COLORS >= 256;
    for (int background = 0; background < 8; ++background)
      for (int foreground = 0; foreground < 16; ++foreground) {
        const int fore = PcColourOfCurses(foreground);
        const int back = PcColourOfCurses(background);
        init_pair(static_cast<short>(VgaPairIndex(foreground, background)),
                  static_cast<short>(entries256 ? Vga256Entry(fore) : foreground),
                  static_cast<short>(entries256 ? Vga256Entry(back) : background));
      }
  } else if (depth != ColourDepth::None) {
    start_color();
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    const int foregrounds = depth == ColourDepth::Sixteen ? 16 : 8;
    for (int background = 0; background < 8; ++background)
      for (int foreground = 0; foreground < foregrounds; ++foreground) {
        const int pair = ColourPairIndex(foreground, background, depth);
        if (pair != 0)
          init_pair(static_cast<short>(pair), static_cast<short>(foreground),
                    static_cast<short>(background));
      }
  }
  // The frames show and hide the cursor themselves; curses is told once
  // that it is hidden, so that its hand-back always shows it again.
  curs_set(0);
  PaintedValid = false;
  ClearFirst = true;
  CursorShown = 0;
  CursorPlace = -1;
  Frames = 0;
}

ColourDepth PaintDepth() { return Depth; }
ColourPalette PaintPalette() { return Palette; }

void SetPaintOutput(int fd) { OutputFd = fd; }

void SetIntensityBold(bool bold) {
  if (bold == BoldIntensity) return;
  BoldIntensity = bold;
  // Every intensified cell looks different now.
  PaintedValid = false;
}

bool IntensityBold() { return BoldIntensity; }

int PaintTextScreen(const std::uint8_t* cells, bool monochrome_rules, const VideoCursor& cursor) {
  TakeTerminalAgainIfHandedBack();
  StartFrame();
  int drawn = 0;
  const bool all = !PaintedValid || monochrome_rules != PaintedMonochrome;
  if (all) ClearIfAsked();
  for (int row = 0; row < TextRows; ++row)
    for (int column = 0; column < TextColumns; ++column) {
      const std::size_t at = At(row, column);
      if (!all && cells[at] == Painted[at] && cells[at + 1] == Painted[at + 1]) continue;
      DrawCell(cells, row, column, monochrome_rules);
      Painted[at] = cells[at];
      Painted[at + 1] = cells[at + 1];
      ++drawn;
    }
  PaintedValid = true;
  PaintedMonochrome = monochrome_rules;

  const bool shown = cursor.Visible() && cursor.column < TextColumns && cursor.row < TextRows;
  // A menu that waits for input paints many times a second; when nothing
  // changed, nothing is sent.
  const int place = shown ? cursor.row * TextColumns + cursor.column : -1;
  if (drawn == 0 && place == CursorPlace && CursorShown == (shown ? 1 : 0)) return 0;
  CursorPlace = place;
  if (shown) {
    // Drawn cells end where the cursor must go: it is put there again.
    AtRow = AtColumn = -1;
    MoveTo(cursor.row, cursor.column);
    ShowCursor(1);
  } else {
    ShowCursor(0);
  }
  WriteFrame();
  return drawn;
}

void ForgetPaintedScreen() {
  PaintedValid = false;
  ClearFirst = true;
  CursorShown = -1;
}

void PaintSizeNotice(int columns, int rows) {
  TakeTerminalAgainIfHandedBack();
  std::string notice = NoticeText;
  const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  if (const std::size_t at = notice.find("{size}"); at != std::string::npos)
    notice.replace(at, 6, size);
  const int width = columns > 0 ? columns : 1;
  std::vector<std::string> lines;
  AppendWrapped(notice, width, lines);
  AppendWrapped(QuitText, width, lines);
  ForgetPaintedScreen();
  StartFrame();
  ClearIfAsked();
  // The machine's screen comes back whole once the terminal is large enough.
  ClearFirst = true;
  // Every row is written whole, in the screen's white on black; the
  // terminal's last cell is left alone (writing it could scroll).
  SetLook(A_NORMAL, 0);
  for (int row = 0; row < rows; ++row) {
    const int rowWidth = row == rows - 1 ? width - 1 : width;
    std::string line = static_cast<std::size_t>(row) < lines.size() ? lines[static_cast<std::size_t>(row)] : "";
    // The last cell stays free: the line loses its last character there.
    if (ColumnsOf(line) > rowWidth) line.resize(BytesOfColumns(line, rowWidth));
    AtRow = AtColumn = -1;
    MoveTo(row, 0);
    Frame += line;
    if (ColumnsOf(line) < rowWidth) Frame.append(static_cast<std::size_t>(rowWidth - ColumnsOf(line)), ' ');
  }
  ShowCursor(0);
  CursorPlace = -1;
  WriteFrame();
}

int PaintedFrames() { return Frames; }
