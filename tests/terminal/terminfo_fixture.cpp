/*
 * Loads, queries and drops terminfo entries through curses' global cur_term, which the lookups
 * read.
 */
#include "tests/terminal/terminfo_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <curses.h>
#include <term.h>

bool UseTerminfoEntry(const char* term) {
  DropTerminfoEntry();
  const int fd = open("/dev/null", O_WRONLY);
  int error = 0;
  // Given an error pointer, setupterm returns its failure; given null it would print a message and
  // exit.
  const int result = setupterm(term, fd, &error);
  close(fd);
  return result == OK;
}

void DropTerminfoEntry() {
  if (cur_term != nullptr) del_curterm(cur_term);
  cur_term = nullptr;
}

const char* TerminfoKeyString(const char* name) {
  const char* value = tigetstr(name);
  if (value == reinterpret_cast<const char*>(-1)) return nullptr;
  return value;
}
