#!/usr/bin/env bash
# Makes the seed corpus of disk_image_fuzz: tiny well-formed FAT12 volumes
# (a few KB each, so that the fuzzer mutates parameter blocks, FATs and
# directories rather than acres of data), with files, a long name, a
# deleted entry, a subdirectory, an existing fill file, a never-used slot
# before a file and a directory of the fill file's name among them.
# Beside them the corpus keeps, as regression-*.img, inputs on which the
# fuzzer found a fault.
set -euo pipefail
export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8
out="${1:-$(dirname "$0")/corpus/disk_image_fuzz}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
# The inputs the fuzzer once found faults with stay (regression-*.img).
find "$out" -maxdepth 1 -name '*.img' ! -name 'regression-*' -delete
head -c 1500 /dev/urandom >"$work/x1"
head -c 700 /dev/urandom >"$work/x2"
head -c 3000 /dev/zero | tr '\0' '\366' >"$work/fill"

mformat -C -i "$out/empty-8k-fat12.img" -t 1 -h 2 -s 8 -r 1 -N 1 ::

img="$out/files-16k-one-sector-clusters.img"
mformat -C -i "$img" -t 2 -h 2 -s 8 -c 1 -r 1 -N 2 ::
mcopy -i "$img" "$work/x1" ::A.BIN
mcopy -i "$img" "$work/x2" "::Long name here.txt"
mcopy -i "$img" "$work/x2" ::GONE.TXT
mcopy -i "$img" "$work/x1" ::C.BIN
mdel -i "$img" ::GONE.TXT
mmd -i "$img" ::SUB

mformat -C -i "$out/one-fat-12k.img" -t 1 -h 2 -s 12 -c 2 -d 1 -r 1 -N 3 ::

img="$out/protected-16k.img"
mformat -C -i "$img" -t 2 -h 2 -s 8 -c 1 -r 1 -N 4 ::
mcopy -i "$img" "$work/x1" ::KEEP.BIN
mcopy -i "$img" "$work/fill" $'::\u00a0ZELBOR!.$$$'
mattrib -i "$img" -a +r +h +s '::?ZELBOR!.$$$'

mformat -C -i "$out/sector1024-16k.img" -t 2 -h 1 -s 8 -S 3 -r 1 -N 5 ::

# A never-used slot with a file behind it: B.BIN deleted, then its slot
# cleared, in front of C.BIN.
img="$out/end-marker-before-a-file-16k.img"
mformat -C -i "$img" -t 2 -h 2 -s 8 -c 1 -r 1 -N 6 ::
mcopy -i "$img" "$work/x2" ::A.BIN
mcopy -i "$img" "$work/x2" ::B.BIN
mcopy -i "$img" "$work/x2" ::C.BIN
mdel -i "$img" ::B.BIN
field() { od -An -tu"$2" -j"$1" -N"$2" "$img" | tr -d ' '; }
root=$(( ($(field 14 2) + $(field 16 1) * $(field 22 2)) * $(field 11 2) ))
printf '\0' | dd of="$img" bs=1 seek=$((root + 32)) conv=notrunc status=none

img="$out/fill-name-directory-16k.img"
mformat -C -i "$img" -t 2 -h 2 -s 8 -c 1 -r 1 -N 7 ::
mcopy -i "$img" "$work/x1" ::KEEP.BIN
mmd -i "$img" $'::\u00a0ZELBOR!.$$$'
