#!/usr/bin/env bash
# What one image costs the host, counted with strace (counts, not times):
# --status opens, locks and reads each image once, for reading only and
# with locks that readers share, and makes at most 12 system calls for it;
# --protect opens and locks each image once and flushes it three times, where
# its write order needs it (after the data, after the FAT copies, after the
# entry with its size and the read-only attributes that mark the protection
# finished, which share a sector).
source "$(dirname "$0")/lib.sh"
e2e_init batch-system-calls "$1"
export MTOOLS_SKIP_CHECK=1
e2e_script_runs_strace
zelbor="$E2E_PROGRAM"
d="$E2E_DIR"

# Empty and protected 1.44 MB images, in turns.
e2e_new_floppy "$d/empty.img" 1440
cp "$d/empty.img" "$d/protected.img"
"$zelbor" --quiet --protect "$d/protected.img" || e2e_fail "--protect of the protected image failed"
images=()
for i in $(seq -w 1 21); do
  if ((10#$i % 2)); then cp "$d/empty.img" "$d/s$i.img"; else cp "$d/protected.img" "$d/s$i.img"; fi
  images+=("$d/s$i.img")
done

# calls FILE: the calls column of strace -c's total line ("% time",
# seconds, usecs/call, calls, then errors when there are any).
calls() { awk '$NF == "total" { print $4 }' "$1"; }

# Without -f: the program's own thread (a sanitizer's runtime may add one).
strace -c -o "$d/one" "$zelbor" --status "${images[0]}" >/dev/null || e2e_fail "--status of one image failed"
strace -c -o "$d/all" "$zelbor" --status "${images[@]}" >/dev/null || e2e_fail "--status of 21 images failed"
one=$(calls "$d/one")
all=$(calls "$d/all")
[ -n "$one" ] && [ -n "$all" ] || e2e_fail "no totals from strace: $(cat "$d/one" "$d/all")"
per_image=$(((all - one) / 20))
[ "$per_image" -le 12 ] ||
  e2e_fail "--status makes $per_image system calls per image (at most 12): $(cat "$d/all")"

# Each image is opened and locked once, by one flock and one record lock.
strace -o "$d/trace" -e trace=openat,open,flock,fcntl "$zelbor" --status "${images[@]:0:5}" >/dev/null ||
  e2e_fail "--status under strace failed"
for image in "${images[@]:0:5}"; do
  [ "$(grep -c "\"$image\"" "$d/trace")" = 1 ] ||
    e2e_fail "--status opened $image other than once: $(grep -F "$image" "$d/trace")"
done
[ "$(grep -c '^flock(' "$d/trace")" = 5 ] || e2e_fail "--status: not one flock per image: $(cat "$d/trace")"
[ "$(grep -c 'F_OFD_SETLK' "$d/trace")" = 5 ] ||
  e2e_fail "--status: not one record lock per image: $(cat "$d/trace")"
# A status only reads: it opens nothing of an image for writing, and its
# locks are shared ones, which other readers share.
if grep -E "\"$d/s[0-9]+\.img\"" "$d/trace" | grep -E 'O_RDWR|O_WRONLY'; then
  e2e_fail "--status opened an image for writing: $(cat "$d/trace")"
fi
[ "$(grep -E "\"$d/s[0-9]+\.img\"" "$d/trace" | grep -c 'O_RDONLY')" = 5 ] ||
  e2e_fail "--status: not every image opened read-only: $(cat "$d/trace")"
[ "$(grep -c '^flock(.*LOCK_SH' "$d/trace")" = 5 ] ||
  e2e_fail "--status: its flocks are not shared: $(cat "$d/trace")"
[ "$(grep -c 'F_OFD_SETLK, {l_type=F_RDLCK' "$d/trace")" = 5 ] ||
  e2e_fail "--status: its record locks are not read locks: $(cat "$d/trace")"
# Two at once on the same images, and beside another program's shared
# flock (this shell's own, on a descriptor of its own): neither refuses the
# other.
exec {reader}<"${images[0]}"
flock -s "$reader" || e2e_fail "flock -s failed"
"$zelbor" --status "${images[@]}" >"$d/first" &
first=$!
"$zelbor" --status "${images[@]}" >"$d/second" || e2e_fail "--status beside a reader failed: $(cat "$d/second")"
wait "$first" || e2e_fail "--status beside a reader failed: $(cat "$d/first")"
for out in first second; do
  [ "$(grep -c ': not protected\|: protected' "$d/$out")" = 21 ] ||
    e2e_fail "--status beside a reader: $(cat "$d/$out")"
done
# A writer stays alone: a protection beside the shared flock is refused.
cp "$d/empty.img" "$d/held.img"
exec {held}<"$d/held.img"
flock -s "$held" || e2e_fail "flock -s failed"
if "$zelbor" --protect "$d/held.img" >"$d/out"; then e2e_fail "--protect beside a reader: $(cat "$d/out")"; fi
grep -q 'holds a lock on it' "$d/out" || e2e_fail "--protect beside a reader: $(cat "$d/out")"
exec {reader}<&- {held}<&-

# --protect of three empty images.
for i in 1 2 3; do cp "$d/empty.img" "$d/p$i.img"; done
strace -o "$d/trace" -e trace=openat,open,flock,fdatasync "$zelbor" --protect "$d"/p?.img >"$d/out" ||
  e2e_fail "--protect failed: $(cat "$d/out")"
[ "$(grep -c ': protected now, 2847 units' "$d/out")" = 3 ] || e2e_fail "--protect: $(cat "$d/out")"
for i in 1 2 3; do
  [ "$(grep -c "\"$d/p$i.img\"" "$d/trace")" = 1 ] ||
    e2e_fail "--protect opened p$i.img other than once: $(grep -F "p$i.img" "$d/trace")"
done
[ "$(grep -c '^flock(' "$d/trace")" = 3 ] || e2e_fail "--protect: not one flock per image: $(cat "$d/trace")"
[ "$(grep -c '^fdatasync(' "$d/trace")" = 9 ] ||
  e2e_fail "--protect: not three flushes per image: $(grep -c '^fdatasync(' "$d/trace")"
for i in 1 2 3; do
  fsck.fat -n "$d/p$i.img" >"$d/fsck" 2>&1 || e2e_fail "fsck.fat after --protect: $(cat "$d/fsck")"
done
e2e_pass
