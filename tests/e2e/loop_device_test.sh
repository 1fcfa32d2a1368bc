#!/usr/bin/env bash
# An image file that a loop device holds (losetup, mount -o loop, a desktop
# that mounts images) is not written, by whatever name it is given: the
# command line's --protect, --remove and --renew name the device and what
# frees the image and leave it byte for byte; --status reads it and says
# that it is attached; the full screen finds the drive not ready. With one
# of the kernel's lists out of reach (strace fails its opens) the others
# still find the device. Once it is detached, the image is protected.
# Needs root for the loop device.
source "$(dirname "$0")/lib.sh"
e2e_init loop-device "$1"
export MTOOLS_SKIP_CHECK=1
# LeakSanitizer cannot work under a tracer.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
[ "$(id -u)" = 0 ] || e2e_skip "loop devices need root"
command -v losetup >/dev/null || e2e_skip "losetup is not installed"
command -v strace >/dev/null || e2e_fail "strace is not installed"
command -v jq >/dev/null || e2e_fail "jq is not installed"
zelbor="$E2E_PROGRAM"
d="$E2E_DIR"


e2e_new_floppy "$d/lp.img" 720
head -c 3000 /dev/urandom >"$d/data.bin"
mcopy -i "$d/lp.img" "$d/data.bin" ::DATA.BIN || e2e_fail "mcopy failed"
cp "$d/lp.img" "$d/before.img"
ln -s lp.img "$d/link.img"
ln "$d/lp.img" "$d/hard.img"
names=("$d/lp.img" "$d/link.img" "$d/hard.img")

e2e_attach_loop "$d/lp.img"
advice="where $E2E_LOOP is mounted, unmount it; then losetup -d $E2E_LOOP frees the image"
refused="attached to the loop device $E2E_LOOP, through which the kernel may write to it at any time: drive not ready (DOS error 152); $advice"

unchanged() {  # WHAT
  cmp -s "$d/lp.img" "$d/before.img" || e2e_fail "$1 changed the image"
}

# expect_refused WHAT ARGS...: one line per name, exit code 1, nothing on
# stderr but the summary of the run, the image as it was.
expect_refused() {
  local what="$1" rc
  shift
  "$@" >"$d/out" 2>"$d/err"
  rc=$?
  [ "$rc" = 1 ] || e2e_fail "$what: exit code $rc: $(cat "$d/out" "$d/err")"
  [ "$(cat "$d/out")" = "$(printf "%s: $refused\n" "${names[@]}")" ] ||
    e2e_fail "$what says: $(cat "$d/out")"
  # strace says where a path leads through a link (/sys/block/loopN does).
  grep -v -e '^strace: Requested path' \
    -e "^zelbor: ${#names[@]} images: 0 ended as asked, ${#names[@]} failed (${#names[@]} unreadable)\$" \
    "$d/err" >"$d/err.own"
  [ -s "$d/err.own" ] && e2e_fail "$what wrote on stderr: $(cat "$d/err")"
  unchanged "$what"
}

for operation in protect remove renew; do
  expect_refused "--$operation" "$zelbor" "--$operation" "${names[@]}"
done
"$zelbor" --renew --json "$d/hard.img" >"$d/out"
jq -e --arg loop "$E2E_LOOP" '.outcome == "unreadable" and .ok == false and .error_code == 152
  and .reason == "attached_to_loop_device" and .loop_device == $loop' "$d/out" >/dev/null ||
  e2e_fail "--renew --json: $(cat "$d/out")"

# A status only reads: it succeeds and says that the device holds the image.
"$zelbor" --status "$d/link.img" >"$d/out" 2>&1 || e2e_fail "--status failed: $(cat "$d/out")"
[ "$(cat "$d/out")" = "$d/link.img: not protected, 1420 units (727,040 bytes) free; attached to the loop device $E2E_LOOP, so --protect, --remove and --renew leave it alone: $advice" ] ||
  e2e_fail "--status says: $(cat "$d/out")"
"$zelbor" --status --json "$d/hard.img" >"$d/out" || e2e_fail "--status --json failed: $(cat "$d/out")"
jq -e --arg loop "$E2E_LOOP" '.outcome == "not_protected" and .ok and .loop_device == $loop' "$d/out" \
  >/dev/null || e2e_fail "--status --json: $(cat "$d/out")"
unchanged "--status"

# The full screen: drive A: is not ready, as for an image that another
# program has locked.
e2e_start -- "$d/link.img"
e2e_end_at_drive_not_ready "the full screen with the attached image"
unchanged "the full screen"

# traced PATHS ARGS...: zelbor ARGS with every open of the paths failed
# (with EACCES, or with the error in $fault).
traced() {
  local paths=() path
  for path in $1; do paths+=(-P "$path"); done
  shift
  strace -f -qq -o "$d/trace" "${paths[@]}" -e trace=openat -e inject=openat:error="${fault:-EACCES}" \
    "$zelbor" "$@"
}
backing="/sys/block/${E2E_LOOP#/dev/}/loop/backing_file"
# Without /proc/partitions every loop device in /sys/block is looked at;
# without the backing file's name the device itself is asked.
for paths in "/proc/partitions" "$backing" "/proc/partitions $backing"; do
  expect_refused "--protect without $paths" traced "$paths" --protect "${names[@]}"
  grep -q INJECTED "$d/trace" || e2e_fail "without $paths: strace failed no open"
done

# Where they are there but cannot be read (no right to, no descriptor
# left), nothing tells that no loop device holds the image: it is refused
# with the reason.
for paths in "/proc/partitions /sys/block" "$backing $E2E_LOOP"; do
  traced "$paths" --protect "$d/hard.img" >"$d/out" 2>&1 && e2e_fail "--protect without $paths wrote"
  grep -q "^$d/hard.img: cannot tell whether a loop device holds the image (.*: Permission denied), so it is not written: drive not ready (DOS error 152)\$" "$d/out" ||
    e2e_fail "--protect when $paths cannot be read says: $(cat "$d/out")"
  unchanged "--protect when $paths cannot be read"
done
# Four descriptors: standard input, output and error, and the image's. The
# descriptors the test inherited are closed first, or the loader would
# find none for the program's libraries.
python3 -c 'import os, resource, sys
os.closerange(3, 65536)
resource.setrlimit(resource.RLIMIT_NOFILE, (4, 4))
os.execv(sys.argv[1], sys.argv[1:])' "$zelbor" --protect --json "$d/hard.img" >"$d/out" 2>&1 &&
  e2e_fail "--protect out of descriptors wrote"
jq -e '.reason == "loop_devices_unknown" and (.message | test("Too many open files"))' "$d/out" >/dev/null ||
  e2e_fail "--protect out of descriptors: $(cat "$d/out")"
unchanged "--protect out of descriptors"
# Where the lists are absent (a sandbox without /proc and /sys), no loop
# device is known and the image is written as before: refusing every image
# on such a machine would make the program useless there. The device here
# holds no mounted volume.
for paths in "/proc/partitions /sys/block" "$backing $E2E_LOOP"; do
  fault=ENOENT traced "$paths" --protect "$d/hard.img" >"$d/out" 2>&1 ||
    e2e_fail "--protect without $paths: $(cat "$d/out")"
  grep -q INJECTED "$d/trace" || e2e_fail "without $paths: strace failed no open"
  cp "$d/before.img" "$d/lp.img"
done

# A name bound over the backing file's: sysfs names a file that is not the
# backing file, and only the device's own answer finds the image.
head -c "$(stat -c %s "$d/lp.img")" /dev/zero >"$d/decoy.img"
if mount --bind "$d/decoy.img" "$d/lp.img" 2>"$d/err"; then
  "$zelbor" --protect "$d/hard.img" >"$d/out" 2>&1
  rc=$?
  umount "$d/lp.img"
  [ "$rc" = 1 ] && [ "$(cat "$d/out")" = "$d/hard.img: $refused" ] ||
    e2e_fail "--protect with a name bound over the backing file's: $(cat "$d/out")"
  unchanged "--protect with a name bound over the backing file's"
else
  echo "NOTE: $E2E_NAME: mount --bind failed ($(cat "$d/err")): a name bound over the backing file's is not tried"
fi

# Detached: protected, by every name, with DATA.BIN as it was.
e2e_detach_loop
"$zelbor" --protect "${names[@]}" >"$d/out" 2>&1 || e2e_fail "--protect after losetup -d: $(cat "$d/out")"
[ "$(sed -n 1p "$d/out")" = "$d/lp.img: protected now, 1420 units (727,040 bytes) of fill" ] ||
  e2e_fail "--protect after losetup -d says: $(cat "$d/out")"
fsck.fat -n "$d/lp.img" >"$d/fsck" 2>&1 || e2e_fail "fsck.fat: $(cat "$d/fsck")"
mcopy -n -i "$d/lp.img" ::DATA.BIN "$d/data.after" && cmp -s "$d/data.bin" "$d/data.after" ||
  e2e_fail "DATA.BIN changed"
e2e_pass
