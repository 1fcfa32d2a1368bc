// The decoder on its own, with the arrival times given: what waits for the
// rest of a sequence and what is taken as it stands once the time is up.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/pc/keyboard_bios.h"
#include "platform/keys/key_decoder.h"

namespace {

constexpr std::uint64_t Never = std::numeric_limits<std::uint64_t>::max();
// Just past the wait for the rest of a sequence.
constexpr std::uint64_t Late = DefaultEscapeDelayMs + 15;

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
      case TerminalEvent::Kind::Colour:
        std::snprintf(item, sizeof item, "colour %d %02x%02x%02x ", event.colour.index,
                      event.colour.red, event.colour.green, event.colour.blue);
        break;
      case TerminalEvent::Kind::DeviceAttributes:
        std::snprintf(item, sizeof item, "attributes ");
        break;
    }
    text += item;
  }
  return text;
}

using Pieces = std::vector<std::pair<std::uint64_t, std::string>>;

// Feeds chunks at the given times, then lets the time run out. With asked,
// the questions went out at time 0, so their answers are due. What is
// held back never grows past its bound.
std::string Decode(const Pieces& chunks, bool asked = false) {
  KeyDecoder decoder(StandardKeySequences());
  if (asked) decoder.ExpectTerminalAnswers(0);
  std::vector<TerminalEvent> events;
  std::uint64_t last = 0;
  for (const auto& [at, bytes] : chunks) {
    decoder.DecodePendingTimeout(at, events);
    decoder.DecodeBytes(bytes, at, events);
    EXPECT_LE(decoder.PendingBytes(), MaxPendingBytes);
    last = at;
  }
  decoder.DecodePendingTimeout(last + 10 * AnswerSilenceMs, events);
  EXPECT_EQ(decoder.Deadline(), std::numeric_limits<std::uint64_t>::max());
  return Describe(events);
}

// The bytes one by one, gap milliseconds apart, from start on.
Pieces ByteByByte(const std::string& bytes, std::uint64_t gap, std::uint64_t start = 0) {
  Pieces pieces;
  for (std::size_t i = 0; i < bytes.size(); ++i) pieces.push_back({start + i * gap, bytes.substr(i, 1)});
  return pieces;
}

TEST(KeyDecoder, EscWaitsForWhatFollowsUntilItsTimeIsUp) {
  KeyDecoder decoder(StandardKeySequences());
  std::vector<TerminalEvent> events;
  decoder.DecodeBytes("\x1b", 1000, events);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(decoder.Deadline(), 1000 + DefaultEscapeDelayMs);
  decoder.DecodePendingTimeout(1000 + DefaultEscapeDelayMs - 1, events);
  EXPECT_TRUE(events.empty());
  decoder.DecodePendingTimeout(1000 + DefaultEscapeDelayMs, events);
  EXPECT_EQ(Describe(events), "key 011B ");
  EXPECT_EQ(decoder.Deadline(), Never);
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
      {"q late after Esc is two keys", {{0, "\x1b"}, {Late, "q"}}, "key 011B key 1071 "},
      {"a sequence in two pieces", {{0, "\x1b["}, {5, "A"}}, "key 4800 "},
      {"Esc [ and nothing more is Alt+[", {{0, "\x1b["}, {Late, "A"}}, "key 1A00 key 1E41 "},
      {"a sequence cut short after its parameters", {{0, "\x1b[1;"}, {Late, "A"}},
       "key 011B key 1A5B key 0231 key 273B key 1E41 "},
      {"modifier form in pieces", {{0, "\x1b[1;"}, {3, "5"}, {6, "D"}}, "key 7300 "},
      {"Esc Esc together is Alt+Esc", {{0, "\x1b\x1b"}}, "key 0100 "},
      {"Esc and a late Esc are two Esc keys", {{0, "\x1b"}, {Late, "\x1b"}}, "key 011B key 011B "},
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
      {"UTF-8 cut short is dropped", {{0, "\xc3"}, {Late, "a"}}, "key 1E61 "},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.chunks), c.events) << c.name;
}

// A link under load (ssh, a serial line) can deliver the bytes of one key
// apart. Whatever the split, as long as each piece follows the last within
// the wait, every key of the table is one key, and a mouse report one
// report: Esc [ B is Down, not Esc, [ and B (drive B in the drive menu),
// and Esc O S is F4, not the S that writes the protection.
TEST(KeyDecoder, SequencesSplitAtEveryByteWithinTheWaitAreOneKey) {
  const std::vector<KeySequence> table = StandardKeySequences();
  std::vector<KeySequence> all = table;
  all.push_back({"\x1b\x1bOP", KeyWord(0, 104)});  // Alt+F1 by the Esc prefix
  for (const std::uint64_t gap : {std::uint64_t{60}, DefaultEscapeDelayMs - 1}) {
    for (const KeySequence& key : all) {
      std::vector<std::pair<std::uint64_t, std::string>> pieces;
      for (std::size_t i = 0; i < key.bytes.size(); ++i)
        pieces.push_back({i * gap, key.bytes.substr(i, 1)});
      char expected[16];
      std::snprintf(expected, sizeof expected, "key %04X ", key.word);
      std::string shown;
      for (const char c : key.bytes) shown += c == '\x1b' ? std::string("\\e") : std::string(1, c);
      EXPECT_EQ(Decode(pieces), expected) << shown << " with " << gap << " ms between its bytes";
    }
    for (const std::string report : {"\x1b[<0;12;7M", "\x1b[M !\""}) {
      std::vector<std::pair<std::uint64_t, std::string>> pieces;
      for (std::size_t i = 0; i < report.size(); ++i) pieces.push_back({i * gap, report.substr(i, 1)});
      EXPECT_NE(Decode(pieces).find("mouse 0 "), std::string::npos) << gap;
      EXPECT_EQ(Decode(pieces).find("key"), std::string::npos) << gap;
    }
  }
  EXPECT_GT(table.size(), 300u);
}

// ESCDELAY sets the wait, as in ncurses programs: a longer one joins
// pieces further apart, 0 takes a lone Esc at once (what arrives in one
// read is still one key), and what is no whole number of milliseconds
// leaves the default.
TEST(KeyDecoder, EscdelaySetsTheWait) {
  struct Value {
    const char* text;
    std::uint64_t delay;
  };
  const Value values[] = {
      {nullptr, DefaultEscapeDelayMs}, {"", DefaultEscapeDelayMs},
      {"0", 0},                        {"25", 25},
      {"1000", 1000},                  {"2147483647", 2147483647},
      {"2147483648", DefaultEscapeDelayMs}, {"99999999999999999999999", DefaultEscapeDelayMs},
      {"-5", DefaultEscapeDelayMs},    {"+5", DefaultEscapeDelayMs},
      {" 5", DefaultEscapeDelayMs},    {"5ms", DefaultEscapeDelayMs},
      {"0x10", DefaultEscapeDelayMs},  {"abc", DefaultEscapeDelayMs},
  };
  for (const Value& v : values)
    EXPECT_EQ(EscapeDelayFrom(v.text), v.delay) << (v.text ? v.text : "(unset)");

  struct Case {
    std::uint64_t delay;
    std::vector<std::pair<std::uint64_t, std::string>> pieces;
    const char* events;
  };
  const Case cases[] = {
      {2000, {{0, "\x1b"}, {1500, "[B"}}, "key 5000 "},
      {2000, {{0, "\x1b"}, {2001, "[B"}}, "key 011B key 1A5B key 3042 "},
      {0, {{0, "\x1b"}}, "key 011B "},
      {0, {{0, "\x1b[B\x1bOS"}}, "key 5000 key 3E00 "},
      {0, {{0, "\x1b"}, {0, "[B"}}, "key 011B key 1A5B key 3042 "},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder(StandardKeySequences(), c.delay);
    EXPECT_EQ(decoder.EscapeDelay(), c.delay);
    std::vector<TerminalEvent> events;
    for (const auto& [at, bytes] : c.pieces) {
      decoder.DecodePendingTimeout(at, events);
      decoder.DecodeBytes(bytes, at, events);
      decoder.DecodePendingTimeout(at, events);
    }
    decoder.DecodePendingTimeout(c.pieces.back().first + c.delay, events);
    EXPECT_EQ(Describe(events), c.events) << c.delay;
  }
}

// The keypad in application mode (rxvt-unicode, xterm with NumLock off):
// the keys the PC's keypad gives with NumLock off.
TEST(KeyDecoder, ApplicationKeypadIsThePcKeypadWithNumLockOff) {
  struct Case {
    const char* key;
    const char* bytes;
    const char* events;
  };
  const Case cases[] = {
      {"7 Home", "\x1bOw", "key 4700 "},  {"8 Up", "\x1bOx", "key 4800 "},
      {"9 PgUp", "\x1bOy", "key 4900 "},  {"4 Left", "\x1bOt", "key 4B00 "},
      {"5", "\x1bOu", ""},                {"6 Right", "\x1bOv", "key 4D00 "},
      {"1 End", "\x1bOq", "key 4F00 "},   {"2 Down", "\x1bOr", "key 5000 "},
      {"3 PgDn", "\x1bOs", "key 5100 "},  {"0 Ins", "\x1bOp", "key 5200 "},
      {". Del", "\x1bOn", "key 5300 "},   {"*", "\x1bOj", "key 372A "},
      {"-", "\x1bOm", "key 4A2D "},       {"+", "\x1bOk", "key 4E2B "},
      {"/", "\x1bOo", "key 352F "},       {"Enter", "\x1bOM", "key 1C0D "},
      {"5 as xterm sends it", "\x1bOE", ""}, {"the VT comma", "\x1bOl", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode({{0, std::string(c.bytes) + "x"}}),
                                        std::string(c.events) + "key 2D78 ")
      << c.key;
}

// The terminal's answers to the program's questions are no keys: the
// palette's colours (OSC 4, ended by BEL or ST, components of 1 to 4 hex
// digits, the entry left out as tmux 3.3 does), the device attributes, and
// any other command, dropped whole. One cut short is what it was typed as.
TEST(KeyDecoder, TheTerminalsAnswersAreNoKeys) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::string>> pieces;
    const char* events;
  };
  const Case cases[] = {
      {"colour 7, ST", {{0, "\x1b]4;7;rgb:e5e5/e5e5/e5e5\x1b\\x"}}, "colour 7 e5e5e5 key 2D78 "},
      {"colour 15, BEL", {{0, "\x1b]4;15;rgb:ffff/ffff/ffff\x07"}}, "colour 15 ffffff "},
      {"two digits", {{0, "\x1b]4;7;rgb:aa/aa/aa\x07"}}, "colour 7 aaaaaa "},
      {"one and three digits", {{0, "\x1b]4;1;rgb:8/800/fff\x07"}}, "colour 1 8880ff "},
      {"without the entry", {{0, "\x1b]4;rgb:aaaa/aaaa/aaaa\x1b\\"}}, "colour -1 aaaaaa "},
      {"in pieces", {{0, "\x1b]4;7;r"}, {30, "gb:c0c0/c0"}, {60, "c0/c0c0\x1b"}, {90, "\\"}},
       "colour 7 c0c0c0 "},
      {"device attributes", {{0, "\x1b[?1;2cq"}}, "attributes key 1071 "},
      {"device attributes in pieces", {{0, "\x1b[?6"}, {40, "2;22c"}}, "attributes "},
      {"another command", {{0, "\x1b]11;rgb:0000/0000/0000\x07" "a"}}, "key 1E61 "},
      {"a colour that is none", {{0, "\x1b]4;7;rgb:zz/00/00\x07" "a"}}, "key 1E61 "},
      {"after an Esc key", {{0, "\x1b\x1b]4;7;rgb:ff/ff/ff\x07"}}, "key 011B colour 7 ffffff "},
      {"cut short is dropped", {{0, "\x1b]4"}, {Late, "x"}}, "key 2D78 "},
      {"broken by a control byte, which stays a key", {{0, "\x1b]4\r"}}, "key 1C0D "},
      {"Alt+] alone", {{0, "\x1b]"}}, "key 1B00 "},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.pieces), c.events) << c.name;
}

// What real terminals answer to the program's questions (palette entries
// 7 and 15, asked with ST, then the device attributes): each arrives as no
// key at all, whole, split at every byte and slowly (a byte every 700 ms:
// a serial console), in two pieces at every place, before and after the
// user's keys, and asked or not. Once the device attributes are in, a lone
// Esc is the Esc key again after the usual wait.
struct EmulatorAnswer {
  const char* emulator;
  std::string bytes;
  const char* events;
};

const EmulatorAnswer EmulatorAnswers[] = {
    {"xterm (ST)",
     "\x1b]4;7;rgb:e5e5/e5e5/e5e5\x1b\\\x1b]4;15;rgb:ffff/ffff/ffff\x1b\\"
     "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     "colour 7 e5e5e5 colour 15 ffffff attributes "},
    {"xterm (BEL)", "\x1b]4;7;rgb:e5e5/e5e5/e5e5\x07\x1b]4;15;rgb:ffff/ffff/ffff\x07\x1b[?1;2c",
     "colour 7 e5e5e5 colour 15 ffffff attributes "},
    {"rxvt-unicode (a bare Esc)",
     "\x1b]4;7;rgb:e5e5/e5e5/e5e5\x1b\x1b]4;15;rgb:ffff/ffff/ffff\x1b\x1b[?1;2c",
     "colour 7 e5e5e5 colour 15 ffffff attributes "},
    {"VTE", "\x1b]4;7;rgb:d3d3/d7d7/cfcf\x1b\\\x1b]4;15;rgb:eeee/eeee/ecec\x1b\\\x1b[?65;1;9c",
     "colour 7 d3d7cf colour 15 eeeeec attributes "},
    {"kitty", "\x1b]4;7;rgb:dd/dd/dd\x1b\\\x1b]4;15;rgb:ff/ff/ff\x1b\\\x1b[?62;c",
     "colour 7 dddddd colour 15 ffffff attributes "},
    {"alacritty", "\x1b]4;7;rgb:d8d8/d8d8/d8d8\x07\x1b]4;15;rgb:ffff/ffff/ffff\x07\x1b[?6c",
     "colour 7 d8d8d8 colour 15 ffffff attributes "},
    {"GNU screen (no palette)", "\x1b[?1;2c", "attributes "},
    {"tmux 3.3 (no entry)",
     "\x1b]4;rgb:e5e5/e5e5/e5e5\x1b\\\x1b]4;rgb:ffff/ffff/ffff\x1b\\\x1b[?1;2c",
     "colour -1 e5e5e5 colour -1 ffffff attributes "},
    {"Linux console (no palette)", "\x1b[?6c", "attributes "},
};

TEST(KeyDecoder, RealTerminalsAnswersAreNeverKeysWhereverTheyAreSplit) {
  for (const EmulatorAnswer& a : EmulatorAnswers) {
    const std::string expected = a.events;
    EXPECT_EQ(Decode({{5, a.bytes}}, true), expected) << a.emulator << " whole";
    EXPECT_EQ(Decode({{5, a.bytes}}, false), expected) << a.emulator << " unasked";
    EXPECT_EQ(Decode(ByteByByte(a.bytes, 700, 5), true), expected) << a.emulator << " 700 ms a byte";
    EXPECT_EQ(Decode(ByteByByte(a.bytes, 1), true), expected) << a.emulator << " byte by byte";
    for (std::size_t cut = 1; cut < a.bytes.size(); ++cut)
      EXPECT_EQ(Decode({{5, a.bytes.substr(0, cut)}, {40, a.bytes.substr(cut)}}, true), expected)
          << a.emulator << " cut after " << cut << " bytes";
    // Typed before and after: the keys stay the user's.
    EXPECT_EQ(Decode({{5, "b"}, {20, a.bytes}, {30, "e"}}, true),
              "key 3062 " + expected + "key 1265 ")
        << a.emulator << " between keys";
    EXPECT_EQ(Decode({{5, "b" + a.bytes + "e"}}, true), "key 3062 " + expected + "key 1265 ")
        << a.emulator << " between keys in one read";

    // The answers are in: Esc is Esc again at its usual delay.
    KeyDecoder decoder(StandardKeySequences());
    decoder.ExpectTerminalAnswers(0);
    std::vector<TerminalEvent> events;
    decoder.DecodeBytes(a.bytes, 10, events);
    EXPECT_FALSE(decoder.TerminalAnswersDue(10)) << a.emulator;
    events.clear();
    decoder.DecodeBytes("\x1b", 100, events);
    EXPECT_EQ(decoder.Deadline(), 100 + DefaultEscapeDelayMs) << a.emulator;
    decoder.DecodePendingTimeout(100 + DefaultEscapeDelayMs, events);
    EXPECT_EQ(Describe(events), "key 011B ") << a.emulator;
  }
}

// While answers are due a lone Esc waits for the rest of its answer, so a
// slow link's Esc is no Esc key; after AnswerSilenceMs of silence (a
// terminal that does not answer) the wait is the usual one again, and the
// Esc key typed meanwhile counts, only later.
TEST(KeyDecoder, WhileAnswersAreDueALoneEscWaitsForTheirRest) {
  KeyDecoder decoder(StandardKeySequences());
  decoder.ExpectTerminalAnswers(1000);
  EXPECT_TRUE(decoder.TerminalAnswersDue(1000));
  std::vector<TerminalEvent> events;
  decoder.DecodeBytes("\x1b", 1100, events);
  EXPECT_EQ(decoder.Deadline(), 1100 + AnswerSilenceMs);
  decoder.DecodePendingTimeout(1100 + 700, events);
  EXPECT_TRUE(events.empty());
  decoder.DecodeBytes("[", 1800, events);
  decoder.DecodeBytes("?", 2500, events);
  decoder.DecodeBytes("6c", 3200, events);
  EXPECT_EQ(Describe(events), "attributes ");
  EXPECT_FALSE(decoder.TerminalAnswersDue(3200));

  // Nothing ever answers: an Esc typed at once waits the longer time and
  // then is the Esc key; one typed after the silence waits as usual.
  decoder = KeyDecoder(StandardKeySequences());
  decoder.ExpectTerminalAnswers(1000);
  events.clear();
  decoder.DecodeBytes("\x1b", 1200, events);
  decoder.DecodePendingTimeout(1200 + AnswerSilenceMs - 1, events);
  EXPECT_TRUE(events.empty());
  decoder.DecodePendingTimeout(1200 + AnswerSilenceMs, events);
  EXPECT_EQ(Describe(events), "key 011B ");
  EXPECT_FALSE(decoder.TerminalAnswersDue(1200 + AnswerSilenceMs));
  events.clear();
  decoder.DecodeBytes("\x1b", 1200 + AnswerSilenceMs + 5, events);
  EXPECT_EQ(decoder.Deadline(), 1200 + AnswerSilenceMs + 5 + DefaultEscapeDelayMs);

  // Keys typed while the answers are due come through at once.
  decoder = KeyDecoder(StandardKeySequences());
  decoder.ExpectTerminalAnswers(0);
  events.clear();
  decoder.DecodeBytes("\x1b[B\r", 10, events);
  EXPECT_EQ(Describe(events), "key 5000 key 1C0D ");
  EXPECT_TRUE(decoder.TerminalAnswersDue(10));
}

// Answers gone wrong, answers to questions never asked, and answers mixed
// with the user's keys: none of their bytes is a key, every key the user
// types after them is, and nothing is held back past its bound. The user's
// x comes after the answer's end, or after a silence where it has none.
TEST(KeyDecoder, BrokenAndUnaskedAnswersGiveNoKeysAndLoseNoneOfTheUsers) {
  const std::uint64_t After = AnswerSilenceMs + 10;
  const std::string Long(300, 'a');
  struct Case {
    const char* name;
    Pieces pieces;
    const char* events;
    // Where it differs when nothing was asked: Esc ] and Esc [ alone are
    // then the keys Alt+] and Alt+[, which no menu takes.
    const char* unasked = nullptr;
  };
  const Case cases[] = {
      {"a colour cut short", {{0, "\x1b]4;7;rgb:e5e5/e5"}, {After, "x"}}, "key 2D78 "},
      {"a colour cut after its bare Esc", {{0, "\x1b]4;7;rgb:e5e5/e5e5/e5e5\x1b"}, {After, "x"}},
       "colour 7 e5e5e5 key 2D78 "},
      {"a colour broken by Enter", {{0, "\x1b]4;7;rgb:e5\r"}}, "key 1C0D "},
      {"a colour broken by Ctrl+C", {{0, "\x1b]4;7;rgb:e5\x03"}}, "break "},
      {"Esc ] alone", {{0, "\x1b]"}, {After, "x"}}, "key 2D78 ", "key 1B00 key 2D78 "},
      {"Esc [ alone", {{0, "\x1b["}, {After, "x"}}, "key 2D78 ", "key 1A00 key 2D78 "},
      {"device attributes cut short", {{0, "\x1b[?1;2"}, {After, "x"}}, "key 2D78 "},
      {"device attributes cut by the next answer", {{0, "\x1b[?1;\x1b[?1;2cx"}}, "attributes key 2D78 "},
      {"secondary attributes, unasked", {{0, "\x1b[>41;380;0cx"}}, "key 2D78 "},
      {"a cursor report, unasked", {{0, "\x1b[?12;40Rx"}}, "key 2D78 "},
      {"the background colour, unasked", {{0, "\x1b]11;rgb:0000/0000/0000\x1b\\x"}}, "key 2D78 "},
      {"a window title, rxvt's end", {{0, "\x1b]l" "bbbeee\x1b\x1b[Bx"}}, "key 5000 key 2D78 "},
      {"a title ended by the next key's Esc", {{0, "\x1b]l" "bbbeee\x1bx"}}, "key 2D00 "},
      {"a colour cut short by an arrow key", {{0, "\x1b]4;7;rgb:e5\x1b[Ax"}}, "key 4800 key 2D78 "},
      {"an oversized command cut short by an arrow key", {{0, "\x1b]4;7;" + Long + "\x1b[Ax"}},
       "key 4800 key 2D78 "},
      {"Alt+] and then an arrow key", {{0, "\x1b]\x1b[A"}}, "key 4800 "},
      {"a colour that is none", {{0, "\x1b]4;7;rgb:zz/zz/zz\x07x"}}, "key 2D78 "},
      {"a colour with eight bits inside", {{0, "\x1b]4;7;\xc3\xbc\xff\x07x"}}, "key 2D78 "},
      {"an oversized command, ST", {{0, "\x1b]4;7;" + Long + "\x1b\\x"}}, "key 2D78 "},
      {"an oversized command, BEL", {{0, "\x1b]4;7;" + Long + "\x07x"}}, "key 2D78 "},
      {"an oversized command, a bare Esc", {{0, "\x1b]4;7;" + Long + "\x1b\x1b[Ax"}},
       "key 4800 key 2D78 "},
      {"an oversized command, broken by Enter", {{0, "\x1b]4;7;" + Long + "\r"}}, "key 1C0D "},
      {"an oversized command, no end", {{0, "\x1b]4;7;" + Long}, {After, "x"}}, "key 2D78 "},
      {"an oversized command in pieces", ByteByByte("\x1b]" + Long + "\x07x", 3), "key 2D78 "},
      {"oversized device attributes", {{0, "\x1b[?" + std::string(300, '1') + "cx"}}, "key 2D78 "},
      {"oversized attributes, no end", {{0, "\x1b[?" + std::string(300, ';')}, {After, "x"}},
       "key 2D78 "},
      {"garbage after Esc ]", {{0, "\x1b]\xff\xfe\x80garbage\x07x"}}, "key 2D78 "},
      {"an answer between two keys", {{0, "\r\x1b]4;15;rgb:ff/ff/ff\x1b\x1b[B"}}, "key 1C0D colour 15 ffffff key 5000 "},
      {"an Esc key before an answer", {{0, "\x1b\x1b]4;7;rgb:ff/ff/ff\x1b\x1b[?1;2c"}},
       "key 011B colour 7 ffffff attributes "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.pieces, true), c.events) << c.name << " (asked)";
    EXPECT_EQ(Decode(c.pieces, false), c.unasked ? c.unasked : c.events) << c.name << " (not asked)";
  }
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
    KeyDecoder decoder(StandardKeySequences());
    std::vector<TerminalEvent> events;
    std::size_t fed = 0;
    std::size_t mostPending = 0;
    // In the pieces a terminal read gives.
    for (std::size_t at = 0; at < f.bytes.size(); at += 4096) {
      const std::string_view piece = std::string_view(f.bytes).substr(at, 4096);
      decoder.DecodeBytes(piece, 0, events);
      fed += piece.size();
      mostPending = std::max(mostPending, decoder.PendingBytes());
    }
    EXPECT_LE(mostPending, MaxPendingBytes) << f.name;
    decoder.DecodePendingTimeout(1000, events);
    EXPECT_EQ(decoder.PendingBytes(), 0u) << f.name;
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
    decoder.DecodeBytes("\x1b[Ax", 2000, after);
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
    KeyDecoder decoder(StandardKeySequences());
    std::vector<TerminalEvent> events;
    decoder.DecodeBytes(c.before, 0, events);
    EXPECT_TRUE(events.empty()) << c.name;
    decoder.DiscardPendingKeys();
    decoder.DecodeBytes(c.after, 5, events);
    decoder.DecodePendingTimeout(1000, events);
    EXPECT_EQ(Describe(events), c.events) << c.name;
    // Only what was held back then: the next keys come through.
    events.clear();
    decoder.DecodeBytes("\x1b", 2000, events);
    decoder.DecodePendingTimeout(3000, events);
    EXPECT_EQ(Describe(events), "key 011B ") << c.name;
  }
}

TEST(KeyDecoder, TerminalStringsFillGapsButDoNotOverrideTheStandardOnes) {
  const std::vector<KeySequence> extra = {
      {"\x1b[99z", KeyWord(0, 63)},  // an odd terminal's F5
      {"\x1b[A", KeyWord(0, 80)},    // a damaged entry: Up as Down
      {"q", KeyWord(0, 59)},         // not an Esc sequence: single bytes stay themselves
  };
  KeyDecoder decoder(MergeKeySequences(extra));
  std::vector<TerminalEvent> events;
  decoder.DecodeBytes("\x1b[99z\x1b[Aq", 0, events);
  EXPECT_EQ(Describe(events), "key 3F00 key 4800 key 1071 ");
}

// Each decoder has its own table, wait, held-back bytes, flush and
// answers: two fed side by side never see each other's.
TEST(KeyDecoder, TwoDecodersKeepTheirTablesAndStateApart) {
  KeyDecoder own(MergeKeySequences({{"\x1b[99z", KeyWord(0, 63)}}), 100);
  KeyDecoder plain(StandardKeySequences());
  plain.ExpectTerminalAnswers(0);
  std::vector<TerminalEvent> ownEvents;
  std::vector<TerminalEvent> plainEvents;

  own.DecodeBytes("\x1b[9", 10, ownEvents);
  plain.DecodeBytes("\x1b", 20, plainEvents);
  EXPECT_EQ(own.PendingBytes(), 3u);
  EXPECT_EQ(plain.PendingBytes(), 1u);
  EXPECT_EQ(own.EscapeDelay(), 100u);
  EXPECT_EQ(plain.EscapeDelay(), DefaultEscapeDelayMs);
  EXPECT_EQ(own.Deadline(), 10 + 100u);
  EXPECT_EQ(plain.Deadline(), 20 + AnswerSilenceMs);
  EXPECT_FALSE(own.TerminalAnswersDue(20));
  EXPECT_TRUE(plain.TerminalAnswersDue(20));

  // The flush of one drops only its own held-back Esc.
  plain.DiscardPendingKeys();
  own.DecodeBytes("9z", 30, ownEvents);
  plain.DecodePendingTimeout(20 + AnswerSilenceMs, plainEvents);
  EXPECT_EQ(Describe(ownEvents), "key 3F00 ");
  EXPECT_EQ(Describe(plainEvents), "");

  // The terminal's own string is a key only to the decoder whose table has it.
  ownEvents.clear();
  plainEvents.clear();
  own.DecodeBytes("\x1b[99z\x1b", 5000, ownEvents);
  plain.DecodeBytes("\x1b[99z\x1b", 5000, plainEvents);
  own.DecodePendingTimeout(5000 + 100, ownEvents);
  plain.DecodePendingTimeout(5000 + 100, plainEvents);
  EXPECT_EQ(Describe(ownEvents), "key 3F00 key 011B ");
  EXPECT_EQ(Describe(plainEvents), "");
  EXPECT_EQ(plain.PendingBytes(), 1u);
  plain.DecodePendingTimeout(5000 + DefaultEscapeDelayMs, plainEvents);
  EXPECT_EQ(Describe(plainEvents), "key 011B ");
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
