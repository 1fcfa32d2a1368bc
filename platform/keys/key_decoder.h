// The terminal's byte stream turned into what the PC keyboard and mouse
// would have delivered: BIOS key words (character and scan code), the
// Ctrl+Break, the mouse reports of xterm-style tracking, and the answers
// the terminal gives to the program's questions (its palette colours, its
// device attributes).
//
// The decoder knows nothing of file descriptors or clocks: the caller hands
// it bytes with the time they arrived, and asks again once the deadline of
// a half-received sequence has passed (a lone Esc is only an Esc when
// nothing follows it soon).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What a terminal sends for one key, and the BIOS word that key stands for.
struct KeySequence {
  std::string bytes;
  std::uint16_t word;
};

// A mouse report as the terminal sent it: the button code with its flag
// bits (32 motion, 64 wheel; low two bits 0 left, 1 middle, 2 right, 3
// released in the old encoding), the 1-based cell, and whether the report
// says "released" (the SGR encoding's final m).
struct MouseReport {
  int buttons = 0;
  int column = 0;
  int row = 0;
  bool released = false;
};

// The terminal's answer to "which colour is palette entry N" (OSC 4):
// the entry, or -1 where the terminal leaves it out (tmux 3.3 does), and
// the colour scaled to 0..255.
struct ColourReport {
  int index = -1;
  int red = 0;
  int green = 0;
  int blue = 0;
};

struct TerminalEvent {
  // Suspend is Ctrl+Z, which raw mode passes as a byte: the terminal's
  // usual way to hand the terminal back to the shell for a while.
  // DeviceAttributes is the answer to the primary device attributes
  // question, which every terminal gives: asked last, it says that the
  // answers to the questions before it are all in.
  enum class Kind { Key, CtrlBreak, Suspend, Mouse, Colour, DeviceAttributes };
  Kind kind = Kind::Key;
  std::uint16_t word = 0;  // Key
  MouseReport mouse;       // Mouse
  ColourReport colour;     // Colour
};

// How long the rest of a sequence may take after its Esc, and so what a
// lone Esc costs: a link under load (ssh, a serial line) can deliver the
// bytes of one key apart, 60 ms or more, and a sequence taken apart is
// letters (Esc [ B is Esc, [ and B: drive B). As for tmux's escape-time,
// half of ncurses' own 1000 ms.
constexpr std::uint64_t DefaultEscapeDelayMs = 500;
// The delay that ESCDELAY asks for, as ncurses programs read it: whole
// milliseconds, 0 to INT_MAX. Unset, empty or anything else gives the
// default.
std::uint64_t EscapeDelayFrom(const char* escdelay);
// The most bytes the decoder holds back at any time: one sequence, the
// longest it waits for, and an Esc before it. Bytes that would make it
// longer are decoded as they stand, or, within a terminal's answer or a
// sequence of its form, dropped up to its end.
constexpr std::size_t MaxPendingBytes = 96;
// While the terminal's answers to the program's questions are due, how
// long a sequence begun may pause between two of its bytes, and so how
// long a lone Esc waits: a serial console or a congested ssh delivers a
// byte every few hundred milliseconds, and the answer's Esc taken for the
// Esc key would end the program. The answers are no longer due once the
// device attributes (asked last) are in, or after this much silence.
constexpr std::uint64_t AnswerSilenceMs = 2000;

// The xterm, VT, rxvt and Linux console sequences for the cursor, editing
// and function keys, with their modifier forms.
std::vector<KeySequence> StandardKeySequences();
// The standard sequences, plus those of extra (the terminal's own key
// strings) that the standard ones do not already give a meaning. Strings
// that do not begin with Esc are left out: single bytes are decoded alone.
std::vector<KeySequence> MergeKeySequences(const std::vector<KeySequence>& extra);

// The sequences a decoder knows, looked up by their bytes. The mouse
// reports' introducers are left out (they are decoded apart from the
// keys), and so is any string longer than a decoder ever holds, which
// could never be matched.
class KeyTable {
 public:
  explicit KeyTable(const std::vector<KeySequence>& sequences);

  // Whether s is the beginning of a longer sequence of the table.
  bool IsProperPrefix(std::string_view s) const;
  // The length of the longest sequence of the table that s begins with,
  // and its word; 0 when there is none.
  std::size_t LongestMatch(std::string_view s, std::uint16_t& word) const;

 private:
  std::map<std::string, std::uint16_t, std::less<>> words_;
  std::size_t longest_ = 0;
};

// One terminal's byte stream as it is decoded: the table, the bytes held
// back for the rest of a sequence, and what the decoder knows of the
// terminal's answers. Each decoder is apart from every other; one run of
// the terminal front end has one.
class KeyDecoder {
 public:
  // A decoder with this table and the wait for the rest of a sequence;
  // nothing is pending and no answers are due.
  explicit KeyDecoder(const std::vector<KeySequence>& table,
                      std::uint64_t escape_delay_ms = DefaultEscapeDelayMs);

  // The wait the decoder was made with.
  std::uint64_t EscapeDelay() const { return escapeDelayMs_; }
  // Decodes bytes that arrived at now_ms; what they complete is appended.
  void DecodeBytes(std::string_view bytes, std::uint64_t now_ms, std::vector<TerminalEvent>& events);
  // Once now_ms has reached Deadline, what is pending is taken as it
  // stands (a lone Esc becomes the Esc key).
  void DecodePendingTimeout(std::uint64_t now_ms, std::vector<TerminalEvent>& events);
  // When the pending bytes must be taken as they stand (or a dropped
  // sequence's rest be waited for no longer); UINT64_MAX when nothing is
  // pending.
  std::uint64_t Deadline() const;
  // The program asked the terminal its questions at now_ms (the device
  // attributes last): their answers are due from now on.
  void ExpectTerminalAnswers(std::uint64_t now_ms);
  // Whether answers are still due at now_ms: asked, the device attributes
  // not in yet, and the terminal not silent for AnswerSilenceMs.
  bool TerminalAnswersDue(std::uint64_t now_ms) const;
  // The keyboard buffer was emptied: whatever keys the bytes held back now
  // complete were typed before that and are dropped as well (a mouse report
  // among them still counts).
  void DiscardPendingKeys() { discardedBytes_ = pending_.size(); }
  // How many bytes are held back now; never more than MaxPendingBytes.
  std::size_t PendingBytes() const { return pending_.size(); }

 private:
  // A sequence too long to hold, of a form no key has (a terminal's answer,
  // a command): its rest is dropped as it arrives, up to its end, without
  // being held. OscEsc: an Esc came, which ends it, with a \\ or without.
  enum class Skip { None, Osc, OscEsc, Csi };
  // What the rest of a dropped sequence does with a byte: takes it, leaves
  // it to be decoded as it stands, or leaves it after the Esc that ended
  // the command and begins what follows.
  enum class SkipResult { Taken, Decoded, DecodedAfterEsc };

  std::size_t DecodeOsc(std::string_view s, bool timed_out, std::vector<TerminalEvent>& events);
  std::size_t DecodeEscape(std::string_view s, bool timed_out, std::vector<TerminalEvent>& events);
  std::size_t DecodeFront(bool timed_out, std::vector<TerminalEvent>& events);
  void DecodePending(bool timed_out, std::vector<TerminalEvent>& events);
  SkipResult SkipByte(unsigned char b);
  std::uint64_t CurrentWait() const;

  KeyTable table_;
  std::uint64_t escapeDelayMs_;
  // The bytes of the one sequence that is still open: never more than
  // MaxPendingBytes, whatever arrives, since every byte is decoded as it
  // comes and a sequence that grows that long is taken as it stands.
  std::string pending_;
  std::uint64_t pendingSince_ = 0;
  // How many bytes at the front of pending_ were there when the keyboard
  // buffer was emptied: the keys they complete were typed before it.
  std::size_t discardedBytes_ = 0;
  // The terminal's answers are due: asked, the device attributes not in,
  // and the terminal not silent since answersActiveAt_ for AnswerSilenceMs.
  // Checked when bytes arrive; until then the bytes pending wait the
  // answers' longer time.
  bool answersExpected_ = false;
  std::uint64_t answersActiveAt_ = 0;
  Skip skipping_ = Skip::None;
};

// The PC scan code of an ASCII character on a US keyboard, 0 when none.
std::uint8_t AsciiScanCode(unsigned char c);
// The BIOS word of Alt with a printable ASCII character as the enhanced
// keyboard gives it: the scan code alone (Alt+letters, punctuation), the
// digit row's own codes 120 to 131, a space for Alt+Space; 0 for a
// character the PC keyboard has no key for.
std::uint16_t AltKeyWord(unsigned char c);
