#include "platform/terminal/terminal_host.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <curses.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/pc/host.h"
#include "platform/terminal/frame_pacing.h"
#include "platform/terminal/screen_painter.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminfo_keys.h"

namespace {

constexpr int InputFd = 0;
constexpr int OutputFd = 1;

// Any-motion tracking, reported in the SGR encoding (terminals without it
// fall back to the old one, which the decoder reads too).
constexpr char MouseOn[] = "\x1b[?1003h\x1b[?1006h";
constexpr char MouseOff[] = "\x1b[?1006l\x1b[?1003l";

bool Active = false;
SCREEN* Screen = nullptr;
termios SavedTermios{};
ColourDepth Depth = ColourDepth::None;
bool TooSmall = false;
std::string HeldConsoleText;
std::string CrashRestoreText;

void WriteAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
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

// The screen as it is now, in one frame; true when a frame went out. Runs
// under the pacing's lock, on the system's thread or, during a slow disk
// call, on the pacing's helper thread.
bool PaintNow() {
  if (!Active || TooSmall) return false;
  const bool monochrome = Depth == ColourDepth::None || VideoModeNow() == 7;
  const int before = PaintedFrames();
  PaintTextScreen(DisplayedTextBuffer(), monochrome, CurrentVideoCursor());
  return PaintedFrames() != before;
}

// The whole screen at once (a new size, a return from a stop).
void HostPresent() { PresentBeforeWait(PaintNow); }

// The system's present: at the terminal's pace.
void PacedPresent() { PaceFrame(PaintNow); }

// Every wait for input, the mouse poll's short one included, first puts
// the screen on the terminal as it is.
void PacedGatherInput(int wait_ms) {
  if (wait_ms != 0) PresentBeforeWait(PaintNow);
  GatherTerminalInput(wait_ms);
}

void PacedSleep(unsigned ms) {
  PresentBeforeWait(PaintNow);
  SleepGatheringInput(ms);
}

// The last state of the screen before the hand-back is the one left on a
// terminal without a screen of its own for programs.
void PacedRelease() {
  if (Active) PresentBeforeWait(PaintNow);
  ReleaseTerminal();
}

void HostDiskWait(bool starts) {
  if (starts)
    SlowCallStarts(PaintNow);
  else
    SlowCallEnds();
}

void HostWriteConsole(std::string_view text) {
  // Text written while curses owns the screen would be drawn over; it
  // waits for the hand-back.
  if (Active) {
    HeldConsoleText.append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// The speaker: the system never sounds it, and a terminal bell is no tone.
void HostTone(unsigned) {}

// stderr, after the hand-back (written while curses owns the screen, it
// waits with the console text).
void HostWriteError(std::string_view text) {
  if (Active) {
    HeldConsoleText.append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

const HostInterface TerminalHostFunctions = {
    PacedPresent, PacedGatherInput, PacedSleep, SteadyClockMilliseconds,
    PacedRelease, HostWriteConsole, HostTone,   HostWriteError, HostDiskWait};

}  // namespace

bool TakeTerminal(std::string& error) {
  if (!isatty(InputFd) || !isatty(OutputFd)) {
    error = "zelbor: Ein- und Ausgabe müssen ein Terminal sein.";
    return false;
  }
  std::setlocale(LC_ALL, "");
  if (tcgetattr(InputFd, &SavedTermios) != 0) {
    error = "zelbor: Die Einstellungen des Terminals sind nicht lesbar.";
    return false;
  }
  if (!InstallTerminalSignals()) {
    error = "zelbor: Die Signalbehandlung lässt sich nicht einrichten.";
    return false;
  }
  Screen = newterm(nullptr, stdout, stdin);
  if (Screen == nullptr) {
    RemoveTerminalSignals();
    const char* term = std::getenv("TERM");
    error = std::string("zelbor: Der Terminaltyp \"") + (term ? term : "") + "\" ist unbekannt.";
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

  Depth = DepthForTerminal(std::getenv("NO_COLOR"), has_colors(), tigetnum("colors"),
                           tigetnum("pairs"));
  StartScreenPainter(Depth);

  CrashRestoreText = std::string(MouseOff) + TerminfoString("sgr0") + TerminfoString("cnorm") +
                     TerminfoString("rmcup");
  ArmCrashRestore(OutputFd, CrashRestoreText, SavedTermios);

  StartTerminalInput(InputFd, SignalWakeFd(), MergeKeySequences(TerminfoKeySequences()));
  SetResizeHandler(CheckTerminalSize);
  SetJobControlHandlers(SuspendTerminal, ResumeTerminal);
  HeldConsoleText.clear();
  TooSmall = false;
  Active = true;

  refresh();
  WriteAll(OutputFd, MouseOn);
  return true;
}

VideoAdapter TerminalVideoAdapter() { return AdapterForDepth(Depth); }
const HostInterface& TerminalHost() { return TerminalHostFunctions; }

void CheckTerminalSize() {
  if (!Active) return;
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
  if (!Active) return;
  DisarmCrashRestore();
  WriteAll(OutputFd, MouseOff);
  endwin();
  tcsetattr(InputFd, TCSADRAIN, &SavedTermios);
  StopForJobControl();
  ResumeTerminal();
}

void ResumeTerminal() {
  if (!Active) return;
  // The shell has put its own settings back while the program was stopped.
  MakeInputRaw();
  ArmCrashRestore(OutputFd, CrashRestoreText, SavedTermios);
  WriteAll(OutputFd, MouseOn);
  // The next update takes the screen again (after endwin) and redraws it
  // whole, in whatever size the terminal has now.
  CheckTerminalSize();
}

void ReleaseTerminal() {
  if (!Active) return;
  Active = false;
  DisarmCrashRestore();
  WriteAll(OutputFd, MouseOff);
  endwin();
  WriteAll(OutputFd, TerminfoString("sgr0") + TerminfoString("cnorm"));
  delscreen(Screen);
  Screen = nullptr;
  tcsetattr(InputFd, TCSADRAIN, &SavedTermios);
  // Mouse reports still on their way would land in the shell.
  tcflush(InputFd, TCIFLUSH);
  RemoveTerminalSignals();
  if (!HeldConsoleText.empty()) {
    HostWriteConsole(HeldConsoleText);
    HeldConsoleText.clear();
  }
}
