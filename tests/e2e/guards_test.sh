#!/usr/bin/env bash
# The guards that keep zelbor off an image it must not write, with the
# reasons a user (or a script) can act on: an image file without a write
# bit is write-protected for root too; an image another program has locked
# is "locked", so that a script can try again; a block device the kernel
# holds is in use by the kernel and its mount point is named; a volume with
# one FAT whose FAT size is one sector too large is refused as damaged and
# left as it was (written, the fill would land on the last file's data);
# an empty image is empty. The parts on a loop device need root.
source "$(dirname "$0")/lib.sh"
e2e_init guards "$1"
export MTOOLS_SKIP_CHECK=1
command -v jq >/dev/null || e2e_fail "jq is not installed"
zelbor="$E2E_PROGRAM"
d="$E2E_DIR"
export PATH="$PATH:/usr/sbin:/sbin"

# json FILE FILTER WHAT: the one object in FILE passes the jq filter.
json() {
  jq -e "$2" "$1" >/dev/null || e2e_fail "$3: $(cat "$1")"
}

# A read-only image file: write-protected, whoever runs zelbor.
e2e_new_floppy "$d/ro.img" 720
chmod 444 "$d/ro.img"
cp "$d/ro.img" "$d/ro.before"
"$zelbor" --protect "$d/ro.img" >"$d/out" 2>&1 && e2e_fail "--protect wrote a read-only image"
[ "$(cat "$d/out")" = "$d/ro.img: write-protected (DOS error 150); the image is as it was" ] ||
  e2e_fail "--protect of a read-only image says: $(cat "$d/out")"
"$zelbor" --protect --dry-run --json "$d/ro.img" >"$d/out" 2>&1
json "$d/out" '.outcome == "write_protected" and .error_code == 150 and .dry_run' \
  "--dry-run of a read-only image"
cmp -s "$d/ro.img" "$d/ro.before" || e2e_fail "the read-only image changed"
"$zelbor" --status "$d/ro.img" >"$d/out" || e2e_fail "--status of a read-only image: $(cat "$d/out")"

# A lock that another program holds: a reason of its own, nothing written.
e2e_new_floppy "$d/lk.img" 720
cp "$d/lk.img" "$d/lk.before"
# One process that holds the lock, so that ending it gives the lock back.
python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "rb")
fcntl.flock(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(60)' "$d/lk.img" "$d/locked" &
holder=$!
for _ in $(seq 200); do [ -e "$d/locked" ] && break; sleep 0.05; done
[ -e "$d/locked" ] || e2e_fail "the lock could not be taken"
"$zelbor" --protect --json "$d/lk.img" >"$d/out" 2>&1
rc=$?
kill "$holder"
wait "$holder" 2>/dev/null
[ "$rc" = 1 ] || e2e_fail "--protect of a locked image: exit code $rc"
json "$d/out" '.outcome == "unreadable" and .reason == "locked_by_another_program" and .error_code == 152
  and (.message | startswith("in use by another program, which holds a lock on it (try again once it lets go)"))' \
  "--protect of a locked image"
cmp -s "$d/lk.img" "$d/lk.before" || e2e_fail "the locked image changed"
"$zelbor" --protect "$d/lk.img" >"$d/out" 2>&1 || e2e_fail "once the lock is gone: $(cat "$d/out")"

# One FAT, its size field one sector too large: refused, unchanged.
mkfs.fat -C -f 1 "$d/one-fat.img" 1440 >/dev/null || e2e_fail "mkfs.fat failed"
head -c 60000 /dev/urandom >"$d/first.bin"
head -c 1300000 /dev/urandom >"$d/last.bin"
mcopy -i "$d/one-fat.img" "$d/first.bin" ::FIRST.BIN && mcopy -i "$d/one-fat.img" "$d/last.bin" ::LAST.BIN ||
  e2e_fail "mcopy failed"
printf "\\$(printf %03o $(( $(od -An -tu1 -j22 -N1 "$d/one-fat.img") + 1 )))" |
  dd of="$d/one-fat.img" bs=1 seek=22 conv=notrunc 2>/dev/null
cp "$d/one-fat.img" "$d/one-fat.before"
for operation in --status --protect --renew --remove; do
  "$zelbor" "$operation" --json "$d/one-fat.img" >"$d/out" 2>&1 && e2e_fail "$operation took the one-FAT volume"
  json "$d/out" '.outcome == "unreadable" and .reason == "damaged_boot_sector"
    and (.message | test("the FAT size \\(bytes 22 and 23\\) is 10 sectors, one more than the FAT"))' \
    "$operation of a FAT size one too large"
done
cmp -s "$d/one-fat.img" "$d/one-fat.before" || e2e_fail "the one-FAT volume changed"

# An empty image file is empty.
: >"$d/empty.img"
"$zelbor" --status --json "$d/empty.img" >"$d/out" 2>&1
json "$d/out" '.reason == "empty" and (.message | startswith("empty (0 bytes)"))' "an empty image"

# A block device the kernel holds: a mounted loop device, or one another
# program has opened exclusively.
[ "$(id -u)" = 0 ] || e2e_skip "the loop device parts need root (the others passed)"
command -v losetup >/dev/null || e2e_skip "losetup is not installed (the others passed)"
# The kernel here may lack FAT: an ext2 volume in the device is as mounted.
command -v mke2fs >/dev/null || e2e_skip "mke2fs is not installed (the others passed)"
head -c 1474560 /dev/zero >"$d/mounted.img"
mke2fs -q -F "$d/mounted.img" >/dev/null 2>&1 || e2e_fail "mke2fs failed"
e2e_attach_loop "$d/mounted.img" "(the others passed)"
# Held exclusively by another program, with no mount to name.
python3 -c 'import os, sys, time
os.open(sys.argv[1], os.O_RDONLY | os.O_EXCL)
open(sys.argv[2], "w").close()
time.sleep(60)' "$E2E_LOOP" "$d/held" &
holder=$!
for _ in $(seq 200); do [ -e "$d/held" ] && break; sleep 0.05; done
[ -e "$d/held" ] || e2e_fail "the device could not be held exclusively"
"$zelbor" --protect "$E2E_LOOP" >"$d/out" 2>&1
rc=$?
kill "$holder"
wait "$holder" 2>/dev/null
[ "$rc" = 1 ] || e2e_fail "--protect of a device held exclusively: exit code $rc"
[ "$(cat "$d/out")" = "$E2E_LOOP: in use by the kernel (mounted, or part of a device-mapper or RAID set) or held exclusively by another program: drive not ready (DOS error 152)" ] ||
  e2e_fail "--protect of a device held exclusively says: $(cat "$d/out")"
# Mounted, at a path that mountinfo escapes.
mnt="$d/mount point"
mkdir "$mnt"
if mount "$E2E_LOOP" "$mnt" 2>"$d/err"; then
  "$zelbor" --protect "$E2E_LOOP" >"$d/out" 2>&1
  rc=$?
  "$zelbor" --protect --json "$E2E_LOOP" >"$d/json" 2>&1
  umount "$mnt"
  [ "$rc" = 1 ] || e2e_fail "--protect of a mounted device: exit code $rc"
  [ "$(cat "$d/out")" = "$E2E_LOOP: in use by the kernel, mounted at $mnt: drive not ready (DOS error 152); umount '$mnt' frees it" ] ||
    e2e_fail "--protect of a mounted device says: $(cat "$d/out")"
  json "$d/json" '.reason == "in_use_by_kernel" and .error_code == 152' "--protect --json of a mounted device"
else
  echo "NOTE: $E2E_NAME: the loop device could not be mounted ($(cat "$d/err")): a mounted device is not tried"
fi
e2e_detach_loop
e2e_pass
