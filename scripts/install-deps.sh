#!/usr/bin/env bash
# Makes sure that what building and testing zelbor needs is there.
#
#   install-deps.sh [program|demo|all]
#
#   program  building and installing the program (`make install`, `make package`)
#   demo     that, and mtools for the sample floppy of `make demo`
#   all      that, and everything the tests and the fuzz build use (the default)
#
# On Debian and the systems built on it, it asks for Debian packages: as
# root it installs what is missing through apt-get; otherwise it names the
# missing packages and stops, so that nothing is half set up. Elsewhere, or
# with ZELBOR_DEPS_CHECK=tools, it looks for the tools and libraries
# themselves: when they are all there the build goes on, and otherwise it
# names what is missing in words that fit any system and stops.
set -euo pipefail

mode=${1:-all}
case $mode in
  program | demo | all) ;;
  *) echo "usage: install-deps.sh [program|demo|all]" >&2; exit 2 ;;
esac

program_packages=(
  cmake ninja-build g++ make pkg-config
  libncurses-dev ncurses-base
)
demo_packages=(mtools)
# googletest's sources come with libgtest-dev; util-linux has losetup and
# runuser for the block-device and read-only tests; python3 runs the layer
# check and holds record locks as PC emulators do; strace makes a slow or
# failing medium for the end-to-end tests; jq reads the command line's JSON
# lines in them; gettext's msgfmt checks the translations of the screen. The
# clang runtime follows the installed clang (below).
test_packages=(
  libgtest-dev
  clang
  dosfstools tmux strace jq
  util-linux python3
  mandoc groff-base bash-completion dpkg-dev libxml2-utils gettext
)

on_debian() {
  [ "${ZELBOR_DEPS_CHECK:-packages}" != tools ] && [ -f /etc/debian_version ] &&
    command -v dpkg-query >/dev/null && command -v apt-get >/dev/null
}

# Installs those of the Debian packages given that are missing.
install_debian_list() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

install_debian_packages() {
  local packages=("${program_packages[@]}")
  [ "$mode" != program ] && packages+=("${demo_packages[@]}")
  [ "$mode" = all ] && packages+=("${test_packages[@]}")
  install_debian_list "${packages[@]}"

  # The fuzzer's and sanitizers' runtime belongs to the clang that is
  # there, whichever version the system has.
  if [ "$mode" = all ]; then
    local clang_major
    clang_major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\)\..*/\1/p' | head -n 1)
    if [ -z "$clang_major" ]; then
      echo "Cannot tell the version of clang: $(clang --version | head -n 1)" >&2
      exit 1
    fi
    install_debian_list "libclang-rt-${clang_major}-dev"
  fi
}

# --- Any other system: look for the things themselves. ---

missing=()
need() {  # DESCRIPTION
  missing+=("$1")
}
have() {
  command -v "$1" >/dev/null 2>&1
}

work=""
compiler=""
scratch() {
  if [ -z "$work" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
  fi
}

# Compiles and links the C++ source on standard input with the compiler
# found, and the further flags given.
compiles() {
  scratch
  cat >"$work/check.cpp"
  "$compiler" -std=c++20 "$work/check.cpp" -o "$work/check" "$@" >/dev/null 2>&1
}

find_cxx20_compiler() {
  local candidate
  for candidate in ${CXX:-} c++ g++ clang++; do
    have "$candidate" || continue
    compiler=$candidate
    if compiles <<'CPP'; then return 0; fi
#include <concepts>
#include <span>
consteval int Twice(int n) { return 2 * n; }
template <std::integral T> T Same(T t) { return t; }
int main() {
  int values[2] = {Twice(1), 0};
  return Same(static_cast<int>(std::span<int>(values).size())) - 2;
}
CPP
  done
  compiler=""
  return 1
}

cmake_is_new_enough() {
  have cmake || return 1
  local version
  version=$(cmake --version | sed -n 's/^cmake version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p')
  [ -n "$version" ] || return 1
  set -- $version
  [ "$1" -gt 3 ] || { [ "$1" -eq 3 ] && [ "$2" -ge 25 ]; }
}

check_tools() {
  cmake_is_new_enough || need "CMake 3.25 or newer (the cmake command)"
  have ninja || have ninja-build || need "Ninja, the build tool CMake drives here (the ninja command)"
  have make || need "make (GNU make), for the Makefile's commands"
  if ! find_cxx20_compiler; then
    need "a C++20 compiler, for example GCC 12 or Clang 14 or newer (c++, g++ or clang++; none of those found compiles C++20)"
  else
    local curses_flags="-lncursesw"
    have pkg-config && pkg-config --exists ncursesw 2>/dev/null &&
      curses_flags=$(pkg-config --cflags --libs ncursesw)
    # shellcheck disable=SC2086
    compiles -D_XOPEN_SOURCE_EXTENDED=1 -DNCURSES_WIDECHAR=1 $curses_flags <<'CPP' ||
#include <curses.h>
int main() {
  cchar_t cell;
  wchar_t glyph[2] = {L'x', 0};
  return setcchar(&cell, glyph, 0, 0, nullptr);
}
CPP
      need "the wide-character ncurses library (ncursesw) with its headers for development"
  fi

  if [ "$mode" != program ]; then
    { have mformat && have mcopy && have mdir && have mattrib; } ||
      need "mtools (mformat, mcopy, mdir, mattrib), to make and read floppy images"
  fi
  [ "$mode" = all ] || return 0

  if [ -n "$compiler" ]; then
    compiles -lgtest -lgtest_main -pthread <<'CPP' ||
#include <gtest/gtest.h>
TEST(Check, Works) { EXPECT_EQ(1, 1); }
CPP
      need "GoogleTest (the gtest library with its headers), for the tests"
  fi
  if ! have clang++; then
    need "clang (clang++) with libFuzzer and the sanitizer runtimes, for the fuzz build"
  else
    scratch
    printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
      'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$work/fuzz.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$work/fuzz.cpp" -o "$work/fuzz" >/dev/null 2>&1 ||
      need "clang's libFuzzer and sanitizer runtimes (clang++ -fsanitize=fuzzer cannot link), for the fuzz build"
  fi
  have tmux || need "tmux, the terminal the end-to-end tests run the program in"
  { have fsck.fat && have mkfs.fat; } || need "dosfstools (fsck.fat, mkfs.fat), to check and make FAT volumes"
  have losetup || need "losetup (util-linux), for the tests on a block device"
  have python3 || need "python3, which runs the check of the program's layers"
  have mandoc || have groff || need "mandoc or groff, to check the man page"
  have xmllint || need "xmllint (libxml2's tools), to check the SVG pictures"
  { have msgfmt && have msgunfmt; } || need "gettext (msgfmt, msgunfmt), to check the translations"
  local completion
  completion=$(pkg-config --variable=prefix bash-completion 2>/dev/null || true)
  [ -f "${completion:-/usr}/share/bash-completion/bash_completion" ] ||
    [ -f /usr/share/bash-completion/bash_completion ] ||
    need "bash-completion, for the test of zelbor's completion"
}

if on_debian; then
  install_debian_packages
  exit 0
fi

check_tools
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "zelbor's build needs these, which are not to be found on this system:" >&2
for thing in "${missing[@]}"; do echo "  - $thing" >&2; done
echo "Install them with your system's package manager (the package names differ from one system to another), then run this again." >&2
exit 1
