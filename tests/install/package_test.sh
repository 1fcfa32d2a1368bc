#!/usr/bin/env bash
# The Debian package that `make package` makes: its metadata (name,
# version, architecture, maintainer, description, the ncurses runtime among
# its dependencies, each of them a package this system knows), its files
# (the man page compressed, the copyright file, a changelog.gz of Debian's
# form), and the program unpacked from it into a scratch root answering
# --version. `make package` in a build tree of its own builds the program
# and packs it, and builds nothing of the tests or the benchmarks.
set -uo pipefail
build=$1 source=$2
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
for file in /usr/bin/zelbor /usr/share/man/man1/zelbor.1.gz /usr/share/doc/zelbor/README.md \
  /usr/share/doc/zelbor/CHANGELOG.md /usr/share/doc/zelbor/changelog.gz \
  /usr/share/doc/zelbor/copyright /usr/share/bash-completion/completions/zelbor; do
  grep -qx "$file" "$work/files" || fail "the package lacks $file; it has: $(cat "$work/files")"
done
grep -v '^/usr/' "$work/files" && fail "files outside /usr in the package"

grep -qx /usr/share/man/man1/zelbor.1 "$work/files" && fail "the man page is in the package uncompressed"

dpkg -x "$deb" "$work/root" || fail "dpkg -x failed"
doc=$work/root/usr/share/doc/zelbor
zcat "$work/root/usr/share/man/man1/zelbor.1.gz" | cmp -s - "$source/docs/zelbor.1" ||
  fail "the packed man page is not docs/zelbor.1"
cmp -s "$doc/copyright" "$source/docs/copyright" || fail "the copyright file is not docs/copyright"
zcat "$doc/changelog.gz" >"$work/changelog" || fail "changelog.gz is no gzip file"
head -1 "$work/changelog" | grep -qx "zelbor ($version) unstable; urgency=medium" ||
  fail "the changelog's first line: $(head -1 "$work/changelog")"
grep -qE '^ -- [^<]+ <[^>]+>  [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9:]{8} [+-][0-9]{4}$' \
  "$work/changelog" || fail "the changelog has no signature line: $(cat "$work/changelog")"
# gzip -n: the same bytes on every build, with no name or time in them.
[ "$(od -An -tx1 -j4 -N4 "$doc/changelog.gz" | tr -d ' ')" = 00000000 ] ||
  fail "changelog.gz carries a time stamp"
answer=$("$work/root/usr/bin/zelbor" --version 2>&1) || fail "unpacked zelbor --version failed: $answer"
[ "$answer" = "zelbor $version" ] || fail "unpacked zelbor --version says: $answer"
"$work/root/usr/bin/zelbor" --help >/dev/null 2>&1 || fail "unpacked zelbor --help failed"
rm -rf "$work/root"
[ -e "$work/root" ] && fail "the scratch root could not be removed"

# `make package` in a fresh build tree: the package, and of the tests and
# benchmarks nothing.
fresh=$work/fresh
make -C "$source" package BUILD="$fresh" JOBS="${ZELBOR_TEST_JOBS:-4}" >"$work/make.log" 2>&1 ||
  fail "make package failed: $(tail -20 "$work/make.log")"
[ -f "$fresh/zelbor_${version}_${arch}.deb" ] || fail "make package made: $(ls "$fresh"/*.deb 2>&1)"
built=$(find "$fresh/tests" "$fresh/bench" -type f -perm -u+x 2>/dev/null)
[ -z "$built" ] || fail "make package built more than it packages: $built"
[ -x "$fresh/zelbor" ] || fail "make package did not build the program"

echo "PASS: $name ($(basename "$deb"), Depends: $depends)"
