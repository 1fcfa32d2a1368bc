#include "platform/keys/key_decoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <map>

#include "platform/base/cp437.h"
#include "platform/pc/keyboard_bios.h"

KeyTable::KeyTable(const std::vector<KeySequence>& sequences) {
  for (const KeySequence& entry : sequences) {
    if (entry.bytes == "\x1b[M" || entry.bytes == "\x1b[<") continue;
    if (entry.bytes.size() >= MaxPendingBytes) continue;
    words_.emplace(entry.bytes, entry.word);
    longest_ = std::max(longest_, entry.bytes.size());
  }
}

bool KeyTable::IsProperPrefix(std::string_view s) const {
  const auto it = words_.lower_bound(s);
  return it != words_.end() && it->first.size() > s.size() && it->first.starts_with(s);
}

std::size_t KeyTable::LongestMatch(std::string_view s, std::uint16_t& word) const {
  for (std::size_t k = std::min(s.size(), longest_); k >= 2; --k) {
    const auto it = words_.find(s.substr(0, k));
    if (it != words_.end()) {
      word = it->second;
      return k;
    }
  }
  return 0;
}

namespace {

// The scan codes a key gives alone and with Shift, Ctrl or Alt; 0 where the
// PC keyboard has no code for the combination (the BIOS drops it).
struct ModifiedKey {
  std::uint8_t plain;
  std::uint8_t shift;
  std::uint8_t ctrl;
  std::uint8_t alt;
};

constexpr ModifiedKey Up{72, 72, 0, 0};
constexpr ModifiedKey Down{80, 80, 0, 0};
constexpr ModifiedKey Left{75, 75, 115, 0};
constexpr ModifiedKey Right{77, 77, 116, 0};
constexpr ModifiedKey Home{71, 71, 119, 0};
constexpr ModifiedKey End{79, 79, 117, 0};
constexpr ModifiedKey PageUp{73, 73, 132, 0};
constexpr ModifiedKey PageDown{81, 81, 118, 0};
constexpr ModifiedKey Insert{82, 82, 0, 0};
constexpr ModifiedKey Delete{83, 83, 0, 0};

constexpr ModifiedKey FunctionKey(int n) {
  if (n == 11) return {133, 135, 137, 139};
  if (n == 12) return {134, 136, 138, 140};
  const auto i = static_cast<std::uint8_t>(n - 1);
  return {static_cast<std::uint8_t>(59 + i), static_cast<std::uint8_t>(84 + i),
          static_cast<std::uint8_t>(94 + i), static_cast<std::uint8_t>(104 + i)};
}

constexpr std::uint16_t Extended(std::uint8_t scan) { return KeyWord(0, scan); }

// The xterm modifier parameter is 1 plus a bit set: 1 Shift, 2 Alt, 4 Ctrl,
// 8 Meta. The PC keyboard ranks Alt over Ctrl over Shift.
std::uint8_t ScanWithModifier(const ModifiedKey& key, int parameter) {
  const int bits = parameter - 1;
  if (bits & (2 | 8)) return key.alt;
  if (bits & 4) return key.ctrl;
  if (bits & 1) return key.shift;
  return key.plain;
}

void Add(std::vector<KeySequence>& table, std::string bytes, std::uint8_t scan) {
  if (scan != 0) table.push_back({std::move(bytes), Extended(scan)});
}

// Keys whose sequences end in a letter: CSI X and SS3 X, with the
// modifier as CSI 1;m X or (older xterms) SS3 m X.
void AddLetterKey(std::vector<KeySequence>& table, char final, const ModifiedKey& key) {
  Add(table, std::string("\x1b[") + final, key.plain);
  Add(table, std::string("\x1bO") + final, key.plain);
  for (int m = 2; m <= 16; ++m) {
    Add(table, "\x1b[1;" + std::to_string(m) + final, ScanWithModifier(key, m));
    Add(table, "\x1bO" + std::to_string(m) + final, ScanWithModifier(key, m));
  }
}

// Keys of the CSI n ~ family, with CSI n;m ~ and rxvt's n^ (Ctrl), n$
// (Shift) and n@ (Ctrl+Shift).
void AddTildeKey(std::vector<KeySequence>& table, int number, const ModifiedKey& key) {
  const std::string lead = "\x1b[" + std::to_string(number);
  Add(table, lead + "~", key.plain);
  for (int m = 2; m <= 16; ++m)
    Add(table, lead + ";" + std::to_string(m) + "~", ScanWithModifier(key, m));
  Add(table, lead + "^", key.ctrl);
  Add(table, lead + "$", key.shift);
  Add(table, lead + "@", key.ctrl);
}

std::array<std::uint8_t, 128> MakeAsciiScanCodes() {
  std::array<std::uint8_t, 128> scans{};
  const auto row = [&](std::string_view keys, std::string_view shifted, std::uint8_t first) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto scan = static_cast<std::uint8_t>(first + i);
      scans[static_cast<unsigned char>(keys[i])] = scan;
      if (i < shifted.size()) scans[static_cast<unsigned char>(shifted[i])] = scan;
    }
  };
  row("1234567890-=", "!@#$%^&*()_+", 0x02);
  row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
  row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
  row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
  scans[' '] = 0x39;
  return scans;
}

const std::array<std::uint8_t, 128> AsciiScans = MakeAsciiScanCodes();

// The longest CSI sequence waited for, the longest SS3 one, and the
// longest operating system command (the palette's answers are 27 bytes).
constexpr std::size_t LongestCsi = 64;
constexpr std::size_t LongestSs3 = 8;
constexpr std::size_t LongestOsc = 80;
static_assert(LongestCsi + 1 < MaxPendingBytes);
static_assert(LongestOsc + 1 < MaxPendingBytes);

void Emit(std::vector<TerminalEvent>& events, TerminalEvent::Kind kind) {
  TerminalEvent event;
  event.kind = kind;
  events.push_back(event);
}

void EmitKey(std::vector<TerminalEvent>& events, std::uint16_t word) {
  Emit(events, TerminalEvent::Kind::Key);
  events.back().word = word;
}

void EmitEsc(std::vector<TerminalEvent>& events) { EmitKey(events, KeyWord(27, 0x01)); }

// What a byte that stands alone (no Esc before it) gives.
void DecodeControlOrAscii(unsigned char b, std::vector<TerminalEvent>& events) {
  switch (b) {
    case 0x03:
      // Raw mode passes Ctrl+C through as a byte: the PC's Ctrl+Break.
      Emit(events, TerminalEvent::Kind::CtrlBreak);
      return;
    case 0x1A:
      Emit(events, TerminalEvent::Kind::Suspend);
      return;
    case 0x0D:
      EmitKey(events, KeyWord(13, 0x1C));
      return;
    case 0x0A:
      EmitKey(events, KeyWord(10, 0x1C));  // Ctrl+Enter
      return;
    case 0x09:
      EmitKey(events, KeyWord(9, 0x0F));
      return;
    case 0x08:
    case 0x7F:
      // Terminals differ in what Backspace sends; both are the PC's Backspace.
      EmitKey(events, KeyWord(8, 0x0E));
      return;
    case 0x00:
      EmitKey(events, KeyWord(0, 0x03));  // Ctrl+2, as the PC gives it
      return;
    case 0x1C:
      EmitKey(events, KeyWord(0x1C, 0x2B));
      return;
    case 0x1D:
      EmitKey(events, KeyWord(0x1D, 0x1B));
      return;
    case 0x1E:
      EmitKey(events, KeyWord(0x1E, 0x07));
      return;
    case 0x1F:
      EmitKey(events, KeyWord(0x1F, 0x0C));
      return;
    default:
      break;
  }
  if (b >= 1 && b <= 25) {
    EmitKey(events, KeyWord(b, AsciiScanCode(static_cast<unsigned char>('a' + b - 1))));
  } else if (b >= 0x20 && b < 0x7F) {
    EmitKey(events, KeyWord(b, AsciiScanCode(b)));
  }
}

bool IsCsiParameterOrIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x3F; }
bool IsCsiFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// An operating system command, Esc ] and its text: how terminals answer
// a question about their colours. xterm ends it with BEL or with ST (Esc
// \\), rxvt-unicode with a bare Esc, after which the next answer starts at
// once with its own Esc. An Esc followed by anything else ends the command
// too, but begins what follows (a key's sequence after an answer cut
// short). Open: no end yet (an Esc last may still become ST).
// Ended: length is the whole command with its end, text where its text
// stops. Broken: a control byte (a key: Enter, Ctrl+C) at length cuts it
// short.
enum class OscState { Open, Ended, Broken };
struct OscScan {
  OscState state = OscState::Open;
  std::size_t length = 0;
  std::size_t text = 0;
};

OscScan ScanOsc(std::string_view s) {
  for (std::size_t i = 2; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x07) return {OscState::Ended, i + 1, i};
    if (b == 0x1B) {
      if (i + 1 == s.size()) return {OscState::Open, 0, i};
      if (s[i + 1] == '\\') return {OscState::Ended, i + 2, i};
      return {OscState::Ended, s[i + 1] == '\x1b' ? i + 1 : i, i};
    }
    if (b < 0x20 || b == 0x7F) return {OscState::Broken, i, i};
  }
  return {OscState::Open, 0, s.size()};
}

// The forms of CSI that terminals answer with and no key sends: private
// parameters first (the device attributes' ?, the secondary ones' >).
bool IsAnswerForm(std::string_view s) {
  return s.size() >= 3 && s[1] == '[' && (s[2] == '?' || s[2] == '>' || s[2] == '=');
}

bool AllCsiParameters(std::string_view s) {
  for (const char c : s)
    if (!IsCsiParameterOrIntermediate(static_cast<unsigned char>(c))) return false;
  return true;
}

// A colour component of 1 to 4 hex digits, scaled to 0..255; -1 when it
// is none.
int ColourComponent(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return -1;
  unsigned value = 0;
  for (const char c : digits) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return -1;
    value = value * 16 + digit;
  }
  const unsigned largest = (1u << (4 * digits.size())) - 1;
  return static_cast<int>((value * 255 + largest / 2) / largest);
}

// "4;N;rgb:R/G/B" (or "4;rgb:R/G/B" without the entry) as a report; false
// for any other text.
bool ParseColourReport(std::string_view text, ColourReport& report) {
  if (!text.starts_with("4;")) return false;
  text.remove_prefix(2);
  report.index = -1;
  if (!text.starts_with("rgb:")) {
    int index = 0;
    std::size_t i = 0;
    while (i < text.size() && i < 3 && text[i] >= '0' && text[i] <= '9')
      index = index * 10 + (text[i++] - '0');
    if (i == 0 || i >= text.size() || text[i] != ';' || index > 255) return false;
    report.index = index;
    text.remove_prefix(i + 1);
  }
  if (!text.starts_with("rgb:")) return false;
  text.remove_prefix(4);
  std::array<int, 3> components{};
  for (std::size_t k = 0; k < components.size(); ++k) {
    const std::size_t slash = text.find('/');
    if ((k < 2) != (slash != std::string_view::npos)) return false;
    components[k] = ColourComponent(text.substr(0, slash));
    if (components[k] < 0) return false;
    text.remove_prefix(slash == std::string_view::npos ? text.size() : slash + 1);
  }
  report.red = components[0];
  report.green = components[1];
  report.blue = components[2];
  return true;
}

// Whether s, beginning with Esc but not with two, could still become a
// longer sequence.
bool MayGrowSingle(const KeyTable& table, std::string_view s) {
  if (s.size() < 2) return true;
  if (table.IsProperPrefix(s)) return true;
  if (s[1] == ']') return ScanOsc(s).state == OscState::Open && s.size() < LongestOsc;
  if (s[1] == '[') {
    if (s.size() >= 3 && s[2] == 'M') return s.size() < 6;  // old mouse report: 3 more bytes
    for (std::size_t i = 2; i < s.size(); ++i)
      if (!IsCsiParameterOrIntermediate(static_cast<unsigned char>(s[i]))) return false;
    return s.size() < LongestCsi;
  }
  if (s[1] == 'O') {
    for (std::size_t i = 2; i < s.size(); ++i)
      if (!(s[i] >= '0' && s[i] <= '9')) return false;
    return s.size() < LongestSs3;
  }
  if (s[1] == '\x1b') return false;
  const std::size_t length = Utf8Length(static_cast<unsigned char>(s[1]));
  return length != 0 && s.size() < 1 + length;
}

// Whether s (beginning with Esc) could still become a longer sequence. An
// Esc before a whole sequence is Alt with that key, so Esc Esc waits for
// one sequence more; a third Esc settles the first two.
bool MayGrow(const KeyTable& table, std::string_view s) {
  if (s.size() < 2 || s[1] != '\x1b') return MayGrowSingle(table, s);
  if (table.IsProperPrefix(s)) return true;
  const std::string_view inner = s.substr(1);
  if (inner.size() >= 2 && inner[1] == '\x1b') return false;
  return MayGrowSingle(table, inner);
}

void EmitMouse(std::vector<TerminalEvent>& events, int buttons, int column, int row,
               bool released) {
  Emit(events, TerminalEvent::Kind::Mouse);
  events.back().mouse = {buttons, column, row, released};
}

// \e[<B;X;YM or ...m. Returns the bytes used.
std::size_t DecodeSgrMouse(std::string_view s, std::vector<TerminalEvent>& events) {
  std::array<int, 3> values{};
  std::size_t field = 0;
  for (std::size_t i = 3; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      if (field < values.size() && values[field] < 100000) values[field] = values[field] * 10 + (c - '0');
    } else if (c == ';') {
      ++field;
    } else {
      if ((c == 'M' || c == 'm') && field == 2)
        EmitMouse(events, values[0], values[1], values[2], c == 'm');
      return i + 1;  // anything else ends a damaged report, which is dropped
    }
  }
  return s.size();
}

// Alt with a control key the PC keyboard knows: Enter, Backspace, Tab (as
// the enhanced keyboard gives them: no character, only a scan code, which
// the menus ignore). 0 for the others.
std::uint16_t AltControlKeyWord(unsigned char b) {
  switch (b) {
    case 0x0D:
    case 0x0A:
      return Extended(0x1C);  // Alt+Enter (Alt ranks over Ctrl)
    case 0x08:
    case 0x7F:
      return Extended(0x0E);  // Alt+Backspace
    case 0x09:
      return Extended(0xA5);  // Alt+Tab
    default:
      return 0;
  }
}

// Esc Esc and more: Alt with a whole sequence, or Alt+Esc. s has at least
// two bytes. Returns the bytes used.
std::size_t DecodeDoubleEscape(const KeyTable& table, std::string_view s,
                               std::vector<TerminalEvent>& events) {
  const std::string_view inner = s.substr(1);
  std::uint16_t word = 0;
  if (const std::size_t k = table.LongestMatch(inner, word); k != 0) {
    // Only the function keys have Alt codes among the sequence keys.
    const std::uint8_t scan = static_cast<std::uint8_t>(word >> 8);
    for (int n = 1; n <= 12; ++n) {
      const ModifiedKey key = FunctionKey(n);
      if (scan == key.plain) EmitKey(events, Extended(key.alt));
    }
    return 1 + k;
  }
  if (inner.size() >= 2 && (inner[1] == '[' || inner[1] == 'O' || inner[1] == ']')) {
    // A sequence of its own (a mouse report, a key the table lacks, a
    // terminal's answer) after an Esc key.
    EmitEsc(events);
    return 1;
  }
  EmitKey(events, Extended(0x01));  // Alt+Esc
  return 2;
}

// Keys decoded from bytes that were pending when the keyboard buffer was
// emptied go the same way; a mouse report among them still counts.
void DropDiscardedKeys(std::vector<TerminalEvent>& events, std::size_t from) {
  std::size_t kept = from;
  for (std::size_t i = from; i < events.size(); ++i)
    if (events[i].kind != TerminalEvent::Kind::Key) events[kept++] = events[i];
  events.resize(kept);
}

}  // namespace

// An operating system command, once nothing more can join it: a colour
// answer is reported, any other command dropped. Whatever its state, none
// of its bytes is a key: a command cut short or broken is dropped up to
// where it stops, and one too long to hold is dropped to its end.
std::size_t KeyDecoder::DecodeOsc(std::string_view s, bool timed_out,
                                  std::vector<TerminalEvent>& events) {
  OscScan scan = ScanOsc(s);
  if (scan.state == OscState::Open) {
    if (!timed_out) {
      skipping_ = s.back() == '\x1b' ? Skip::OscEsc : Skip::Osc;
      return s.size();
    }
    // Esc ] and then nothing is the key Alt+], unless it is the start of
    // an answer that is due.
    if (s.size() == 2 && !answersExpected_) {
      EmitKey(events, AltKeyWord(']'));
      return 2;
    }
    // rxvt's bare Esc with nothing after it ends the command too.
    if (s.back() != '\x1b') return s.size();
    scan = {OscState::Ended, s.size(), s.size() - 1};
  }
  if (scan.state == OscState::Broken) return scan.length;
  ColourReport report;
  if (ParseColourReport(s.substr(2, scan.text - 2), report)) {
    Emit(events, TerminalEvent::Kind::Colour);
    events.back().colour = report;
  }
  return scan.length;
}

// What Esc followed by more gives, once nothing more can join it; s begins
// with Esc and has at least two bytes. timed_out: nothing followed within
// the wait (otherwise the sequence grew too long to hold). Returns the
// bytes used.
std::size_t KeyDecoder::DecodeEscape(std::string_view s, bool timed_out,
                                     std::vector<TerminalEvent>& events) {
  if (s[1] == '\x1b') return DecodeDoubleEscape(table_, s, events);
  if (!timed_out && s[1] == '[' && s.size() >= LongestCsi && AllCsiParameters(s.substr(2))) {
    // No key is that long: a terminal's answer or a command gone wrong.
    skipping_ = Skip::Csi;
    return s.size();
  }
  if (s.size() >= 3 && s[1] == '[' && s[2] == 'M') {
    if (s.size() < 6) return s.size();  // cut short: nothing to report
    EmitMouse(events, static_cast<unsigned char>(s[3]) - 32, static_cast<unsigned char>(s[4]) - 32,
              static_cast<unsigned char>(s[5]) - 32, false);
    return 6;
  }
  if (s.size() >= 3 && s[1] == '[' && s[2] == '<') return DecodeSgrMouse(s, events);

  if (s[1] == ']') return DecodeOsc(s, timed_out, events);

  std::uint16_t word = 0;
  if (const std::size_t k = table_.LongestMatch(s, word); k != 0) {
    EmitKey(events, word);
    return k;
  }

  if (s[1] == '[') {
    const bool begun = s.size() >= 3 && (IsCsiParameterOrIntermediate(static_cast<unsigned char>(s[2])) ||
                                         IsCsiFinal(static_cast<unsigned char>(s[2])));
    if (!begun) {
      // Esc [ and nothing that continues a sequence: Alt+[, unless it is
      // the start of an answer that is due.
      if (s.size() == 2 && answersExpected_) return 2;
      EmitKey(events, AltKeyWord('['));
      return 2;
    }
    std::size_t i = 2;
    for (; i < s.size(); ++i) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (IsCsiFinal(b)) {
        // CSI ? ... c: the terminal's device attributes, asked last, so
        // the answers are in.
        if (b == 'c' && s[2] == '?') {
          Emit(events, TerminalEvent::Kind::DeviceAttributes);
          answersExpected_ = false;
        }
        return i + 1;  // otherwise a sequence for a key the PC has not: dropped
      }
      if (!IsCsiParameterOrIntermediate(b)) break;
    }
    // An answer cut short or broken is dropped up to where it stops.
    if (IsAnswerForm(s)) return i;
    // Otherwise the Esc was a key of its own.
    EmitEsc(events);
    return 1;
  }
  if (s[1] == 'O') {
    if (s.size() == 2) {
      EmitKey(events, AltKeyWord('O'));
      return 2;
    }
    std::size_t i = 2;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return std::min(i + 1, s.size());  // an unknown SS3 key: dropped
  }
  const auto next = static_cast<unsigned char>(s[1]);
  if (next < 0x20 || next == 0x7F) {
    if (const std::uint16_t alt = AltControlKeyWord(next); alt != 0) {
      EmitKey(events, alt);
      return 2;
    }
    // Esc and then another control key (Ctrl+C above all) are two keys.
    EmitEsc(events);
    return 1;
  }
  if (next < 0x80) {
    if (const std::uint16_t alt = AltKeyWord(next); alt != 0) EmitKey(events, alt);
    return 2;
  }
  // Alt with a character beyond ASCII: the PC has no such key.
  const std::size_t length = Utf8Length(next);
  return std::min(s.size(), 1 + (length == 0 ? 1 : length));
}

// Decodes what it can from the front of pending_; 0 when it must wait.
// timed_out: nothing more came within the wait.
std::size_t KeyDecoder::DecodeFront(bool timed_out, std::vector<TerminalEvent>& events) {
  const std::string_view s = pending_;
  const bool final = timed_out || s.size() >= MaxPendingBytes;
  const auto lead = static_cast<unsigned char>(s[0]);
  if (lead == 0x1B) {
    if (!final && MayGrow(table_, s)) return 0;
    if (s.size() == 1) {
      EmitEsc(events);
      return 1;
    }
    return DecodeEscape(s, timed_out, events);
  }
  if (lead < 0x80) {
    DecodeControlOrAscii(lead, events);
    return 1;
  }
  const std::size_t length = Utf8Length(lead);
  if (length == 0) return 1;  // a stray continuation byte
  if (s.size() < length) return final ? s.size() : 0;
  std::size_t pos = 0;
  const char32_t c = DecodeUtf8(s.substr(0, length), pos);
  if (c == 0xFFFD) return 1;
  // Characters the code page lacks cannot be typed on the PC: dropped.
  if (const int code = Cp437FromUnicode(c); code > 0)
    EmitKey(events, KeyWord(static_cast<std::uint8_t>(code), 0));
  return length;
}

// Decodes from the front of pending_ as long as something can be decided.
// Each step uses at least one byte of at most MaxPendingBytes, so the work
// per byte is bounded.
void KeyDecoder::DecodePending(bool timed_out, std::vector<TerminalEvent>& events) {
  while (!pending_.empty()) {
    const std::size_t before = events.size();
    const std::size_t used = DecodeFront(timed_out, events);
    if (used == 0) return;
    if (discardedBytes_ > 0) {
      DropDiscardedKeys(events, before);
      discardedBytes_ -= std::min(used, discardedBytes_);
    }
    pending_.erase(0, used);
  }
}

KeyDecoder::SkipResult KeyDecoder::SkipByte(unsigned char b) {
  switch (skipping_) {
    case Skip::Osc:
      if (b == 0x07) {
        skipping_ = Skip::None;
        return SkipResult::Taken;
      }
      if (b == 0x1B) {
        skipping_ = Skip::OscEsc;
        return SkipResult::Taken;
      }
      if (b < 0x20 || b == 0x7F) {
        skipping_ = Skip::None;
        return SkipResult::Decoded;
      }
      return SkipResult::Taken;
    case Skip::OscEsc:
      // ST; rxvt's bare Esc before the next Esc; or an Esc that begins
      // what follows.
      skipping_ = Skip::None;
      if (b == '\\') return SkipResult::Taken;
      return b == 0x1B ? SkipResult::Decoded : SkipResult::DecodedAfterEsc;
    case Skip::Csi:
      if (IsCsiParameterOrIntermediate(b)) return SkipResult::Taken;
      skipping_ = Skip::None;
      return IsCsiFinal(b) ? SkipResult::Taken : SkipResult::Decoded;
    case Skip::None:
      break;
  }
  return SkipResult::Decoded;
}

// The wait for the rest of what is pending.
std::uint64_t KeyDecoder::CurrentWait() const {
  return answersExpected_ ? std::max(escapeDelayMs_, AnswerSilenceMs) : escapeDelayMs_;
}

std::vector<KeySequence> StandardKeySequences() {
  std::vector<KeySequence> table;
  AddLetterKey(table, 'A', Up);
  AddLetterKey(table, 'B', Down);
  AddLetterKey(table, 'C', Right);
  AddLetterKey(table, 'D', Left);
  AddLetterKey(table, 'H', Home);
  AddLetterKey(table, 'F', End);
  AddLetterKey(table, 'P', FunctionKey(1));
  AddLetterKey(table, 'Q', FunctionKey(2));
  AddLetterKey(table, 'R', FunctionKey(3));
  AddLetterKey(table, 'S', FunctionKey(4));

  AddTildeKey(table, 1, Home);
  AddTildeKey(table, 7, Home);  // rxvt
  AddTildeKey(table, 2, Insert);
  AddTildeKey(table, 3, Delete);
  AddTildeKey(table, 4, End);
  AddTildeKey(table, 8, End);  // rxvt
  AddTildeKey(table, 5, PageUp);
  AddTildeKey(table, 6, PageDown);
  const std::array<int, 12> functionNumbers = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (std::size_t i = 0; i < functionNumbers.size(); ++i)
    AddTildeKey(table, functionNumbers[i], FunctionKey(static_cast<int>(i) + 1));
  // The Linux console and rxvt send Shift+F3 to Shift+F10 as the VT220's
  // F13 to F20 (Shift+F1 and F2 arrive as F11 and F12).
  const std::array<int, 8> shiftedNumbers = {25, 26, 28, 29, 31, 32, 33, 34};
  for (std::size_t i = 0; i < shiftedNumbers.size(); ++i)
    Add(table, "\x1b[" + std::to_string(shiftedNumbers[i]) + "~",
        FunctionKey(static_cast<int>(i) + 3).shift);

  // The Linux console's F1 to F5.
  for (int i = 0; i < 5; ++i)
    Add(table, std::string("\x1b[[") + static_cast<char>('A' + i), FunctionKey(i + 1).plain);

  Add(table, "\x1b[Z", 15);  // Shift+Tab

  // rxvt's Shift and Ctrl arrows.
  Add(table, "\x1b[a", Up.shift);
  Add(table, "\x1b[b", Down.shift);
  Add(table, "\x1b[c", Right.shift);
  Add(table, "\x1b[d", Left.shift);
  Add(table, "\x1bOc", Right.ctrl);
  Add(table, "\x1bOd", Left.ctrl);

  // The keypad in application mode, as the PC's keypad gives its keys
  // with NumLock off: the digits are the cursor and editing keys printed
  // under them (its 5 gives nothing), the point is Del; *, -, + and Enter
  // are themselves, with the keypad's scan codes. The VT keypad's comma
  // has no key on the PC.
  table.push_back({"\x1bOM", KeyWord(13, 0x1C)});
  table.push_back({"\x1bOj", KeyWord('*', 0x37)});
  table.push_back({"\x1bOm", KeyWord('-', 0x4A)});
  table.push_back({"\x1bOk", KeyWord('+', 0x4E)});
  table.push_back({"\x1bOo", KeyWord('/', 0x35)});
  Add(table, "\x1bOn", Delete.plain);
  Add(table, "\x1bOp", Insert.plain);
  Add(table, "\x1bOq", End.plain);
  Add(table, "\x1bOr", Down.plain);
  Add(table, "\x1bOs", PageDown.plain);
  Add(table, "\x1bOt", Left.plain);
  Add(table, "\x1bOv", Right.plain);
  Add(table, "\x1bOw", Home.plain);
  Add(table, "\x1bOx", Up.plain);
  Add(table, "\x1bOy", PageUp.plain);
  return table;
}

std::vector<KeySequence> MergeKeySequences(const std::vector<KeySequence>& extra) {
  std::vector<KeySequence> table = StandardKeySequences();
  std::map<std::string, std::uint16_t, std::less<>> known;
  for (const KeySequence& entry : table) known.emplace(entry.bytes, entry.word);
  for (const KeySequence& entry : extra) {
    if (entry.bytes.size() < 2 || entry.bytes[0] != '\x1b') continue;
    if (known.emplace(entry.bytes, entry.word).second) table.push_back(entry);
  }
  return table;
}

std::uint64_t EscapeDelayFrom(const char* escdelay) {
  if (escdelay == nullptr || *escdelay < '0' || *escdelay > '9') return DefaultEscapeDelayMs;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(escdelay, &end, 10);
  if (errno != 0 || *end != '\0' || value > static_cast<unsigned long long>(INT_MAX))
    return DefaultEscapeDelayMs;
  return value;
}

KeyDecoder::KeyDecoder(const std::vector<KeySequence>& table, std::uint64_t escape_delay_ms)
    : table_(table), escapeDelayMs_(escape_delay_ms) {}

void KeyDecoder::DecodeBytes(std::string_view bytes, std::uint64_t now_ms,
                             std::vector<TerminalEvent>& events) {
  if (bytes.empty()) return;
  if (answersExpected_) {
    if (now_ms >= answersActiveAt_ + AnswerSilenceMs)
      answersExpected_ = false;  // a terminal that does not answer
    else
      answersActiveAt_ = now_ms;
  }
  pendingSince_ = now_ms;
  // Byte by byte: what is pending stays one sequence long, so a flood of
  // bytes (a paste, a terminal gone wrong) costs the same per byte.
  for (const char byte : bytes) {
    if (skipping_ != Skip::None) {
      const SkipResult result = SkipByte(static_cast<unsigned char>(byte));
      if (result == SkipResult::Taken) continue;
      if (result == SkipResult::DecodedAfterEsc) {
        pending_.push_back('\x1b');
        DecodePending(false, events);
      }
    }
    pending_.push_back(byte);
    DecodePending(false, events);
  }
}

void KeyDecoder::DecodePendingTimeout(std::uint64_t now_ms, std::vector<TerminalEvent>& events) {
  if (now_ms < Deadline()) return;
  // A dropped sequence's end did not come: what follows is new. Nothing is
  // pending meanwhile.
  skipping_ = Skip::None;
  if (!pending_.empty()) DecodePending(true, events);
}

std::uint64_t KeyDecoder::Deadline() const {
  if (pending_.empty() && skipping_ == Skip::None) return std::numeric_limits<std::uint64_t>::max();
  return pendingSince_ + CurrentWait();
}

void KeyDecoder::ExpectTerminalAnswers(std::uint64_t now_ms) {
  answersExpected_ = true;
  answersActiveAt_ = now_ms;
}

bool KeyDecoder::TerminalAnswersDue(std::uint64_t now_ms) const {
  return answersExpected_ && now_ms < answersActiveAt_ + AnswerSilenceMs;
}

std::uint8_t AsciiScanCode(unsigned char c) { return c < 128 ? AsciiScans[c] : 0; }

std::uint16_t AltKeyWord(unsigned char c) {
  const std::uint8_t scan = AsciiScanCode(c);
  if (scan == 0) return 0;
  // Alt+Space is a space; Alt with the digit row has codes of its own
  // (Alt+1 is 120 ... Alt+= is 131), Shift or not.
  if (scan == 0x39) return KeyWord(' ', 0x39);
  if (scan >= 0x02 && scan <= 0x0D) return Extended(static_cast<std::uint8_t>(118 + scan));
  return Extended(scan);
}
