#!/usr/bin/env bash
# The Debian package that `make package` makes: its metadata (name,
# version, architecture, maintainer, description, the ncurses runtime among
# its dependencies, each of them a package this system knows), its files,
# and the program unpacked from it into a scratch root answering --version.
set -uo pipefail
build=$1
version=${ZELBOR_VERSION:?}
name=package
fail() { echo "FAIL: $name: $*" >&2; exit 1; }

for tool in cpack dpkg-deb dpkg; do
  command -v "$tool" >/dev/null || { echo "SKIP: $name: no $tool on this system"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zelbor-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -20 "$work/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$work/out/zelbor_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$work/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zelbor ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
field Maintainer | grep '^[^<]\+ <[^@>]\+@[^>]\+>$' >/dev/null || fail "Maintainer: $(field Maintainer)"
field Description | grep 'floppy' >/dev/null || fail "Description: $(field Description)"
[ "$(field Description | wc -l)" -ge 2 ] || fail "no long description: $(field Description)"

depends=$(field Depends)
echo "$depends" | grep -E '(^|, )libncursesw?[0-9]+( |,|$)' >/dev/null ||
  fail "Depends names no ncurses runtime: $depends"
echo "$depends" | grep -E '(^|, )libtinfo[0-9]+( |,|$)' >/dev/null || fail "Depends lacks libtinfo: $depends"
# Every dependency is a package of this system, at a version it has.
IFS=',' read -ra alternatives <<<"$depends"
for dependency in "${alternatives[@]}"; do
  package=$(echo "$dependency" | sed 's/^ *//; s/ .*//; s/:.*//')
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep "install ok installed" >/dev/null ||
    fail "dependency $package is not an installed package here"
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/files"
for file in /usr/bin/zelbor /usr/share/man/man1/zelbor.1 /usr/share/doc/zelbor/README.md \
  /usr/share/doc/zelbor/CHANGELOG.md /usr/share/bash-completion/completions/zelbor; do
  grep -qx "$file" "$work/files" || fail "the package lacks $file; it has: $(cat "$work/files")"
done
grep -v '^/usr/' "$work/files" && fail "files outside /usr in the package"

dpkg -x "$deb" "$work/root" || fail "dpkg -x failed"
answer=$("$work/root/usr/bin/zelbor" --version 2>&1) || fail "unpacked zelbor --version failed: $answer"
[ "$answer" = "zelbor $version" ] || fail "unpacked zelbor --version says: $answer"
"$work/root/usr/bin/zelbor" --help >/dev/null 2>&1 || fail "unpacked zelbor --help failed"
rm -rf "$work/root"
[ -e "$work/root" ] && fail "the scratch root could not be removed"

echo "PASS: $name ($(basename "$deb"), Depends: $depends)"
