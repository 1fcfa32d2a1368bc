#!/usr/bin/env bash
# Makes a fresh 1.44 MB sample floppy with a few ordinary files on it, for
# `make demo`. The image is made anew every time, so a demo always starts
# from an unprotected disk.
set -euo pipefail

image=${1:?usage: make-sample-image.sh IMAGE}
export MTOOLS_SKIP_CHECK=1
export LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -f "$image"
mformat -C -i "$image" -f 1440 -v SAMPLE ::

cat >"$work/LIESMICH.TXT" <<'TEXT'
Beispieldiskette für zelbor.
Diese Datei und die beiden anderen belegen etwas Platz, damit die
Belegungskarte zeigt, wie der Schutz um vorhandene Daten herum schreibt.
TEXT
printf 'REM Beispiel\r\nECHO Hallo\r\n' >"$work/AUTOEXEC.BAT"
head -c 40000 /dev/urandom >"$work/SPIEL.EXE"

mcopy -i "$image" "$work/LIESMICH.TXT" "$work/AUTOEXEC.BAT" "$work/SPIEL.EXE" ::
echo "Sample floppy: $image"
