#include "platform/terminal/terminal_run.h"

#include <cstdio>
#include <exception>
#include <string>

#include "platform/pc/host.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/machine.h"
#include "platform/terminal/terminal_host.h"
#include "platform/terminal/terminal_input.h"

int RunOnTerminal(void (*program)()) {
  std::string error;
  if (!TakeTerminal(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  InstallHost(&TerminalHost());
  PowerOnMachine({TerminalVideoAdapter(), 0xFF, MouseSetup::Driver});
  CheckTerminalSize();

  int code = 0;
  std::string failure;
  try {
    program();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const std::exception& unexpected) {
    failure = std::string("zelbor: internal error: ") + unexpected.what() + "\n";
    code = 1;
  } catch (...) {
    failure = "zelbor: internal error\n";
    code = 1;
  }
  ReleaseTerminal();
  InstallHost(nullptr);
  // The machine's own ^C went to its screen, which the hand-back took
  // away: the last screen and the ^C appear on the normal screen, as on a
  // terminal that keeps the program's screen. Signals and quit requests
  // end through the same break without one.
  const bool breakTyped = code == 255 && CtrlBreakTyped() && !TerminationRequested();
  WriteLastScreenAndConsoleText(breakTyped);
  if (!failure.empty()) std::fputs(failure.c_str(), stderr);
  return code;
}
