#!/usr/bin/env bash
# Renders the README's pictures of the program from the build's own code.
#
#   make-screenshots.sh RENDERER OUTDIR           writes the pictures into OUTDIR
#   make-screenshots.sh --check RENDERER DIR      fails unless DIR holds exactly
#                                                 what the current code renders
#
# RENDERER is the build's zelbor_screenshots. The floppy in drive A: is made
# here with mtools, the same every time: a 1.44 MB disk with a few files.
set -euo pipefail

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
if [ $# -ne 2 ]; then
  echo "usage: make-screenshots.sh [--check] RENDERER OUTDIR" >&2
  exit 2
fi
renderer=$1
out=$2
pictures=(zelbor-info.svg zelbor-writing.svg zelbor-protected.svg zelbor-info-en.svg
  zelbor-protected-en.svg)

for tool in mformat mcopy; do
  command -v "$tool" >/dev/null || { echo "make-screenshots.sh: $tool (mtools) is not installed" >&2; exit 1; }
done
[ -x "$renderer" ] || { echo "make-screenshots.sh: no renderer at $renderer (build the zelbor_screenshots target)" >&2; exit 1; }

export MTOOLS_SKIP_CHECK=1
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Only the sizes of the files show on the map; their contents are fixed all
# the same.
image=$work/floppy.img
mformat -C -i "$image" -f 1440 -N 19940517 -v BEISPIEL ::
printf 'Beispieldiskette für zelbor.\r\n' >"$work/LIESMICH.TXT"
printf 'REM Beispiel\r\nECHO Hallo\r\n' >"$work/AUTOEXEC.BAT"
head -c 183000 /dev/zero | tr '\0' 'S' >"$work/SPIEL.EXE"
head -c 121000 /dev/zero | tr '\0' 'D' >"$work/DATEN.DAT"
mcopy -i "$image" "$work/LIESMICH.TXT" "$work/AUTOEXEC.BAT" "$work/SPIEL.EXE" "$work/DATEN.DAT" ::

if [ "$check" = 0 ]; then
  mkdir -p "$out"
  "$renderer" "$image" "$out"
  for picture in "${pictures[@]}"; do echo "wrote $out/$picture"; done
  exit 0
fi

mkdir "$work/now"
"$renderer" "$image" "$work/now"
status=0
for picture in "${pictures[@]}"; do
  if command -v xmllint >/dev/null && ! xmllint --noout "$work/now/$picture"; then
    echo "FAIL: $picture is not well-formed XML" >&2
    status=1
  fi
  if [ ! -f "$out/$picture" ]; then
    echo "FAIL: $out/$picture is missing" >&2
    status=1
  elif ! cmp -s "$work/now/$picture" "$out/$picture"; then
    echo "FAIL: $out/$picture is not what the current code shows; run 'make screenshots'" >&2
    diff "$out/$picture" "$work/now/$picture" | head -20 >&2 || true
    status=1
  fi
done
[ "$status" = 0 ] && echo "PASS: the ${#pictures[@]} pictures are what the program shows"
exit "$status"
