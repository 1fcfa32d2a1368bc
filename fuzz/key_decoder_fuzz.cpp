// Feeds the terminal's key decoder bytes as they arrive from a terminal:
// pieces of input, each at its own time (so that the wait for the rest of
// an Esc sequence runs out or not), now and then a keyboard flush. Whatever
// arrives, the decoder must not crash, must hold back no more than one
// sequence, must turn every byte into at most one event, every key it
// reports must be a word the PC keyboard gives, and every answer of the
// terminal a palette entry and colour there can be.
//
// Input: records of [time][length][bytes...]. The time byte's low 7 bits
// are the milliseconds since the previous piece; its top bit empties the
// keyboard buffer (the flush drops the keys held back) before the piece.
// An input of odd length starts with the terminal's answers due, so that a
// sequence begun waits the answers' longer time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard_bios.h"
#include "platform/keys/key_decoder.h"

namespace {

// The scan codes of the BIOS words with character 0 that the PC keyboard
// gives: the extended keys the reader maps, Ctrl+2 (3), and the enhanced
// keyboard's Alt with Esc, Backspace, Enter, Tab and the punctuation keys,
// which the reader ignores.
bool IsExtendedScan(std::uint8_t scan) {
  if (scan == 15 || (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) ||
      (scan >= 44 && scan <= 50) || (scan >= 59 && scan <= 68) || (scan >= 71 && scan <= 73) ||
      scan == 75 || scan == 77 || (scan >= 79 && scan <= 140))
    return true;
  switch (scan) {
    case 1: case 3: case 14: case 26: case 27: case 28: case 39: case 40: case 41: case 43:
    case 51: case 52: case 53: case 165:
      return true;
    default:
      return false;
  }
}

// A key word: a CP437 character with the scan code of a key of the main
// block or of the keypad's - and + (0 for characters typed without one,
// all those from 128 on), or character 0 with an extended scan code.
bool IsKeyboardWord(std::uint16_t word) {
  const auto character = static_cast<std::uint8_t>(word & 0xFF);
  const auto scan = static_cast<std::uint8_t>(word >> 8);
  if (character == 0) return IsExtendedScan(scan);
  if (character >= 0x80) return scan == 0;
  if (scan == 0x4A) return character == '-';
  if (scan == 0x4E) return character == '+';
  return scan <= 0x39;
}

bool IsComponent(int value) { return value >= 0 && value <= 255; }

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::vector<KeySequence>& Table() {
  static const std::vector<KeySequence> table = MergeKeySequences({
      {"\x1b[99z", KeyWord(0, 63)},   // an odd terminal's own key string
      {"\x1bOM", KeyWord(13, 0x1C)},  // already known: ignored
  });
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every input ends with nothing held back (checked below), so one
  // decoder serves them all.
  // A short wait, so that the pieces' times (up to 127 ms apart) run past
  // it often.
  static KeyDecoder decoder(Table(), 25);
  std::vector<TerminalEvent> events;
  std::uint64_t now = 1000;
  if (size % 2 == 1) decoder.ExpectTerminalAnswers(now);
  // The longest a sequence begun may wait: the answers' time where they
  // may be due (an earlier input may have left them so).
  const std::uint64_t longestWait = std::max(decoder.EscapeDelay(), AnswerSilenceMs);
  std::size_t fed = 0;
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::uint8_t time = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    at += 2;
    now += time & 0x7F;
    if (time & 0x80) decoder.DiscardPendingKeys();
    decoder.DecodePendingTimeout(now, events);
    const std::string_view piece(reinterpret_cast<const char*>(data + at), length);
    decoder.DecodeBytes(piece, now, events);
    at += length;
    fed += length;
    Check(decoder.PendingBytes() <= MaxPendingBytes);
    // What is held back waits at most the longest wait from now.
    Check(decoder.Deadline() == std::numeric_limits<std::uint64_t>::max() ||
          (decoder.Deadline() > now && decoder.Deadline() <= now + longestWait));
  }
  decoder.DecodePendingTimeout(now + longestWait, events);
  Check(decoder.PendingBytes() == 0);
  Check(decoder.Deadline() == std::numeric_limits<std::uint64_t>::max());
  Check(events.size() <= fed);
  for (const TerminalEvent& event : events) {
    if (event.kind == TerminalEvent::Kind::Key) Check(IsKeyboardWord(event.word));
    if (event.kind == TerminalEvent::Kind::Colour) {
      Check(event.colour.index >= -1 && event.colour.index <= 255);
      Check(IsComponent(event.colour.red) && IsComponent(event.colour.green) &&
            IsComponent(event.colour.blue));
    }
    if (event.kind == TerminalEvent::Kind::Mouse) {
      Check(event.mouse.column >= -32 && event.mouse.column < 1000000);
      Check(event.mouse.row >= -32 && event.mouse.row < 1000000);
    }
  }
  return 0;
}
