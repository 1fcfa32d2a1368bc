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
# missing packages and the one command that installs them as root, and
# stops, so that nothing is half set up. Elsewhere, or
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
# lines in them; gettext's msgfmt checks the translations of the screen;
# dpkg-dev and file are what CPack's Debian package needs to find the
# program's library dependencies, and lintian checks that package as Debian
# does (about 80 MB of Perl, little beside clang). The clang runtime follows
# the version of clang (below). e2fsprogs has chattr, which makes an image
# that not even root may write; Debian 12's minimal system has it, Debian
# 13's no longer.
test_packages=(
  libgtest-dev
  clang
  dosfstools tmux strace jq
  util-linux e2fsprogs python3
  mandoc groff-base bash-completion dpkg-dev file libxml2-utils gettext lintian
)

on_debian() {
  [ "${ZELBOR_DEPS_CHECK:-packages}" != tools ] && [ -f /etc/debian_version ] &&
    command -v dpkg-query >/dev/null && command -v apt-get >/dev/null
}

# apt-get cannot find any package before its lists were fetched once, as on
# a system just installed. Where the lists are is apt's own setting.
package_lists_empty() {
  local lists=/var/lib/apt/lists/
  eval "$(apt-config shell lists Dir::State::lists/d 2>/dev/null)"
  ! compgen -G "${lists%/}/*_Packages*" >/dev/null
}

missing_debian_packages() {  # PACKAGE...: prints those not installed
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      echo "$package"
  done
}

# Installs what is missing of the packages given, as root.
install_debian_list() {
  local missing
  mapfile -t missing < <(missing_debian_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  package_lists_empty && apt-get update
  # Lists that are too old name versions the mirror no longer has.
  if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# The major version of the clang that is there, or else of the one apt-get
# would install; empty when neither can be told.
clang_major() {
  if command -v clang >/dev/null; then
    clang --version | sed -n 's/.*clang version \([0-9][0-9]*\)\..*/\1/p' | head -n 1
  else
    apt-cache policy clang 2>/dev/null |
      sed -n 's/^ *Candidate: \([0-9]*:\)\{0,1\}\([0-9][0-9]*\).*/\2/p' | head -n 1
  fi
}

# The fuzzer's and sanitizers' runtime belongs to the clang of the system,
# whichever version that is.
clang_runtime() {
  local major
  major=$(clang_major)
  if [ -n "$major" ]; then echo "libclang-rt-${major}-dev"; fi
}

wanted_packages() {
  local packages=("${program_packages[@]}")
  [ "$mode" != program ] && packages+=("${demo_packages[@]}")
  [ "$mode" = all ] && packages+=("${test_packages[@]}")
  printf '%s\n' "${packages[@]}"
}

install_debian_packages() {
  local packages
  mapfile -t packages < <(wanted_packages)
  install_debian_list "${packages[@]}"
  [ "$mode" = all ] || return 0
  local runtime
  runtime=$(clang_runtime)
  if [ -z "$runtime" ]; then
    echo "Cannot tell the version of clang: $(clang --version | head -n 1)" >&2
    exit 1
  fi
  install_debian_list "$runtime"
}

# An ordinary user cannot install: name everything that is missing, and the
# one command that installs it as root. A minimal Debian has no sudo, so the
# command is given for su; without --no-install-recommends apt-get would
# bring in far more than the build needs.
name_missing_debian_packages() {
  local packages missing runtime="" later=""
  mapfile -t packages < <(wanted_packages)
  if [ "$mode" = all ]; then
    runtime=$(clang_runtime)
    if [ -n "$runtime" ]; then
      packages+=("$runtime")
    elif command -v clang >/dev/null; then
      echo "Cannot tell the version of clang: $(clang --version | head -n 1)" >&2
      exit 1
    else
      # Before the package lists are there, clang's version is known only
      # once clang is installed, so the command asks clang itself.
      # shellcheck disable=SC2016  # root's shell expands it, after clang is in
      later=' && apt-get install --no-install-recommends "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"'
    fi
  fi
  mapfile -t missing < <(missing_debian_packages "${packages[@]}")
  [ ${#missing[@]} -eq 0 ] && return 0

  local command="apt-get install --no-install-recommends ${missing[*]}$later"
  package_lists_empty && command="apt-get update && $command"
  local runtime_note=""
  [ -n "$later" ] && runtime_note=" (and the runtime of clang for the fuzzer)"
  echo "These Debian packages are missing: ${missing[*]}$runtime_note" >&2
  echo "Install them as root (su asks for root's password), then run this again:" >&2
  echo "  su -c '$command'" >&2
  exit 1
}

# --- Any other system: look for the things themselves. ---

missing=()
need() {  # DESCRIPTION
  missing+=("$1")
}
have() {
  command -v "$1" >/dev/null 2>&1
}
# Tools for the administrator (mkfs.fat, losetup) are in the sbin
# directories, which many systems leave out of an ordinary user's PATH; the
# tests look for them there too.
have_admin_tool() {
  PATH="$PATH:/usr/sbin:/sbin" command -v "$1" >/dev/null 2>&1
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
  { have_admin_tool fsck.fat && have_admin_tool mkfs.fat; } || need "dosfstools (fsck.fat, mkfs.fat), to check and make FAT volumes"
  have_admin_tool losetup || need "losetup (util-linux), for the tests on a block device"
  have python3 || need "python3, which runs the check of the program's layers"
  have mandoc || have groff || need "mandoc or groff, to check the man page"
  have xmllint || need "xmllint (libxml2's tools), to check the SVG pictures"
  { have msgfmt && have msgunfmt; } || need "gettext (msgfmt, msgunfmt), to check the translations"
  local completion
  completion=$(pkg-config --variable=prefix bash-completion 2>/dev/null || true)
  [ -f "${completion:-/usr}/share/bash-completion/bash_completion" ] ||
    [ -f /usr/share/bash-completion/bash_completion ] ||
    need "bash-completion, for the test of zelbor's completion"
  # lintian judges Debian packages only: elsewhere its test is skipped.
}

if on_debian; then
  if [ "$(id -u)" -eq 0 ]; then
    install_debian_packages
  else
    name_missing_debian_packages
  fi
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
