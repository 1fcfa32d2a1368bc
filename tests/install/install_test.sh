#!/usr/bin/env bash
# Installing into a scratch root: `make install` with PREFIX and DESTDIR and
# `cmake --install` put exactly the expected files in place and nothing
# outside DESTDIR; the installed program answers --help and --version, its
# man page renders without a warning, bash-completion finds its completion;
# `make uninstall` (the install manifest) takes every file away again.
set -uo pipefail
build=$1 source=$2
version=${ZELBOR_VERSION:?}
name=install
fail() { echo "FAIL: $name: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zelbor-install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

pictures=$(cd "$source/docs/screenshots" && ls *.svg)
[ -n "$pictures" ] || fail "no pictures in docs/screenshots"

expected_files() {  # PREFIX
  {
    echo "$1/bin/zelbor"
    echo "$1/share/man/man1/zelbor.1"
    echo "$1/share/doc/zelbor/README.md"
    echo "$1/share/doc/zelbor/CHANGELOG.md"
    for picture in $pictures; do echo "$1/share/doc/zelbor/docs/screenshots/$picture"; done
    echo "$1/share/bash-completion/completions/zelbor"
  } | sort
}

installed_files() {  # ROOT
  (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\.||' | sort)
}

check_install() {  # ROOT PREFIX
  local root=$1 prefix=$2
  diff <(expected_files "$prefix") <(installed_files "$root") >"$work/diff" ||
    fail "installed files under $prefix differ from the expected ones:
$(cat "$work/diff")"

  local bin=$root$prefix/bin/zelbor
  [ -x "$bin" ] || fail "$bin is not executable"
  "$bin" --help >"$work/help" 2>&1 || fail "installed zelbor --help failed: $(cat "$work/help")"
  grep -q "zelbor" "$work/help" || fail "--help does not name the program: $(cat "$work/help")"
  [ "$("$bin" --version)" = "zelbor $version" ] || fail "installed --version says: $("$bin" --version)"
  # The screen's translations are part of the program, not files beside it.
  "$bin" --lang '?' >"$work/lang" 2>&1
  grep -qF "the languages are de, en" "$work/lang" ||
    fail "the installed zelbor lacks its languages: $(cat "$work/lang")"

  cmp -s "$root$prefix/share/doc/zelbor/README.md" "$source/README.md" || fail "README installed changed"
  cmp -s "$root$prefix/share/man/man1/zelbor.1" "$source/docs/zelbor.1" || fail "man page installed changed"

  # The man page as man shows it: groff with every warning on, and mandoc's lint.
  local page=$root$prefix/share/man/man1/zelbor.1
  if command -v groff >/dev/null; then
    groff -man -ww -Tutf8 "$page" >"$work/man.txt" 2>"$work/man.err" || fail "groff cannot render the man page"
    [ -s "$work/man.err" ] && fail "groff warns about the installed man page: $(cat "$work/man.err")"
    sed "s/.\x08//g" "$work/man.txt" | grep "protect floppy disks and images by filling their free space" >/dev/null ||
      fail "the rendered man page has no NAME line"
  fi
  if command -v mandoc >/dev/null; then
    mandoc -Tlint -Wall "$page" >"$work/lint" 2>&1 || fail "mandoc -Tlint: $(cat "$work/lint")"
    [ -s "$work/lint" ] && fail "mandoc -Tlint: $(cat "$work/lint")"
  fi
  command -v groff >/dev/null || command -v mandoc >/dev/null || fail "neither groff nor mandoc to render the man page"

  # bash-completion finds the completion in the prefix's share/ on its own.
  local loader=/usr/share/bash-completion/bash_completion
  [ -f "$loader" ] || fail "bash-completion is not installed ($loader)"
  XDG_DATA_DIRS=$root$prefix/share bash --norc -c \
    "source $loader; __load_completion zelbor && complete -p zelbor" >"$work/complete" 2>&1 ||
    fail "bash-completion does not load the installed completion: $(cat "$work/complete")"
  grep -q -- "-F _zelbor zelbor" "$work/complete" || fail "completion loaded as: $(cat "$work/complete")"
}

check_uninstalled() {  # ROOT
  local left
  left=$(installed_files "$1")
  [ -z "$left" ] || fail "files left after uninstalling: $left"
  [ -n "$(find "$1" -path '*/share/doc/zelbor*')" ] && fail "share/doc/zelbor left after uninstalling"
  return 0
}

# `make install` / `make uninstall` with PREFIX and DESTDIR, as a user types
# them (not as a sub-make of a `make test` that runs this test).
unset MAKEFLAGS MFLAGS MAKELEVEL
prefix=/opt/zelbor-install-test-$$
root=$work/root
make -s -C "$source" install BUILD="$build" PREFIX="$prefix" DESTDIR="$root" >"$work/make.log" 2>&1 ||
  fail "make install failed: $(tail -20 "$work/make.log")"
check_install "$root" "$prefix"
[ -e "$prefix" ] && fail "make install wrote outside DESTDIR, into $prefix"
make -s -C "$source" uninstall BUILD="$build" DESTDIR="$root" >"$work/make.log" 2>&1 ||
  fail "make uninstall failed: $(tail -20 "$work/make.log")"
check_uninstalled "$root"

# `cmake --install` into another prefix, and the uninstall target of the
# manifest it wrote.
root2=$work/root2
system_before=$(ls -l --time-style=full-iso /usr/bin/zelbor /usr/share/man/man1/zelbor.1 2>&1)
DESTDIR=$root2 cmake --install "$build" --prefix /usr >"$work/cmake.log" 2>&1 ||
  fail "cmake --install failed: $(tail -20 "$work/cmake.log")"
check_install "$root2" /usr
[ "$(ls -l --time-style=full-iso /usr/bin/zelbor /usr/share/man/man1/zelbor.1 2>&1)" = "$system_before" ] ||
  fail "cmake --install with DESTDIR touched /usr"
grep -q "^$root2/usr/bin/zelbor\$\|^/usr/bin/zelbor\$" "$build/install_manifest.txt" ||
  fail "the install manifest does not list the program"
DESTDIR=$root2 cmake --build "$build" --target uninstall >"$work/cmake.log" 2>&1 ||
  fail "the uninstall target failed: $(tail -20 "$work/cmake.log")"
check_uninstalled "$root2"
# Once more: nothing left to remove is no failure.
DESTDIR=$root2 cmake --build "$build" --target uninstall >"$work/cmake.log" 2>&1 ||
  fail "a second uninstall failed: $(tail -20 "$work/cmake.log")"

echo "PASS: $name"
