// A program that does nothing, linked with the libraries that zelbor is
// linked with and started the way zelbor is: the benchmark's measure of
// how much of zelbor's start-up is the loading of those libraries (the C++
// runtime, the curses libraries) rather than zelbor's own.
#include <curses.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  // Uses both, so that the linker keeps them as zelbor's link does.
  const std::string name = argc > 0 ? argv[0] : "";
  if (argc > 5) return endwin() + curses_version()[0] + static_cast<int>(name.size());
  std::puts("same_libraries_program");
  return 0;
}
