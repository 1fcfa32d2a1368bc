#include "platform/terminal/terminal_host.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <langinfo.h>

#include <curses.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/base/shown_text.h"
#include "platform/pc/host.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/terminal/frame_pacing.h"
#include "platform/terminal/screen_dump.h"
#include "platform/terminal/screen_painter.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_palette.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminal_type.h"
#include "platform/terminal/terminfo_keys.h"

namespace {

constexpr int InputFd = 0;
constexpr int OutputFd = 1;

// Any-motion tracking, reported in the SGR encoding (terminals without it
// fall back to the old one, which the decoder reads too).
constexpr char MouseOn[] = "\x1b[?1003h\x1b[?1006h";
constexpr char MouseOff[] = "\x1b[?1006l\x1b[?1003l";

// Curses is set up on the terminal: from TakeTerminal to ReleaseTerminal.
bool Active = false;
// The terminal is the shell's for now (the program is stopped, or was
// continued in the background): nothing is drawn or read.
bool HandedBack = false;
// The hand-back happened behind curses' back (from the background), so
// curses must be ended in the foreground before it starts again.
bool CursesStillOn = false;
SCREEN* Screen = nullptr;
termios SavedTermios{};
bool TooSmall = false;
std::string HeldConsoleText;
std::string ModesOn;
std::string ModesOff;
std::string CrashRestoreText;
std::string ResetText;  // sgr0 and cnorm
std::string LeaveAlternateScreen;
// The terminal's default colours and a cleared screen: the program's own
// screen ends so, before the terminal leaves it, since a terminal without
// an alternate screen (GNU screen's default, TERM=linux) has no other.
std::string ClearInDefaultColours;
bool Utf8Terminal = false;
// The palette was asked about: its answers may still be on their way.
bool PaletteAsked = false;
bool KeepPalette = false;
// The decoder of the terminal's bytes, with the terminal's own key strings:
// made when the terminal is taken, since the strings come from its
// terminfo entry, and let go when it is handed back for good.
std::optional<KeyDecoder> Keys;

// The machine's screen as it was when the terminal was handed back for
// good, and whether it can be shown on the normal screen afterwards.
std::array<std::uint8_t, TextBufferBytes> LastScreen{};
bool LastScreenMonochrome = false;
bool LastScreenBold = false;
bool LastScreenShowable = false;

void WriteAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// A write from the background: with SIGTTOU blocked a terminal that stops
// background output (TOSTOP) lets it through instead of stopping us.
void WriteFromBackground(std::string_view text) {
  sigset_t block, before;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &before);
  WriteAll(OutputFd, text);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// 1 when the program's process group owns the terminal, 0 when it is in
// the background, -1 when there is no terminal any more.
int ForegroundState() {
  const pid_t group = tcgetpgrp(InputFd);
  if (group < 0) return -1;
  return group == getpgrp() ? 1 : 0;
}

// A terminfo string as bytes to write without tputs: its padding marks
// ($<5> and the like) are left out.
std::string TerminfoString(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string text;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = p;
      while (*close != '\0' && *close != '>') ++close;
      if (*close == '>') {
        p = close;
        continue;
      }
    }
    text += *p;
  }
  return text;
}

void MakeInputRaw() {
  termios raw{};
  if (tcgetattr(InputFd, &raw) != 0) return;
  // Every key as its bytes: Ctrl+C and Ctrl+Z included, no CR-to-LF, no
  // stripping of the eighth bit, no flow control.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(InputFd, TCSANOW, &raw);
}

// The screen as it is now, in one frame; true when a frame went out. It
// runs on the system's thread, under the pacing's lock.
bool PaintNow() {
  if (!Active || HandedBack || TooSmall) return false;
  const bool monochrome = PaintDepth() == ColourDepth::None || VideoModeNow() == 7;
  const int before = PaintedFrames();
  PaintTextScreen(DisplayedTextBuffer(), monochrome, CurrentVideoCursor());
  return PaintedFrames() != before;
}

// While the system's thread is inside a disk call (a DiskWait bracket) the
// pacing's helper thread may paint. It paints from a copy of everything
// PaintNow reads of the machine and of this host, taken when the call
// began, under a lock of its own: whatever the system's thread does inside
// the call, the helper never reads what it writes. The helper paints
// nothing after the call's end, nor after the system's thread has gone on
// to a host call that changes the terminal (SlowCallEnds, below, takes the
// pacing's lock, under which every paint runs).
struct ScreenCopy {
  std::array<std::uint8_t, TextBufferBytes> cells{};
  bool monochrome = false;
  VideoCursor cursor;
  bool paintable = false;
};
std::mutex ScreenCopyLock;
ScreenCopy AtDiskCallStart;
// Disk calls may nest; the helper may paint while any is open.
int DiskCallsOpen = 0;

void CopyScreenForDiskCall() {
  const std::lock_guard<std::mutex> held(ScreenCopyLock);
  std::memcpy(AtDiskCallStart.cells.data(), DisplayedTextBuffer(), AtDiskCallStart.cells.size());
  AtDiskCallStart.monochrome = PaintDepth() == ColourDepth::None || VideoModeNow() == 7;
  AtDiskCallStart.cursor = CurrentVideoCursor();
  AtDiskCallStart.paintable = Active && !HandedBack && !TooSmall;
}

// The screen as it was when the disk call began; on either thread, under
// the pacing's lock.
bool PaintDiskCallCopy() {
  const std::lock_guard<std::mutex> held(ScreenCopyLock);
  if (!AtDiskCallStart.paintable) return false;
  const int before = PaintedFrames();
  PaintTextScreen(AtDiskCallStart.cells.data(), AtDiskCallStart.monochrome,
                  AtDiskCallStart.cursor);
  return PaintedFrames() != before;
}

// A host call that changes the terminal or the painter (input, which may
// bring a resize or a stop; a sleep; the hand-back) ends the helper's
// paints for the disk calls still open: they are the system's thread's
// alone from here on.
void EndHelperPaints() {
  if (DiskCallsOpen > 0) SlowCallEnds();
}

// The whole screen at once (a new size, a return from a stop).
void HostPresent() { PresentBeforeWait(PaintNow); }

// The system's present: at the terminal's pace.
void PacedPresent() { PaceFrame(PaintNow); }

// Every wait for input, the mouse poll's short one included, first puts
// the screen on the terminal as it is.
void PacedGatherInput(int wait_ms) {
  EndHelperPaints();
  if (wait_ms != 0) PresentBeforeWait(PaintNow);
  GatherTerminalInput(wait_ms);
}

void PacedSleep(unsigned ms) {
  EndHelperPaints();
  PresentBeforeWait(PaintNow);
  SleepGatheringInput(ms);
}

// The last state of the screen before the hand-back is the one left on a
// terminal without a screen of its own for programs.
void PacedRelease() {
  EndHelperPaints();
  if (Active) PresentBeforeWait(PaintNow);
  ReleaseTerminal();
}

void HostDiskWait(bool starts) {
  if (starts) {
    ++DiskCallsOpen;
    CopyScreenForDiskCall();
    SlowCallStarts(PaintDiskCallCopy);
  } else {
    SlowCallEnds();
    if (DiskCallsOpen > 0) --DiskCallsOpen;
  }
}

// Text for the user waits until the run is over: while curses owns the
// screen it would be drawn over, and after the hand-back it follows the
// last screen (WriteLastScreenAndConsoleText).
void HostWriteConsole(std::string_view text) { HeldConsoleText.append(text); }

// The speaker: the system never sounds it, and a terminal bell is no tone.
void HostTone(unsigned) {}

// The host's reason for a failure, for stderr: it follows the console
// text it belongs to (the error stop's line), which waits for the run's end.
void HostWriteError(std::string_view text) { HeldConsoleText.append(text); }

const HostInterface TerminalHostFunctions = {
    PacedPresent, PacedGatherInput, PacedSleep, SteadyClockMilliseconds,
    PacedRelease, HostWriteConsole, HostTone,   HostWriteError, HostDiskWait};

// Curses' own hand-back in the foreground, and ours around it. The clear
// comes before curses leaves the alternate screen, where it is lost with
// that screen; a terminal without one is left cleared in its own colours
// (curses still moves the cursor to the bottom row). An entry that names
// no alternate screen has none: its cursor goes back to the top as well.
void HandBackInForeground() {
  WriteAll(OutputFd, ModesOff + ClearInDefaultColours);
  endwin();
  WriteAll(OutputFd, ResetText);
  if (LeaveAlternateScreen.empty()) WriteAll(OutputFd, ClearInDefaultColours);
  tcsetattr(InputFd, TCSADRAIN, &SavedTermios);
}

// An answer to the palette question: the hot letters may need bold, or
// no longer need it (the next frame draws every cell again).
void TakeAnswer(const TerminalEvent& answer) {
  if (answer.kind == TerminalEvent::Kind::Colour)
    TakePaletteAnswer(answer.colour);
  else
    TakeDeviceAttributes();
  SetIntensityBold(PaintDepth() == ColourDepth::Sixteen &&
                   PaintPalette() == ColourPalette::Terminal && IntensityNeedsBold());
}

// The terminal went to the shell behind the program's back (a stop it did
// not see, then a continue in the background): the shell has its own
// settings by now, and settings cannot be changed from the background
// anyway, so only the screen's modes are undone, by plain writes.
void LoseTerminal() {
  DisarmCrashRestore();
  WriteFromBackground(ModesOff + ResetText + LeaveAlternateScreen);
  HandedBack = true;
  CursesStillOn = true;
  PauseTerminalInput(true);
}

// The program is in the foreground again: raw input, mouse reporting and
// one whole redraw.
void RetakeTerminal() {
  if (CursesStillOn) {
    // Curses starts afresh from the shell's state at the next update.
    endwin();
    CursesStillOn = false;
  }
  HandedBack = false;
  PauseTerminalInput(false);
  // The shell has put its own settings back while the program was stopped.
  MakeInputRaw();
  ArmCrashRestore(OutputFd, CrashRestoreText, SavedTermios);
  WriteAll(OutputFd, ModesOn);
  // The next update takes the screen again and redraws it whole, in
  // whatever size the terminal has now.
  CheckTerminalSize();
}

// After a stop: takes the terminal back once the program is in the
// foreground, and stops again while it is continued in the background.
void TakeTerminalAfterStop() {
  TakeNotedContinue();  // handled here, not once more by the input path
  for (;;) {
    // The end comes first, and needs no terminal.
    if (EndOfProgramNoted() || TerminationRequested()) return;
    const int foreground = ForegroundState();
    if (foreground > 0) {
      RetakeTerminal();
      return;
    }
    if (foreground < 0) {
      // The terminal is gone: as a hang-up.
      StoreTerminationSignal(SIGHUP);
      return;
    }
    StopForJobControl();
    if (!TakeNotedContinue()) {
      // Nothing stopped the program (an orphaned process group cannot be
      // stopped) and the terminal belongs to others: as a hang-up.
      StoreTerminationSignal(SIGHUP);
      return;
    }
  }
}

}  // namespace

std::string TerminalModesOn() { return MouseOn + TerminfoString("smkx"); }
std::string TerminalModesOff() { return std::string(MouseOff) + TerminfoString("rmkx"); }

bool TakeTerminal(std::string& error) {
  if (!isatty(InputFd) || !isatty(OutputFd)) {
    error = "zelbor: standard input and output must be a terminal";
    return false;
  }
  // Only the controlling terminal sends its signals to the program: on any
  // other (setsid) a resize would never be noticed and Ctrl+Z could not
  // stop it.
  if (tcgetsid(InputFd) < 0) {
    error = "zelbor: standard input is not the controlling terminal (started with setsid?)";
    return false;
  }
  std::setlocale(LC_ALL, "");
  if (tcgetattr(InputFd, &SavedTermios) != 0) {
    error = std::string("zelbor: cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  if (!TerminalTypeUsable(error)) return false;
  if (!InstallTerminalSignals()) {
    error = "zelbor: cannot set up the signal handling (no pipe for it)";
    return false;
  }
  Screen = newterm(nullptr, stdout, stdin);
  if (Screen == nullptr) {
    RemoveTerminalSignals();
    const char* term = std::getenv("TERM");
    error = "zelbor: unknown terminal type " + ShownQuoted(term ? term : "");
    return false;
  }
  set_term(Screen);
  // newterm may have put in handlers of its own; the program's are needed.
  RemoveTerminalSignals();
  InstallTerminalSignals();

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Never hold drawing back for waiting input: the input is read apart.
  typeahead(-1);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  MakeInputRaw();
  def_prog_mode();

  const ColourDepth depth = DepthForTerminal(std::getenv("NO_COLOR"), has_colors(),
                                             tigetnum("colors"), tigetnum("pairs"));
  StartScreenPainter(depth, PaletteForTerminal(depth, tigetnum("colors"), tigetnum("pairs"),
                                               std::getenv("COLORTERM"), KeepPalette));
  // A terminal whose own 16 colours are drawn with is asked what its white
  // and bright white are; until it answers, the common palettes are
  // assumed. The PC's palette is known: its bright white stands out.
  PaletteAsked = PaintDepth() == ColourDepth::Sixteen && PaintPalette() == ColourPalette::Terminal;
  if (PaletteAsked) StartPaletteQuestions(SteadyClockMilliseconds());
  SetIntensityBold(PaletteAsked && IntensityNeedsBold());

  ModesOn = TerminalModesOn();
  ModesOff = TerminalModesOff();
  ResetText = TerminfoString("sgr0") + TerminfoString("cnorm");
  LeaveAlternateScreen = TerminfoString("rmcup");
  ClearInDefaultColours = TerminfoString("sgr0") + TerminfoString("op") + TerminfoString("clear");
  CrashRestoreText = ModesOff + ResetText + ClearInDefaultColours + LeaveAlternateScreen;
  ArmCrashRestore(OutputFd, CrashRestoreText, SavedTermios);
  const char* codeset = nl_langinfo(CODESET);
  Utf8Terminal = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;

  Keys.emplace(MergeKeySequences(TerminfoKeySequences()), EscapeDelayFrom(std::getenv("ESCDELAY")));
  StartTerminalInput(InputFd, SignalWakeFd(), *Keys);
  SetResizeHandler(CheckTerminalSize);
  SetAnswerHandler(TakeAnswer);
  SetJobControlHandlers(SuspendTerminal, ResumeTerminal);
  HeldConsoleText.clear();
  TooSmall = false;
  HandedBack = false;
  CursesStillOn = false;
  LastScreenShowable = false;
  Active = true;

  refresh();
  StartFramePacingHelper();
  WriteAll(OutputFd, ModesOn);
  // Before the first frame, whose clear takes away whatever a terminal
  // that does not know the questions may show of them.
  if (PaletteAsked) {
    // From now on a lone Esc may be the start of an answer on a slow link.
    Keys->ExpectTerminalAnswers(SteadyClockMilliseconds());
    WriteAll(OutputFd, PaletteQuestions());
  }
  return true;
}

void KeepTerminalPalette(bool keep) { KeepPalette = keep; }

VideoAdapter TerminalVideoAdapter() { return AdapterForDepth(PaintDepth()); }
const HostInterface& TerminalHost() { return TerminalHostFunctions; }

void CheckTerminalSize() {
  if (!Active || HandedBack) return;
  winsize size{};
  if (ioctl(OutputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS))
    resizeterm(size.ws_row, size.ws_col);
  TooSmall = COLS < TextColumns || LINES < TextRows;
  HoldBackInput(TooSmall);
  if (TooSmall) {
    PaintSizeNotice(COLS, LINES);
  } else {
    ForgetPaintedScreen();
    HostPresent();
  }
}

void SuspendTerminal() {
  if (!Active || HandedBack) return;
  // A program asked to end does not stop first.
  if (EndOfProgramNoted() || TerminationRequested()) return;
  DisarmCrashRestore();
  HandBackInForeground();
  HandedBack = true;
  PauseTerminalInput(true);
  StopForJobControl();
  TakeTerminalAfterStop();
}

void ResumeTerminal() {
  if (!Active) return;
  if (!HandedBack) {
    // A stop the program did not see coming (SIGSTOP): in the foreground
    // the terminal is taken again; in the background it is the shell's.
    if (ForegroundState() > 0) {
      RetakeTerminal();
      return;
    }
    LoseTerminal();
  }
  TakeTerminalAfterStop();
}

void ReleaseTerminal() {
  if (!Active) return;
  // The helper paints nothing more, and ends before the painter does.
  StopFramePacingHelper();
  Active = false;
  std::memcpy(LastScreen.data(), DisplayedTextBuffer(), LastScreen.size());
  LastScreenMonochrome = PaintDepth() == ColourDepth::None || VideoModeNow() == 7;
  LastScreenBold = IntensityBold();
  DisarmCrashRestore();
  if (HandedBack) {
    // The shell has the terminal: nothing is written to it, nothing set.
    LastScreenShowable = false;
  } else if (ForegroundState() <= 0) {
    // Stopped and continued behind the program's back, and now in the
    // background: the screen's modes by plain writes, the settings are
    // the shell's.
    WriteFromBackground(ModesOff + ResetText + LeaveAlternateScreen);
    LastScreenShowable = false;
  } else {
    // So would the palette's answers of a run that ends at once; they
    // are read while the input is still raw.
    if (PaletteAsked) DrainTerminalAnswers(PaletteAnswersDueUntil());
    HandBackInForeground();
    // Mouse reports still on their way would land in the shell.
    tcflush(InputFd, TCIFLUSH);
    // The hand-back took the last screen away, with the alternate screen
    // or with the clear.
    LastScreenShowable = true;
  }
  delscreen(Screen);
  Screen = nullptr;
  HandedBack = false;
  CursesStillOn = false;
  PauseTerminalInput(false);
  StopTerminalInput();
  Keys.reset();
  SetAnswerHandler(nullptr);
  PaletteAsked = false;
  RemoveTerminalSignals();
}

void WriteLastScreenAndConsoleText(bool break_typed) {
  const std::string console = std::move(HeldConsoleText);
  HeldConsoleText.clear();
  if ((break_typed || !console.empty()) && LastScreenShowable) {
    WriteAll(OutputFd, ScreenDumpText(LastScreen.data(), LastScreenMonochrome, PaintDepth(),
                                      LastScreenBold, Utf8Terminal, PaintPalette()));
  }
  LastScreenShowable = false;
  if (break_typed) WriteAll(OutputFd, "^C\n");
  if (!console.empty()) {
    std::fwrite(console.data(), 1, console.size(), stderr);
    std::fflush(stderr);
  }
}
