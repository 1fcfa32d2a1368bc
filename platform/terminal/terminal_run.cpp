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
  try {
    program();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const std::exception& failure) {
    ReleaseTerminal();
    std::fprintf(stderr, "zelbor: interner Fehler: %s\n", failure.what());
    code = 1;
  } catch (...) {
    ReleaseTerminal();
    std::fprintf(stderr, "zelbor: interner Fehler.\n");
    code = 1;
  }
  ReleaseTerminal();
  InstallHost(nullptr);
  // The machine wrote ^C on its own screen, which is gone now; the shell's
  // line gets it as a terminal shows a Ctrl+C.
  if (code == 255 && CtrlBreakTyped() && PendingTerminationSignal() == 0) {
    std::fputs("^C\n", stdout);
    std::fflush(stdout);
  }
  return code;
}
