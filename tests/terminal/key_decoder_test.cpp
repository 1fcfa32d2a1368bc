// The decoder on its own, with the arrival times given: what waits for the
// rest of a sequence and what is taken as it stands once the time is up.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/pc/keyboard_bios.h"
#include "platform/terminal/key_decoder.h"

namespace {

constexpr std::uint64_t Never = std::numeric_limits<std::uint64_t>::max();

std::string Describe(const std::vector<TerminalEvent>& events) {
  std::string text;
  char item[48];
  for (const TerminalEvent& event : events) {
    switch (event.kind) {
      case TerminalEvent::Kind::Key:
        std::snprintf(item, sizeof item, "key %04X ", event.word);
        break;
      case TerminalEvent::Kind::CtrlBreak:
        std::snprintf(item, sizeof item, "break ");
        break;
      case TerminalEvent::Kind::Suspend:
        std::snprintf(item, sizeof item, "suspend ");
        break;
      case TerminalEvent::Kind::Mouse:
        std::snprintf(item, sizeof item, "mouse %d %d,%d%s ", event.mouse.buttons,
                      event.mouse.column, event.mouse.row, event.mouse.released ? " up" : "");
        break;
    }
    text += item;
  }
  return text;
}

// Feeds chunks at the given times, then lets the time run out.
std::string Decode(const std::vector<std::pair<std::uint64_t, std::string>>& chunks) {
  ResetKeyDecoder(StandardKeySequences());
  std::vector<TerminalEvent> events;
  std::uint64_t last = 0;
  for (const auto& [at, bytes] : chunks) {
    DecodePendingTimeout(at, events);
    DecodeTerminalBytes(bytes, at, events);
    last = at;
  }
  DecodePendingTimeout(last + 1000, events);
  return Describe(events);
}

TEST(KeyDecoder, EscWaitsForWhatFollowsUntilItsTimeIsUp) {
  ResetKeyDecoder(StandardKeySequences());
  std::vector<TerminalEvent> events;
  DecodeTerminalBytes("\x1b", 1000, events);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(DecoderDeadline(), 1000 + EscapeTimeoutMs);
  DecodePendingTimeout(1000 + EscapeTimeoutMs - 1, events);
  EXPECT_TRUE(events.empty());
  DecodePendingTimeout(1000 + EscapeTimeoutMs, events);
  EXPECT_EQ(Describe(events), "key 011B ");
  EXPECT_EQ(DecoderDeadline(), Never);
}

TEST(KeyDecoder, TimingDecidesBetweenEscAndAlt) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::string>> chunks;
    const char* events;
  };
  const Case cases[] = {
      {"Esc and q together is Alt+Q", {{0, "\x1bq"}}, "key 1000 "},
      {"q soon after Esc is Alt+Q", {{0, "\x1b"}, {10, "q"}}, "key 1000 "},
      {"q late after Esc is two keys", {{0, "\x1b"}, {40, "q"}}, "key 011B key 1071 "},
      {"a sequence in two pieces", {{0, "\x1b["}, {5, "A"}}, "key 4800 "},
      {"a sequence cut short", {{0, "\x1b["}, {60, "A"}}, "key 011B key 1A5B key 1E41 "},
      {"modifier form in pieces", {{0, "\x1b[1;"}, {3, "5"}, {6, "D"}}, "key 7300 "},
      {"Esc Esc is two Esc keys", {{0, "\x1b\x1b"}}, "key 011B key 011B "},
      {"Esc then Ctrl+C still breaks", {{0, "\x1b\x03"}}, "key 011B break "},
      {"Ctrl+Z between keys suspends", {{0, "a\x1a" "b"}}, "key 1E61 suspend key 3062 "},
      {"Alt with a whole F-key sequence", {{0, "\x1b\x1bOP"}}, "key 6800 "},
      {"Alt with an arrow has no PC code", {{0, "\x1b\x1b[A"}, {1, "x"}}, "key 2D78 "},
      {"unknown CSI sequence is dropped whole", {{0, "\x1b[1;5A"}, {1, "\x1b[99;9z"}, {2, "a"}}, "key 1E61 "},
      {"a mouse report in pieces", {{0, "\x1b[<0;1"}, {4, "2;7M"}}, "mouse 0 12,7 "},
      {"an old-style mouse report in pieces", {{0, "\x1b[M"}, {2, " !"}, {4, "\""}}, "mouse 0 1,2 "},
      {"UTF-8 in pieces", {{0, "\xc3"}, {3, "\xbc"}}, "key 0081 "},
      {"UTF-8 cut short is dropped", {{0, "\xc3"}, {60, "a"}}, "key 1E61 "},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.chunks), c.events) << c.name;
}

TEST(KeyDecoder, TerminalStringsFillGapsButDoNotOverrideTheStandardOnes) {
  const std::vector<KeySequence> extra = {
      {"\x1b[99z", KeyWord(0, 63)},  // an odd terminal's F5
      {"\x1b[A", KeyWord(0, 80)},    // a damaged entry: Up as Down
      {"q", KeyWord(0, 59)},         // not an Esc sequence: single bytes stay themselves
  };
  ResetKeyDecoder(MergeKeySequences(extra));
  std::vector<TerminalEvent> events;
  DecodeTerminalBytes("\x1b[99z\x1b[Aq", 0, events);
  EXPECT_EQ(Describe(events), "key 3F00 key 4800 key 1071 ");
}

TEST(KeyDecoder, AltWordsAndScanCodes) {
  EXPECT_EQ(AltKeyWord('q'), KeyWord(0, 16));
  EXPECT_EQ(AltKeyWord('P'), KeyWord(0, 25));
  EXPECT_EQ(AltKeyWord('a'), KeyWord(0, 30));
  EXPECT_EQ(AltKeyWord('l'), KeyWord(0, 38));
  EXPECT_EQ(AltKeyWord('z'), KeyWord(0, 44));
  EXPECT_EQ(AltKeyWord('M'), KeyWord(0, 50));
  EXPECT_EQ(AltKeyWord('1'), KeyWord(0, 120));
  EXPECT_EQ(AltKeyWord('8'), KeyWord(0, 127));
  EXPECT_EQ(AltKeyWord('9'), KeyWord(0, 128));
  EXPECT_EQ(AltKeyWord('0'), KeyWord(0, 129));
  EXPECT_EQ(AltKeyWord('-'), KeyWord(0, 130));
  EXPECT_EQ(AltKeyWord('='), KeyWord(0, 131));
  EXPECT_EQ(AltKeyWord('.'), 0);
  EXPECT_EQ(AsciiScanCode('!'), 0x02);
  EXPECT_EQ(AsciiScanCode('?'), 0x35);
  EXPECT_EQ(AsciiScanCode(' '), 0x39);
}

}  // namespace
