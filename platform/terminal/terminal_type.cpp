/*
 * Accepts TERM only if terminfo knows it and its entry can place the cursor; each refusal leaves
 * its reason in error.
 */
#include "platform/terminal/terminal_type.h"

#include <cstdlib>

#include "platform/base/shown_text.h"

#include <curses.h>
#include <term.h>

bool TerminalTypeUsable(std::string& error, int output_fd) {
  const char* type = std::getenv("TERM");
  if (type == nullptr || type[0] == '\0') {
    error = "zelbor: TERM is not set, so the terminal type is unknown";
    return false;
  }
  const std::string quoted = ShownQuoted(type);
  // Given a status pointer, setupterm returns on failure instead of printing and exiting.
  int status = 0;
  if (setupterm(nullptr, output_fd, &status) != OK) {
    error = "zelbor: unknown terminal type " + quoted;
    return false;
  }
  const char* address = tigetstr("cup");
  const bool placesCursor =
      address != nullptr && address != reinterpret_cast<const char*>(-1) && address[0] != '\0';
  // Frees what address points to, hence the test before it.
  del_curterm(cur_term);
  cur_term = nullptr;
  if (!placesCursor) {
    error = "zelbor: the terminal type " + quoted + " cannot place the cursor";
    return false;
  }
  return true;
}
