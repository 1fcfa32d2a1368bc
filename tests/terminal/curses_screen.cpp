/*
 * Opens a curses screen of a chosen terminal type and size on a temporary file, and undoes it from
 * whatever stage the opening reached.
 */
#include "tests/terminal/curses_screen.h"

#include <clocale>
#include <cstdlib>

::testing::AssertionResult OpenCursesScreen(CursesScreen& curses, const char* term, int columns,
                                            int rows, const char* locale) {
  const char* current = std::setlocale(LC_ALL, nullptr);
  curses.savedLocale = current ? current : "C";
  if (std::setlocale(LC_ALL, locale) == nullptr)
    return ::testing::AssertionFailure() << "no locale " << locale;
  curses.out = std::tmpfile();
  curses.in = std::fopen("/dev/null", "r");
  if (!curses.out || !curses.in) return ::testing::AssertionFailure() << "no files for curses";
  // newterm takes the size from these variables; they are removed afterwards so that they do not
  // fix the size of later screens.
  setenv("COLUMNS", std::to_string(columns).c_str(), 1);
  setenv("LINES", std::to_string(rows).c_str(), 1);
  curses.screen = newterm(term, curses.out, curses.in);
  unsetenv("COLUMNS");
  unsetenv("LINES");
  if (curses.screen == nullptr) return ::testing::AssertionFailure() << "no curses screen for " << term;
  set_term(curses.screen);
  return ::testing::AssertionSuccess();
}

void CloseCursesScreen(CursesScreen& curses) {
  if (curses.screen) {
    // This comes before the streams are closed because endwin still writes its closing sequences
    // to out.
    endwin();
    delscreen(curses.screen);
  }
  if (curses.out) std::fclose(curses.out);
  if (curses.in) std::fclose(curses.in);
  curses.screen = nullptr;
  curses.out = curses.in = nullptr;
  std::setlocale(LC_ALL, curses.savedLocale.c_str());
}
