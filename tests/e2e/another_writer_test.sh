#!/usr/bin/env bash
# Another program writing to the image during a slowed fill: mtools takes
# no lock, and an mcopy in the middle of --protect writes its data, FAT and
# root entry between zelbor's writes. zelbor must never write its own FAT or
# root sectors over what mcopy wrote: the fill stops with an error (access
# denied when it meets mcopy's sectors right before writing them back,
# invalid handle when the next chunk's look finds the disk changed), and
# mcopy's new file is there, byte for byte, as is the file before it. The
# checker may find fault only with zelbor's own half-written fill file.
source "$(dirname "$0")/lib.sh"
e2e_init another-writer "$1"
export MTOOLS_SKIP_CHECK=1
# Every host write slowed down: most of the fill's time is spent between
# one of its writes and the next, where mcopy comes in.
e2e_slow_program 0.04

for run in 1 2 3; do
  d="$E2E_DIR/$run"
  mkdir -p "$d"
  e2e_new_floppy "$d/disk.img" 1440
  head -c 30000 /dev/urandom >"$d/keep.bin"
  head -c 5000 /dev/urandom >"$d/new.bin"
  mcopy -i "$d/disk.img" "$d/keep.bin" ::KEEP.BIN || e2e_fail "mcopy failed"

  "$E2E_PROGRAM" --protect "$d/disk.img" </dev/null >"$d/out" 2>"$d/err" &
  zelbor=$!
  # Until the fill file is on the disk, then a moment more, different per
  # run, so that mcopy meets different writes of the fill.
  for ((i = 0; i < 200; i++)); do
    mdir -a -i "$d/disk.img" '::?ZELBOR!.$$$' >/dev/null 2>&1 && break
    sleep 0.02
  done
  sleep "0.$((run * 3))"
  mcopy -i "$d/disk.img" "$d/new.bin" ::NEW.BIN || e2e_fail "run $run: mcopy refused: the fill was too fast"
  wait "$zelbor"
  rc=$?

  [ "$rc" = 1 ] || e2e_fail "run $run: exit code $rc, expected 1: $(cat "$d/out" "$d/err")"
  grep -qE "^$d/disk.img: (access denied \(DOS error 5\)|invalid handle \(DOS error 6\)) while writing; " "$d/out" ||
    e2e_fail "run $run: $(cat "$d/out")"
  mcopy -n -i "$d/disk.img" ::NEW.BIN "$d/new.after" || e2e_fail "run $run: mcopy's NEW.BIN is gone"
  cmp -s "$d/new.bin" "$d/new.after" || e2e_fail "run $run: mcopy's NEW.BIN changed"
  mcopy -n -i "$d/disk.img" ::KEEP.BIN "$d/keep.after" || e2e_fail "run $run: KEEP.BIN is gone"
  cmp -s "$d/keep.bin" "$d/keep.after" || e2e_fail "run $run: KEEP.BIN changed"
  # The files it finds fault with are named by their path on the disk.
  fsck.fat -n "$d/disk.img" >"$d/fsck" 2>&1
  grep '^/' "$d/fsck" | grep -vF "$d/disk.img: " | grep -vq 'ZELBOR!' &&
    e2e_fail "run $run: fsck.fat: $(cat "$d/fsck")"
  grep -qi 'lost\|cross-linked' "$d/fsck" && e2e_fail "run $run: fsck.fat: $(cat "$d/fsck")"
  echo "run $run: $(cat "$d/out")"
done
e2e_pass
