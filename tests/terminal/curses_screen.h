// A real curses screen of a terminal type and size whose own output goes
// into a temporary file, for the tests that draw through curses.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <curses.h>

struct CursesScreen {
  FILE* out = nullptr;  // what curses itself sends
  FILE* in = nullptr;
  SCREEN* screen = nullptr;
  std::string savedLocale = "C";
};

// Switches to the locale (wide characters go out as UTF-8 only in a UTF-8
// one), opens the screen and makes it the current one.
::testing::AssertionResult OpenCursesScreen(CursesScreen& curses, const char* term, int columns,
                                            int rows, const char* locale = "C.UTF-8");
// Ends the screen, whatever of it was opened, and puts the locale back.
void CloseCursesScreen(CursesScreen& curses);
