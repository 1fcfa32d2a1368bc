#!/usr/bin/env bash
# Makes the seed corpus of fill_leftovers_fuzz: tiny FAT12 volumes (16 KB,
# one sector a cluster, two FAT copies) with what interrupted runs leave of
# a fill file: a complete one, one without its attributes whose chain runs
# past its size, its clusters lost once its entry was deleted, and FAT
# copies that differ in its chain.
set -euo pipefail
export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8
out="${1:-$(dirname "$0")/corpus/fill_leftovers_fuzz}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
find "$out" -maxdepth 1 -name '*.img' ! -name 'regression-*' -delete
head -c 1500 /dev/urandom >"$work/keep"
head -c 7168 /dev/zero | tr '\0' '\366' >"$work/fill"

# A disk with KEEP.BIN and the fill file, at $1, with the fill's attributes $2.
disk() {
  mformat -C -i "$1" -t 2 -h 2 -s 8 -c 1 -r 1 -N 6 ::
  mcopy -i "$1" "$work/keep" ::KEEP.BIN
  mcopy -i "$1" "$work/fill" $'::\u00a0ZELBOR!.$$$'
  mattrib -i "$1" $2 '::?ZELBOR!.$$$'
}

# patch IMAGE PYTHON: runs the statements on the image's bytes b, with
# fat(copy, cluster, value) setting one FAT12 entry of one copy; the root
# is at 1536, the fill file's entry the second in it.
patch() {
  python3 - "$1" "$2" <<'PY'
import sys
path, code = sys.argv[1], sys.argv[2]
b = bytearray(open(path, 'rb').read())
def fat(copy, cluster, value):
    at = 512 + copy * 512 + cluster + cluster // 2
    pair = b[at] | b[at + 1] << 8
    pair = (pair & 0x000F) | (value << 4) if cluster & 1 else (pair & 0xF000) | value
    b[at], b[at + 1] = pair & 0xFF, pair >> 8
exec(code)
open(path, 'wb').write(b)
PY
}

disk "$out/protected-16k.img" "-a +r +h +s"

disk "$out/left-over-past-size-16k.img" "+a"
patch "$out/left-over-past-size-16k.img" "b[1536 + 32 + 28:1536 + 32 + 30] = (5000).to_bytes(2, 'little')"

disk "$out/lost-fill-16k.img" "-a"
patch "$out/lost-fill-16k.img" "b[1536 + 32] = 0xE5"

disk "$out/copies-differ-16k.img" "+a"
patch "$out/copies-differ-16k.img" "fat(1, 15, 0xFFF); fat(1, 16, 0); fat(1, 17, 0); fat(1, 18, 0)"
