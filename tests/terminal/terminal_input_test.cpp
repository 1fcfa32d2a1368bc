// The terminal's input path for real: bytes written into a pipe that the
// front end's reader polls and reads, and out of it BIOS key words in the
// keyboard buffer, Ctrl+Break, mouse driver state and signals.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "dialogs/keyboard_flush.h"
#include "platform/pc/host.h"
#include "platform/dos/interrupts.h"
#include "platform/pc/interrupt_vectors.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/machine.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/registers.h"
#include "platform/terminal/terminal_host.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminal_type.h"
#include "platform/terminal/terminfo_keys.h"
#include "tests/terminal/terminfo_fixture.h"

namespace {

constexpr std::uint16_t Ext(std::uint8_t scan) { return KeyWord(0, scan); }

int BreakCalls = 0;
void CountBreak() { ++BreakCalls; }

class TerminalInput : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(pipe(ends_), 0);
    InstallHost(&TerminalHost());
    PowerOnMachine({VideoAdapter::ColourVga, 0xFF, MouseSetup::Driver});
    BreakCalls = 0;
    SetInterruptHandler(0x1B, CountBreak);
    StartInput(-1, StandardKeySequences());
  }
  void TearDown() override {
    StopTerminalInput();
    close(ends_[0]);
    close(ends_[1]);
    DropTerminfoEntry();
    InstallHost(nullptr);
  }

  // Starts the input path afresh on the pipe, waking for signals on
  // wake_fd, with a new decoder of this table.
  void StartInput(int wake_fd, const std::vector<KeySequence>& table) {
    decoder_ = KeyDecoder(table);
    StartTerminalInput(ends_[0], wake_fd, decoder_);
  }

  // Decodes with the standard sequences and the key strings of term.
  void UseTerminal(const char* term) {
    ASSERT_TRUE(UseTerminfoEntry(term)) << term;
    StartInput(-1, MergeKeySequences(TerminfoKeySequences()));
  }

  void Send(std::string_view bytes) {
    ASSERT_EQ(write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Sends the bytes, lets the reader take them and, if a sequence is left
  // half-way, waits until its time is up; returns what the buffer got. The
  // pseudo terminal hands written bytes on a moment later (on a busy
  // machine, many milliseconds): the reader waits until they are there.
  std::vector<std::uint16_t> Type(std::string_view bytes) {
    Send(bytes);
    GatherTerminalInput(-1);
    while (decoder_.Deadline() != std::numeric_limits<std::uint64_t>::max()) GatherTerminalInput(-1);
    return TakeWords();
  }

  static std::vector<std::uint16_t> TakeWords() {
    std::vector<std::uint16_t> words;
    while (StoredKeyCount() > 0) {
      Registers regs;
      regs.set_ah(0x00);
      KeyboardBios(regs);
      words.push_back(regs.ax);
    }
    return words;
  }

  // A fresh reading of the buttons, as each call of the menus' reader
  // starts one: the pointer placed (where it is), then INT 33h function 3.
  static int QueryButtons() {
    Registers place;
    place.ax = 0x0004;
    place.cx = static_cast<std::uint16_t>(MouseX());
    place.dx = static_cast<std::uint16_t>(MouseY());
    Intr(0x33, place);
    return PollButtons();
  }

  // INT 33h function 3 alone: the next poll of a polling loop.
  static int PollButtons() {
    Registers regs;
    regs.ax = 0x0003;
    Intr(0x33, regs);
    return regs.bx;
  }

  int ends_[2] = {-1, -1};
  KeyDecoder decoder_{StandardKeySequences()};
};

struct KeyCase {
  const char* bytes;
  std::vector<std::uint16_t> words;
};

void ExpectKeys(TerminalInput& fixture, const char* term, const std::vector<KeyCase>& cases,
                std::vector<std::uint16_t> (TerminalInput::*type)(std::string_view)) {
  for (const KeyCase& c : cases) {
    std::string shown;
    for (const char* p = c.bytes; *p; ++p)
      shown += (*p == '\x1b') ? std::string("\\e") : std::string(1, *p);
    EXPECT_EQ((fixture.*type)(c.bytes), c.words) << term << ": " << shown;
  }
}

// Keys every terminal sends alike: control bytes, text, Alt by Esc prefix.
const std::vector<KeyCase> CommonKeys = {
    {"\r", {KeyWord(13, 0x1C)}},
    {"\x1b", {KeyWord(27, 0x01)}},
    {"\t", {KeyWord(9, 0x0F)}},
    {"\x7f", {KeyWord(8, 0x0E)}},
    {"\x08", {KeyWord(8, 0x0E)}},
    {"a", {KeyWord('a', 0x1E)}},
    {"Z", {KeyWord('Z', 0x2C)}},
    {" ", {KeyWord(' ', 0x39)}},
    {"\x01", {KeyWord(1, 0x1E)}},  // Ctrl+A
    {"ü", {KeyWord(129, 0)}},
    {"ä", {KeyWord(132, 0)}},
    {"ö", {KeyWord(148, 0)}},
    {"Ä", {KeyWord(142, 0)}},
    {"Ö", {KeyWord(153, 0)}},
    {"Ü", {KeyWord(154, 0)}},
    {"ß", {KeyWord(225, 0)}},
    {"€x中😀y", {KeyWord('x', 0x2D), KeyWord('y', 0x15)}},  // no CP437 code: dropped
    {"\xff\x80z", {KeyWord('z', 0x2C)}},                    // broken UTF-8: dropped
    {"\x1bq", {Ext(16)}},
    {"\x1bP", {Ext(25)}},
    {"\x1b" "a", {Ext(30)}},
    {"\x1bl", {Ext(38)}},
    {"\x1bz", {Ext(44)}},
    {"\x1bm", {Ext(50)}},
    {"\x1b" "1", {Ext(120)}},
    {"\x1b" "8", {Ext(127)}},
    {"\x1b" "9", {Ext(128)}},
    {"\x1b" "0", {Ext(129)}},
    {"\x1b-", {Ext(130)}},
    {"\x1b=", {Ext(131)}},
};

// xterm and the terminals that follow it (tmux forwards the same forms).
const std::vector<KeyCase> XtermKeys = {
    {"\x1b[A", {Ext(72)}},       {"\x1bOA", {Ext(72)}},       {"\x1b[B", {Ext(80)}},
    {"\x1b[D", {Ext(75)}},       {"\x1b[C", {Ext(77)}},       {"\x1b[H", {Ext(71)}},
    {"\x1bOH", {Ext(71)}},       {"\x1b[F", {Ext(79)}},       {"\x1bOF", {Ext(79)}},
    {"\x1b[5~", {Ext(73)}},      {"\x1b[6~", {Ext(81)}},      {"\x1b[2~", {Ext(82)}},
    {"\x1b[3~", {Ext(83)}},      {"\x1b[Z", {Ext(15)}},       {"\x1bOP", {Ext(59)}},
    {"\x1bOS", {Ext(62)}},       {"\x1b[15~", {Ext(63)}},     {"\x1b[21~", {Ext(68)}},
    {"\x1b[23~", {Ext(133)}},    {"\x1b[24~", {Ext(134)}},    {"\x1b[1;2P", {Ext(84)}},
    {"\x1b[21;2~", {Ext(93)}},   {"\x1b[23;2~", {Ext(135)}},  {"\x1b[24;2~", {Ext(136)}},
    {"\x1b[1;5P", {Ext(94)}},    {"\x1b[21;5~", {Ext(103)}},  {"\x1b[23;5~", {Ext(137)}},
    {"\x1b[24;5~", {Ext(138)}},  {"\x1b[1;3P", {Ext(104)}},   {"\x1b[21;3~", {Ext(113)}},
    {"\x1b[23;3~", {Ext(139)}},  {"\x1b[24;3~", {Ext(140)}},  {"\x1b[1;5D", {Ext(115)}},
    {"\x1b[1;5C", {Ext(116)}},   {"\x1b[1;5F", {Ext(117)}},   {"\x1b[6;5~", {Ext(118)}},
    {"\x1b[1;5H", {Ext(119)}},   {"\x1b[5;5~", {Ext(132)}},   {"\x1b[1;2A", {Ext(72)}},
    {"\x1b[1;7P", {Ext(104)}},  // Ctrl+Alt: Alt ranks first
    {"\x1b[1;5A", {}},          // Ctrl+Up: the PC keyboard has no code
    {"\x1b\x1bOQ", {Ext(105)}},  // Alt by Esc prefix before a sequence
    {"\x1bOM", {KeyWord(13, 0x1C)}},  // keypad Enter in application mode
};

// tmux and screen: Home and End in the VT220 form.
const std::vector<KeyCase> TmuxKeys = {
    {"\x1b[1~", {Ext(71)}}, {"\x1b[4~", {Ext(79)}}, {"\x1bOP", {Ext(59)}},
    {"\x1b[15~", {Ext(63)}}, {"\x1b[1;2P", {Ext(84)}}, {"\x1bOA", {Ext(72)}},
    {"\x1bOM", {KeyWord(13, 0x1C)}},  // keypad Enter in application mode
};

// rxvt-unicode: its own Home, End and modifier forms, and the keypad in
// application mode (the PC's keypad with NumLock off).
const std::vector<KeyCase> RxvtKeys = {
    {"\x1b[7~", {Ext(71)}},  {"\x1b[8~", {Ext(79)}},  {"\x1b[a", {Ext(72)}},
    {"\x1bOd", {Ext(115)}},  {"\x1b[11~", {Ext(59)}}, {"\x1b[25~", {Ext(86)}},
    {"\x1bOx", {Ext(72)}},   {"\x1bOr", {Ext(80)}},   {"\x1bOt", {Ext(75)}},
    {"\x1bOv", {Ext(77)}},   {"\x1bOw", {Ext(71)}},   {"\x1bOq", {Ext(79)}},
    {"\x1bOy", {Ext(73)}},   {"\x1bOs", {Ext(81)}},   {"\x1bOp", {Ext(82)}},
    {"\x1bOn", {Ext(83)}},   {"\x1bOu", {}},          {"\x1bOM", {KeyWord(13, 0x1C)}},
};

const std::vector<KeyCase> LinuxKeys = {
    {"\x1b[[A", {Ext(59)}},  {"\x1b[[B", {Ext(60)}},  {"\x1b[[C", {Ext(61)}},
    {"\x1b[[D", {Ext(62)}},  {"\x1b[[E", {Ext(63)}},  {"\x1b[17~", {Ext(64)}},
    {"\x1b[21~", {Ext(68)}}, {"\x1b[23~", {Ext(133)}}, {"\x1b[24~", {Ext(134)}},
    {"\x1b[25~", {Ext(86)}}, {"\x1b[34~", {Ext(93)}}, {"\x1b[1~", {Ext(71)}},
    {"\x1b[4~", {Ext(79)}},  {"\x1b[2~", {Ext(82)}},  {"\x1b[3~", {Ext(83)}},
    {"\x1b[5~", {Ext(73)}},  {"\x1b[6~", {Ext(81)}},  {"\x1b[A", {Ext(72)}},
    {"\x1b[D", {Ext(75)}},   {"\x1b[Z", {Ext(15)}},
    {"\r", {KeyWord(13, 0x1C)}},  // keypad Enter: the console has no keypad mode string
};

TEST_F(TerminalInput, KeysOfEachTerminalBecomeBiosWords) {
  struct Terminal {
    const char* term;
    const std::vector<KeyCase>* own;
  };
  const Terminal terminals[] = {
      {"xterm-256color", &XtermKeys}, {"tmux-256color", &TmuxKeys},
      {"screen", &TmuxKeys},          {"linux", &LinuxKeys},
      {"rxvt-unicode", &RxvtKeys},
  };
  for (const Terminal& t : terminals) {
    UseTerminal(t.term);
    ExpectKeys(*this, t.term, CommonKeys, &TerminalInput::Type);
    ExpectKeys(*this, t.term, *t.own, &TerminalInput::Type);
  }
}

// Whatever the terminfo entry says a key sends is understood as that key.
TEST_F(TerminalInput, TerminfoKeyStringsOfEachTerminalAreUnderstood) {
  struct Capability {
    const char* name;
    std::uint16_t word;
  };
  const Capability capabilities[] = {
      {"kcuu1", Ext(72)}, {"kcud1", Ext(80)}, {"kcub1", Ext(75)}, {"kcuf1", Ext(77)},
      {"khome", Ext(71)}, {"kend", Ext(79)},  {"kpp", Ext(73)},   {"knp", Ext(81)},
      {"kich1", Ext(82)}, {"kdch1", Ext(83)}, {"kcbt", Ext(15)},  {"kf1", Ext(59)},
      {"kf2", Ext(60)},   {"kf3", Ext(61)},   {"kf4", Ext(62)},   {"kf5", Ext(63)},
      {"kf6", Ext(64)},   {"kf7", Ext(65)},   {"kf8", Ext(66)},   {"kf9", Ext(67)},
      {"kf10", Ext(68)},  {"kf11", Ext(133)}, {"kf12", Ext(134)},
      // The keypad, as the PC's with NumLock off.
      {"ka1", Ext(71)},   {"ka2", Ext(72)},   {"ka3", Ext(73)},   {"kb1", Ext(75)},
      {"kb3", Ext(77)},   {"kc1", Ext(79)},   {"kc2", Ext(80)},   {"kc3", Ext(81)},
      {"kpZRO", Ext(82)}, {"kpDOT", Ext(83)}, {"kpMUL", KeyWord('*', 0x37)},
      {"kpSUB", KeyWord('-', 0x4A)}, {"kpADD", KeyWord('+', 0x4E)},
      {"kpDIV", KeyWord('/', 0x35)},
  };
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "rxvt-unicode"}) {
    UseTerminal(term);
    int found = 0;
    for (const Capability& capability : capabilities) {
      const char* value = TerminfoKeyString(capability.name);
      if (value == nullptr) continue;
      ++found;
      EXPECT_EQ(Type(value), std::vector<std::uint16_t>{capability.word})
          << term << " " << capability.name;
    }
    EXPECT_GE(found, 20) << term;
  }
}

TEST_F(TerminalInput, TypeAheadArrivesInOrder) {
  EXPECT_EQ(Type("x\x1b[Ay\x1bOP\r"),
            (std::vector<std::uint16_t>{KeyWord('x', 0x2D), Ext(72), KeyWord('y', 0x15), Ext(59),
                                        KeyWord(13, 0x1C)}));
}

TEST_F(TerminalInput, LoneEscWaitsItsTimeAndAltNeedsTheLetterSoon) {
  Send("\x1b");
  GatherTerminalInput(-1);         // takes the Esc once it is there
  EXPECT_EQ(StoredKeyCount(), 0);  // not yet: a sequence may follow
  GatherTerminalInput(-1);         // ends when the Esc's time is up
  EXPECT_EQ(TakeWords(), std::vector<std::uint16_t>{KeyWord(27, 0x01)});

  // A terminal sends Alt+W as Esc and the letter in one write.
  Send("\x1bw");
  while (StoredKeyCount() == 0) GatherTerminalInput(-1);
  EXPECT_EQ(TakeWords(), std::vector<std::uint16_t>{Ext(17)});
}

TEST_F(TerminalInput, CtrlCIsCtrlBreak) {
  Type("ab");
  EXPECT_EQ(Type("\x03"), std::vector<std::uint16_t>{0x0000});  // earlier keys emptied
  EXPECT_EQ(BreakCalls, 1);
  EXPECT_TRUE(CtrlBreakTyped());
  EXPECT_EQ(PendingTerminationSignal(), 0);
}

int Suspends = 0;
int Resumes = 0;

// Ctrl+Z and the job-control signals go to the front end's handlers (the
// real stop is seen in the end-to-end test); no key reaches the machine,
// and the mouse takes the pointer's next report as its new reference.
TEST_F(TerminalInput, CtrlZAndJobControlSignalsSuspendAndResume) {
  Suspends = Resumes = 0;
  SetJobControlHandlers([] { ++Suspends; }, [] { ++Resumes; });
  Send("\x1b[<35;10;5M");  // a motion report: the reference point
  GatherTerminalInput(-1);
  EXPECT_EQ(Type("a\x1a" "b"), (std::vector<std::uint16_t>{KeyWord('a', 0x1E), KeyWord('b', 0x30)}));
  EXPECT_EQ(Suspends, 1);
  EXPECT_EQ(Resumes, 0);
  Send("\x1b[<35;40;20M");  // far away after the stop: no movement
  GatherTerminalInput(-1);
  Registers r{};
  r.ax = 3;
  Intr(0x33, r);
  const std::uint16_t x = r.cx;
  const std::uint16_t y = r.dx;
  Send("\x1b[<35;41;20M");  // then one cell right moves one cell
  GatherTerminalInput(-1);
  r = {};
  r.ax = 3;
  Intr(0x33, r);
  EXPECT_EQ(r.cx, x + MousePixelsPerCell);
  EXPECT_EQ(r.dx, y);

  ASSERT_TRUE(InstallTerminalSignals());
  StartInput(SignalWakeFd(), StandardKeySequences());
  raise(SIGTSTP);
  GatherTerminalInput(-1);
  EXPECT_EQ(Suspends, 2);
  raise(SIGCONT);
  GatherTerminalInput(-1);
  EXPECT_EQ(Resumes, 1);
  EXPECT_EQ(StoredKeyCount(), 0);
  EXPECT_EQ(PendingTerminationSignal(), 0);
  RemoveTerminalSignals();
  SetJobControlHandlers(nullptr, nullptr);
}

TEST_F(TerminalInput, SignalsReachTheMachineThroughTheWakePipe) {
  ASSERT_TRUE(InstallTerminalSignals());
  StartInput(SignalWakeFd(), StandardKeySequences());
  raise(SIGINT);
  GatherTerminalInput(-1);
  EXPECT_EQ(BreakCalls, 1);
  EXPECT_TRUE(CtrlBreakTyped());
  EXPECT_EQ(PendingTerminationSignal(), 0);

  raise(SIGTERM);
  GatherTerminalInput(-1);
  EXPECT_EQ(PendingTerminationSignal(), SIGTERM);
  EXPECT_EQ(BreakCalls, 2);
  RemoveTerminalSignals();
}

TEST_F(TerminalInput, EndOfTheTerminalAsksTheProgramToEnd) {
  close(ends_[1]);
  ends_[1] = -1;
  GatherTerminalInput(-1);  // must not block: nothing can ever arrive
  EXPECT_EQ(PendingTerminationSignal(), SIGHUP);
  GatherTerminalInput(0);
}

// While the terminal is too small the system gets nothing; q or Esc ask it
// to end, through the key test and key read it makes anyway (so that a fill
// is aborted and its file deleted first), with the normal end's exit code.
TEST_F(TerminalInput, HeldBackKeysAreDroppedAndQOrEscAskTheSystemToEnd) {
  HoldBackInput(true);
  EXPECT_EQ(Type("x\r\x1b[A"), std::vector<std::uint16_t>{});
  const int x = MouseX();
  Type("\x1b[<35;10;10M\x1b[<35;20;10M\x1b[<0;20;10M");
  EXPECT_EQ(MouseX(), x);
  EXPECT_EQ(QueryButtons(), 0);
  EXPECT_FALSE(TerminationRequested());
  for (const char* key : {"q", "Q", "\x1b"}) {
    PowerOnMachine({VideoAdapter::ColourVga, 0xFF, MouseSetup::Driver});
    BreakCalls = 0;
    SetInterruptHandler(0x1B, CountBreak);
    StartInput(-1, StandardKeySequences());
    HoldBackInput(true);
    // Nothing is thrown out of the input path: the request waits for the
    // system, as the empty word of a Ctrl+Break in the buffer.
    EXPECT_EQ(Type(key), std::vector<std::uint16_t>{0x0000}) << key;
    EXPECT_TRUE(TerminationRequested()) << key;
    EXPECT_EQ(TerminationExitCode(), 0) << key;
    EXPECT_EQ(BreakCalls, 1) << key;
    EXPECT_EQ(PendingTerminationSignal(), 0) << key;
    EXPECT_FALSE(CtrlBreakTyped()) << key;
  }
  HoldBackInput(false);
  EXPECT_EQ(Type("x"), std::vector<std::uint16_t>{KeyWord('x', 0x2D)});
}

TEST_F(TerminalInput, MouseMovesTheDriverByTheCellsThePointerMoved) {
  struct Encoding {
    const char* name;
    std::string (*report)(int buttons, int column, int row, bool released);
  };
  const Encoding encodings[] = {
      {"SGR",
       [](int buttons, int column, int row, bool released) {
         return "\x1b[<" + std::to_string(buttons) + ";" + std::to_string(column) + ";" +
                std::to_string(row) + (released ? "m" : "M");
       }},
      {"X10",
       [](int buttons, int column, int row, bool released) {
         return std::string("\x1b[M") + static_cast<char>(32 + (released ? 3 : buttons)) +
                static_cast<char>(32 + column) + static_cast<char>(32 + row);
       }},
  };
  for (const Encoding& e : encodings) {
    PowerOnMachine({VideoAdapter::ColourVga, 0xFF, MouseSetup::Driver});
    StartInput(-1, StandardKeySequences());
    const int x0 = MouseX();
    const int y0 = MouseY();
    Type(e.report(35, 10, 5, false));  // the first report only sets the reference
    EXPECT_EQ(MouseX(), x0) << e.name;
    EXPECT_EQ(MouseY(), y0) << e.name;
    Type(e.report(35, 13, 3, false));
    EXPECT_EQ(MouseX(), x0 + 3 * 8) << e.name;
    EXPECT_EQ(MouseY(), y0 - 2 * 8) << e.name;
    Type(e.report(35, 12, 3, false) + e.report(35, 11, 4, false));
    EXPECT_EQ(MouseX(), x0 + 1 * 8) << e.name;
    EXPECT_EQ(MouseY(), y0 - 1 * 8) << e.name;

    EXPECT_EQ(QueryButtons(), 0) << e.name;
    Type(e.report(0, 11, 4, false));  // left down
    EXPECT_EQ(QueryButtons(), 1) << e.name;
    Type(e.report(32, 14, 4, false));  // dragged: still held, and moved
    EXPECT_EQ(QueryButtons(), 1) << e.name;
    EXPECT_EQ(MouseX(), x0 + 4 * 8) << e.name;
    Type(e.report(0, 14, 4, true));
    EXPECT_EQ(QueryButtons(), 0) << e.name;
    Type(e.report(2, 14, 4, false));  // right
    EXPECT_EQ(QueryButtons(), 2) << e.name;
    Type(e.report(2, 14, 4, true));
    EXPECT_EQ(QueryButtons(), 0) << e.name;
    Type(e.report(1, 14, 4, false));  // middle: ignored
    EXPECT_EQ(QueryButtons(), 0) << e.name;
    Type(e.report(1, 14, 4, true));
    Type(e.report(64, 30, 20, false));  // the wheel: ignored
    EXPECT_EQ(MouseX(), x0 + 4 * 8) << e.name;
    EXPECT_EQ(QueryButtons(), 0) << e.name;

    // A click at a cell apart from the last report (no motion came between):
    // no movement, and the driver tells where the press was.
    Type(e.report(0, 20, 9, false));
    EXPECT_EQ(MouseX(), x0 + 4 * 8) << e.name;
    EXPECT_EQ(MouseY(), y0 - 1 * 8) << e.name;
    Registers presses;
    presses.ax = 0x0005;
    presses.bx = 0;
    Intr(0x33, presses);
    EXPECT_EQ(presses.cx, 19 * 8) << e.name;
    EXPECT_EQ(presses.dx, 8 * 8) << e.name;
    Type(e.report(0, 20, 9, true));
    // Motion from there counts from the click's cell.
    Type(e.report(35, 21, 9, false));
    EXPECT_EQ(MouseX(), x0 + 5 * 8) << e.name;
  }
}

// A click whose press and release reach the driver together, between two
// polls of one polling loop, still reads as held once; a click made before
// the loop began (while nothing read the mouse) is gone, as on the PC.
TEST_F(TerminalInput, QuickClickCountsOnlyWhileAPollingLoopWaits) {
  EXPECT_EQ(QueryButtons(), 0);  // the loop begins
  Send("\x1b[<0;40;13M\x1b[<0;40;13m");
  EXPECT_EQ(PollButtons(), 1);  // the poll itself reads the terminal
  Registers presses;
  presses.ax = 0x0005;
  presses.bx = 0;
  Intr(0x33, presses);
  EXPECT_EQ(presses.bx, 1);

  // Between two readings: the next reading starts without it.
  Send("\x1b[<0;40;13M\x1b[<0;40;13m");
  EXPECT_EQ(QueryButtons(), 0);
  // A key read ends a polling loop too.
  EXPECT_EQ(QueryButtons(), 0);
  Send("\x1b[<2;40;13M\x1b[<2;40;13mk");
  GatherTerminalInput(-1);
  EXPECT_EQ(TakeWords(), std::vector<std::uint16_t>{KeyWord('k', 0x25)});
  EXPECT_EQ(PollButtons(), 0);
}

TEST_F(TerminalInput, SleepKeepsGatheringKeys) {
  Send("k");
  SleepGatheringInput(20);
  EXPECT_EQ(TakeWords(), std::vector<std::uint16_t>{KeyWord('k', 0x25)});
}

// The keypad goes to application mode while the program has the terminal
// (so that its Enter is not the LF that tmux sends in normal mode, read as
// Ctrl+Enter) and back at every hand-back; the Linux console, which has no
// mode strings, sends a plain CR for it in any case.
TEST_F(TerminalInput, KeypadApplicationModeOnTakingAndOffAtHandBack) {
  struct Terminal {
    const char* term;
    const char* keypadOn;
    const char* keypadOff;
  };
  const Terminal terminals[] = {
      {"xterm-256color", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>"},
      {"tmux-256color", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>"},
      {"screen", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>"},
      {"linux", "", ""},
  };
  for (const Terminal& t : terminals) {
    ASSERT_TRUE(UseTerminfoEntry(t.term)) << t.term;
    const std::string on = TerminalModesOn();
    const std::string off = TerminalModesOff();
    EXPECT_NE(on.find("\x1b[?1003h"), std::string::npos) << t.term << ": mouse reporting";
    EXPECT_NE(off.find("\x1b[?1003l"), std::string::npos) << t.term;
    if (t.keypadOn[0] != '\0') {
      EXPECT_NE(on.find(t.keypadOn), std::string::npos) << t.term;
      EXPECT_NE(off.find(t.keypadOff), std::string::npos) << t.term;
      // What the keypad's Enter then sends is the Enter key.
      const char* kent = TerminfoKeyString("kent");
      if (kent != nullptr) {
        StartInput(-1, MergeKeySequences(TerminfoKeySequences()));
        EXPECT_EQ(Type(kent), std::vector<std::uint16_t>{KeyWord(13, 0x1C)}) << t.term;
      }
    } else {
      EXPECT_EQ(on, "\x1b[?1003h\x1b[?1006h") << t.term;
    }
  }
}

// The keyboard flush empties the buffer and what the decoder holds back: an
// Esc typed just before it (still waiting to be told from a sequence) must
// not arrive after it and close the box that flushed.
TEST_F(TerminalInput, TheKeyboardFlushDropsWhatTheDecoderHoldsBack) {
  for (const char* bytes : {"\x1b", "\x1b["}) {
    Send(bytes);
    // Until the decoder holds the bytes back, waiting for what may follow.
    while (decoder_.Deadline() == std::numeric_limits<std::uint64_t>::max()) GatherTerminalInput(-1);
    FlushKeyboard();
    // Past the time in which a sequence could have followed, and on until
    // the decoder has let go of the bytes (a loaded machine may hand them
    // on late): whatever they complete was typed before the flush.
    SleepGatheringInput(static_cast<unsigned>(decoder_.EscapeDelay()) + 10);
    while (decoder_.Deadline() != std::numeric_limits<std::uint64_t>::max()) GatherTerminalInput(-1);
    EXPECT_EQ(TakeWords(), std::vector<std::uint16_t>{}) << (bytes[1] ? "Esc [" : "Esc");
  }
  // What comes after the flush is kept, and a Ctrl+Break's own emptying of
  // the buffer is no flush of what follows it.
  EXPECT_EQ(Type("x"), std::vector<std::uint16_t>{KeyWord('x', 0x2D)});
  EXPECT_EQ(Type("\x03\x1b"), (std::vector<std::uint16_t>{0x0000, KeyWord(27, 0x01)}));
}

// Every signal whose default action would end the program asks it to end
// in order, as SIGTERM does: exit code 128 + the signal.
TEST_F(TerminalInput, EverySignalThatWouldEndTheProgramIsATerminationRequest) {
  for (int signal : {SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR}) {
    PowerOnMachine({VideoAdapter::ColourVga, 0xFF, MouseSetup::Driver});
    BreakCalls = 0;
    SetInterruptHandler(0x1B, CountBreak);
    ASSERT_TRUE(InstallTerminalSignals());
    StartInput(SignalWakeFd(), StandardKeySequences());
    raise(signal);
    GatherTerminalInput(-1);
    EXPECT_EQ(PendingTerminationSignal(), signal);
    EXPECT_TRUE(TerminationRequested()) << signal;
    EXPECT_EQ(TerminationExitCode(), 128 + signal);
    EXPECT_EQ(BreakCalls, 1) << signal;
    EXPECT_FALSE(CtrlBreakTyped()) << signal;
    RemoveTerminalSignals();
  }
}

// A terminal that cannot place the cursor would have the program run
// blind: it is refused as an unknown type is, with the reason in English.
TEST(TerminalType, RefusesTypesThatCannotCarryAFullScreenProgram) {
  struct Case {
    const char* term;  // nullptr: TERM not set
    bool usable;
    const char* reason;
  };
  const Case cases[] = {
      {"xterm-256color", true, ""},
      {"tmux-256color", true, ""},
      {"linux", true, ""},
      {"dumb", false, "zelbor: the terminal type 'dumb' cannot place the cursor"},
      {"no-such-terminal", false, "zelbor: unknown terminal type 'no-such-terminal'"},
      {"", false, "zelbor: TERM is not set, so the terminal type is unknown"},
      {nullptr, false, "zelbor: TERM is not set, so the terminal type is unknown"},
  };
  const char* saved = std::getenv("TERM");
  const std::string before = saved ? saved : "";
  const int null = open("/dev/null", O_WRONLY);
  for (const Case& c : cases) {
    if (c.term)
      setenv("TERM", c.term, 1);
    else
      unsetenv("TERM");
    std::string error;
    EXPECT_EQ(TerminalTypeUsable(error, null), c.usable) << (c.term ? c.term : "(unset)");
    EXPECT_EQ(error, c.reason) << (c.term ? c.term : "(unset)");
  }
  close(null);
  if (saved)
    setenv("TERM", before.c_str(), 1);
  else
    unsetenv("TERM");
}

}  // namespace
