// The decoder on its own, with the arrival times given: what waits for the
// rest of a sequence and what is taken as it stands once the time is up.
#include <gtest/gtest.h>

#include <algorithm>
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
      {"Esc [ and nothing more is Alt+[", {{0, "\x1b["}, {60, "A"}}, "key 1A00 key 1E41 "},
      {"a sequence cut short after its parameters", {{0, "\x1b[1;"}, {60, "A"}},
       "key 011B key 1A5B key 0231 key 273B key 1E41 "},
      {"modifier form in pieces", {{0, "\x1b[1;"}, {3, "5"}, {6, "D"}}, "key 7300 "},
      {"Esc Esc together is Alt+Esc", {{0, "\x1b\x1b"}}, "key 0100 "},
      {"Esc and a late Esc are two Esc keys", {{0, "\x1b"}, {40, "\x1b"}}, "key 011B key 011B "},
      {"Esc before a mouse report is an Esc key", {{0, "\x1b\x1b[<0;3;4M"}}, "key 011B mouse 0 3,4 "},
      {"Esc Esc Esc: Alt+Esc, then Esc", {{0, "\x1b\x1b\x1b"}}, "key 0100 key 011B "},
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

// Alt with the keys the enhanced keyboard gives no character for: a scan
// code alone, which the menus ignore and a message box takes as a key.
// Alt+Space is a space.
TEST(KeyDecoder, AltWithControlKeysAndPunctuationGivesThePcWords) {
  struct Case {
    const char* name;
    const char* bytes;
    const char* events;
  };
  const Case cases[] = {
      {"Alt+Enter", "\x1b\r", "key 1C00 "},
      {"Alt+Ctrl+Enter", "\x1b\n", "key 1C00 "},
      {"Alt+Backspace (DEL)", "\x1b\x7f", "key 0E00 "},
      {"Alt+Backspace (BS)", "\x1b\x08", "key 0E00 "},
      {"Alt+Tab", "\x1b\t", "key A500 "},
      {"Alt+Esc", "\x1b\x1b", "key 0100 "},
      {"Alt+[", "\x1b[", "key 1A00 "},
      {"Alt+]", "\x1b]", "key 1B00 "},
      {"Alt+Space", "\x1b ", "key 3920 "},
      {"Alt+;", "\x1b;", "key 2700 "},
      {"Alt+'", "\x1b'", "key 2800 "},
      {"Alt+`", "\x1b`", "key 2900 "},
      {"Alt+\\", "\x1b\\", "key 2B00 "},
      {"Alt+,", "\x1b,", "key 3300 "},
      {"Alt+.", "\x1b.", "key 3400 "},
      {"Alt+/", "\x1b/", "key 3500 "},
      {"Alt+Shift+1", "\x1b!", "key 7800 "},
      {"Alt+= ", "\x1b=", "key 8300 "},
      {"Esc then Ctrl+A stays two keys", "\x1b\x01", "key 011B key 1E01 "},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode({{0, c.bytes}}), c.events) << c.name;
}

// Whatever floods in, the decoder holds back at most one sequence, never
// recurses per byte, and turns every byte into at most one event.
TEST(KeyDecoder, FloodsOfBytesStayBoundedAndDecodeInOnePass) {
  struct Flood {
    const char* name;
    std::string bytes;
    const char* tail;  // the events of the last few bytes
  };
  const Flood floods[] = {
      {"a million Esc bytes", std::string(1000000, '\x1b'), "key 0100 "},
      {"Esc and one long CSI", "\x1b[" + std::string(200000, '1'), ""},
      {"Esc Esc [ and parameters", "\x1b\x1b[" + std::string(200000, ';'), ""},
      {"SGR mouse without an end", "\x1b[<" + std::string(200000, '9'), ""},
      {"Esc O and digits", "\x1bO" + std::string(200000, '5'), ""},
      {"UTF-8 lead bytes", std::string(200000, '\xc3'), ""},
  };
  for (const Flood& f : floods) {
    ResetKeyDecoder(StandardKeySequences());
    std::vector<TerminalEvent> events;
    std::size_t fed = 0;
    std::size_t mostPending = 0;
    // In the pieces a terminal read gives.
    for (std::size_t at = 0; at < f.bytes.size(); at += 4096) {
      const std::string_view piece = std::string_view(f.bytes).substr(at, 4096);
      DecodeTerminalBytes(piece, 0, events);
      fed += piece.size();
      mostPending = std::max(mostPending, DecoderPendingBytes());
    }
    EXPECT_LE(mostPending, MaxPendingBytes) << f.name;
    DecodePendingTimeout(1000, events);
    EXPECT_EQ(DecoderPendingBytes(), 0u) << f.name;
    EXPECT_LE(events.size(), fed) << f.name;
    for (const TerminalEvent& event : events)
      if (event.kind == TerminalEvent::Kind::Key) {
        ASSERT_NE(event.word, 0) << f.name;
      }
    if (f.tail[0] != '\0') {
      ASSERT_FALSE(events.empty()) << f.name;
      EXPECT_EQ(Describe({events.back()}), f.tail) << f.name;
    }
    // And the decoder is sound again afterwards.
    std::vector<TerminalEvent> after;
    DecodeTerminalBytes("\x1b[Ax", 2000, after);
    EXPECT_EQ(Describe(after), "key 4800 key 2D78 ") << f.name;
  }
}

// The keyboard flush empties the buffer; the keys the decoder holds back
// (a lone Esc waiting for its time) were typed before it and go too.
TEST(KeyDecoder, DiscardDropsTheKeysOfWhatIsHeldBack) {
  struct Case {
    const char* name;
    const char* before;  // held back when the buffer is emptied
    const char* after;   // arrives soon after
    const char* events;
  };
  const Case cases[] = {
      {"a lone Esc", "\x1b", "", ""},
      {"half a sequence", "\x1b[", "A", ""},
      {"half a UTF-8 character", "\xc3", "\xbc", ""},
      {"half a mouse report", "\x1b[<0;1", "2;7M", "mouse 0 12,7 "},
      {"a key typed after the flush", "", "x", "key 2D78 "},
  };
  for (const Case& c : cases) {
    ResetKeyDecoder(StandardKeySequences());
    std::vector<TerminalEvent> events;
    DecodeTerminalBytes(c.before, 0, events);
    EXPECT_TRUE(events.empty()) << c.name;
    DiscardPendingKeys();
    DecodeTerminalBytes(c.after, 5, events);
    DecodePendingTimeout(1000, events);
    EXPECT_EQ(Describe(events), c.events) << c.name;
    // Only what was held back then: the next keys come through.
    events.clear();
    DecodeTerminalBytes("\x1b", 2000, events);
    DecodePendingTimeout(3000, events);
    EXPECT_EQ(Describe(events), "key 011B ") << c.name;
  }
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
  EXPECT_EQ(AltKeyWord('.'), KeyWord(0, 52));
  EXPECT_EQ(AltKeyWord('!'), KeyWord(0, 120)) << "Shift does not change Alt with a digit";
  EXPECT_EQ(AltKeyWord(' '), KeyWord(' ', 0x39));
  EXPECT_EQ(AltKeyWord('\t'), 0);
  EXPECT_EQ(AsciiScanCode('!'), 0x02);
  EXPECT_EQ(AsciiScanCode('?'), 0x35);
  EXPECT_EQ(AsciiScanCode(' '), 0x39);
}

}  // namespace
