#!/usr/bin/env bash
# The build a user or a distribution makes: `cmake -DCMAKE_BUILD_TYPE=Release`
# with the system's compiler and, where the system has them, the
# distribution's own compiler flags (dpkg-buildflags), everything the tree
# builds (program, tests, benchmarks). Warnings are errors here, so that a
# warning that only the optimiser's deeper inlining of a Release build shows
# cannot hide behind the RelWithDebInfo build of the other tests. The program
# it builds answers --version. It uses CMake's default generator, Unix
# Makefiles, as Debian's packaging tools do and as the README's plain
# `cmake -S . -B build` does: the other builds use Ninja, which makes the
# folders of a command's outputs by itself where Make does not.
set -uo pipefail
source=$2
version=${ZELBOR_VERSION:?}
name=release-build
fail() { echo "FAIL: $name: $*" >&2; exit 1; }

for tool in cmake make; do
  command -v "$tool" >/dev/null || { echo "SKIP: $name: no $tool on this system"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zelbor-release-build.XXXXXX")
trap 'rm -rf "$work"' EXIT

flags=() cxxflags=""
if command -v dpkg-buildflags >/dev/null; then
  cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  flags+=("-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
fi
CXXFLAGS=$cxxflags cmake -S "$source" -B "$work/build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
  -DZELBOR_WERROR=ON "${flags[@]}" >"$work/configure.log" 2>&1 ||
  fail "configuring failed: $(tail -20 "$work/configure.log")"
# The build is one of its own: under `make test` the make of the suite
# would hand its jobserver down through MAKEFLAGS, and the build's make
# then warns that its own -j resets it, which is no compiler's warning.
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
  cmake --build "$work/build" -j "${ZELBOR_TEST_JOBS:-4}" >"$work/build.log" 2>&1 ||
  fail "the Release build failed (CXXFLAGS: $cxxflags):
$(grep -E 'error|FAILED' "$work/build.log" | head -20)"
grep -q 'warning:' "$work/build.log" && fail "the Release build warns: $(grep -m 5 'warning:' "$work/build.log")"
[ "$("$work/build/zelbor" --version)" = "zelbor $version" ] ||
  fail "the Release build's --version says: $("$work/build/zelbor" --version)"
echo "PASS: $name"
