#!/usr/bin/env bash
# lintian, Debian's own check of a package, has nothing to say of the
# package that `make package` makes: no error and no warning. Skipped
# where lintian is not installed (scripts/install-deps.sh installs it).
set -uo pipefail
build=$1
name=lintian
fail() { echo "FAIL: $name: $*" >&2; exit 1; }

for tool in lintian cpack; do
  command -v "$tool" >/dev/null || { echo "SKIP: $name: no $tool on this system"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zelbor-lintian-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -20 "$work/cpack.log")"
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "cpack made no package: $(ls "$work/out")"
# lintian warns that it runs as root; its findings are the lines with a tag.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
status=$?
findings=$(grep -E '^[EW]: ' "$work/lintian.log")
[ "$status" = 0 ] && [ -z "$findings" ] || fail "lintian (exit $status) finds: $(cat "$work/lintian.log")"
# The check can fail: a package without its copyright file is an error.
mkdir "$work/bad"
dpkg-deb -R "$deb" "$work/bad/root" && rm "$work/bad/root/usr/share/doc/zelbor/copyright" &&
  sed -i '\|usr/share/doc/zelbor/copyright|d' "$work/bad/root/DEBIAN/md5sums" &&
  dpkg-deb -b "$work/bad/root" "$work/bad/zelbor.deb" >/dev/null || fail "could not make the broken package"
lintian --fail-on error "$work/bad/zelbor.deb" >"$work/bad.log" 2>&1 &&
  fail "lintian passes a package without a copyright file: $(cat "$work/bad.log")"
grep -q 'no-copyright-file' "$work/bad.log" || fail "lintian on the broken package: $(cat "$work/bad.log")"
echo "PASS: $name ($(basename "$deb"))"
