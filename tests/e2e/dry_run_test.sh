#!/usr/bin/env bash
# --dry-run with --protect, --remove and --renew over a folder of every
# kind of image (empty, with files, protected, protected with room since,
# the leftovers of a killed fill, a fill file without its attributes, a
# damaged FAT and boot sector, a read-only image, one a loop device holds):
# every image keeps every byte, and the exit code and each image's outcome
# are those of the operation run afterwards for real. Run as an ordinary
# user (nobody, when started as root), for whom the read-only image really
# is one; the loop device needs root and is left out without it.
source "$(dirname "$0")/lib.sh"
e2e_init dry-run "$1"
export MTOOLS_SKIP_CHECK=1
e2e_script_runs_strace
command -v jq >/dev/null || e2e_fail "jq is not installed"
zelbor="$(realpath "$E2E_PROGRAM")"
d="$E2E_DIR"
chmod 755 "$d"
if [ "$(id -u)" = 0 ]; then
  # A copy of the program that the other user can reach (a checkout in
  # /root is closed to other users).
  cp "$zelbor" "$d/zelbor-copy" && chmod 755 "$d/zelbor-copy" || e2e_fail "cannot copy the program"
  zelbor="$d/zelbor-copy"
fi

as_user() {  # COMMAND...: as the ordinary user the test runs as
  if [ "$(id -u)" = 0 ]; then e2e_run_as nobody "$@"; else "$@"; fi
}
[ "$(id -u)" = 0 ] && ! command -v runuser >/dev/null && e2e_skip "runuser is not installed"

originals="$d/originals"
mkdir "$originals"
e2e_new_floppy "$originals/empty.img" 1440
e2e_new_floppy "$originals/files.img" 720
head -c 40000 /dev/urandom >"$d/data.bin"
mcopy -i "$originals/files.img" "$d/data.bin" ::DATA.BIN || e2e_fail "mcopy failed"
cp "$originals/files.img" "$originals/protected.img"
"$zelbor" --quiet --protect "$originals/protected.img" || e2e_fail "protecting failed"
cp "$originals/protected.img" "$originals/room.img"
mdel -i "$originals/room.img" ::DATA.BIN || e2e_fail "mdel failed"
# A fill killed at its fifth host write, and a fill file without its
# attributes as an interruption leaves it.
cp "$originals/files.img" "$originals/killed.img"
(strace -f -o /dev/null -e inject=pwrite64:signal=SIGKILL:when=5 \
  "$zelbor" --quiet --protect "$originals/killed.img"; :) 2>/dev/null
cp "$originals/files.img" "$originals/leftover.img"
head -c 30000 /dev/zero | tr '\0' '\366' >"$d/fill.bin"
mcopy -i "$originals/leftover.img" "$d/fill.bin" $'::\u00a0ZELBOR!.$$$' || e2e_fail "mcopy of the fill failed"
# FAT copies that differ in a file's cluster: the second copy of the 720 KB
# disk starts at sector 4.
cp "$originals/files.img" "$originals/damaged-fat.img"
printf '\377\377' | dd of="$originals/damaged-fat.img" bs=1 seek=$((4 * 512 + 3)) conv=notrunc status=none
cp "$originals/empty.img" "$originals/damaged-boot.img"
printf '\0\0' | dd of="$originals/damaged-boot.img" bs=1 seek=11 conv=notrunc status=none
cp "$originals/protected.img" "$originals/read-only.img"
cp "$originals/protected.img" "$originals/loop-held.img"

status_of() {  # IMAGE: its outcome under --status
  "$zelbor" --status --json "$1" | jq -r .outcome
}
[ "$(status_of "$originals/killed.img")" = interrupted_fill_file ] ||
  e2e_fail "the killed fill left: $("$zelbor" --status "$originals/killed.img")"
[ "$(status_of "$originals/leftover.img")" = interrupted_fill_file ] ||
  e2e_fail "the fill file without attributes: $("$zelbor" --status "$originals/leftover.img")"
[ "$(status_of "$originals/room.img")" = free_space_left ] || e2e_fail "room.img is not protected with room"

# A copy of the folder for each operation, owned by the ordinary user but
# for the read-only image.
fresh_copy() {  # DIR
  rm -rf "$1"
  cp -a "$originals" "$1"
  rm -f "$1/loop-held.img"
  [ -n "$E2E_LOOP" ] && ln "$originals/loop-held.img" "$1/loop-held.img"
  [ "$(id -u)" = 0 ] && chown -R nobody "$1" && chown root "$1/read-only.img"
  chmod 444 "$1/read-only.img"
  chmod 755 "$1"
}

if [ "$(id -u)" = 0 ] && command -v losetup >/dev/null; then
  E2E_LOOP="$(losetup --find --show "$originals/loop-held.img" 2>/dev/null)" || E2E_LOOP=""
fi
[ -n "$E2E_LOOP" ] || echo "no loop device here (needs root and losetup): the loop-held image is left out"

for operation in protect remove renew; do
  work="$d/$operation"
  fresh_copy "$work"
  (cd "$work" && sha256sum -- *.img) >"$d/sums.before"
  as_user "$zelbor" "--$operation" --dry-run --json "$work"/*.img </dev/null >"$d/dry.json" 2>"$d/dry.err"
  dry_rc=$?
  (cd "$work" && sha256sum -- *.img) >"$d/sums.after"
  cmp -s "$d/sums.before" "$d/sums.after" ||
    e2e_fail "--$operation --dry-run changed: $(diff "$d/sums.before" "$d/sums.after")"
  jq -e -s 'all(.[]; .dry_run == true)' "$d/dry.json" >/dev/null ||
    e2e_fail "--$operation --dry-run: not every object is a dry run's: $(cat "$d/dry.json")"
  grep -q '^zelbor: dry run, [0-9]* images: ' "$d/dry.err" ||
    e2e_fail "--$operation --dry-run: no summary: $(cat "$d/dry.err")"

  as_user "$zelbor" "--$operation" --json "$work"/*.img </dev/null >"$d/real.json" 2>/dev/null
  real_rc=$?
  [ "$dry_rc" = "$real_rc" ] ||
    e2e_fail "--$operation: the dry run exits $dry_rc, the operation $real_rc"
  outcomes='.[] | "\(.path) \(.outcome) \(.ok) \(.fill_units) \(.free_units)"'
  jq -r -s "$outcomes" "$d/dry.json" >"$d/dry.outcomes"
  jq -r -s "$outcomes" "$d/real.json" >"$d/real.outcomes"
  cmp -s "$d/dry.outcomes" "$d/real.outcomes" ||
    e2e_fail "--$operation: the dry run foretold otherwise: $(diff "$d/dry.outcomes" "$d/real.outcomes")"
  grep -q "read-only.img write_protected false" "$d/real.outcomes" || [ "$operation" = protect ] ||
    e2e_fail "--$operation: the read-only image was no write-protected one: $(cat "$d/real.outcomes")"
  if [ -n "$E2E_LOOP" ]; then
    grep -q "loop-held.img unreadable false" "$d/real.outcomes" ||
      e2e_fail "--$operation: the loop-held image: $(cat "$d/real.outcomes")"
  fi
done

# The words of a line: what it would write or free.
work="$d/words"
fresh_copy "$work"
as_user "$zelbor" --protect --dry-run "$work/empty.img" >"$d/out" 2>"$d/err"
[ "$(cat "$d/out")" = "$work/empty.img: would write 2847 units (1,457,664 bytes) of fill; nothing was written" ] ||
  e2e_fail "the line of a dry run: $(cat "$d/out")"
[ -s "$d/err" ] && e2e_fail "one image, yet stderr says: $(cat "$d/err")"
as_user "$zelbor" --remove --dry-run "$work/protected.img" >"$d/out"
grep -qE "^$work/protected.img: would free [0-9]+ units \([0-9,]+ bytes\) by taking the protection away; nothing was written$" "$d/out" ||
  e2e_fail "the line of a dry removal: $(cat "$d/out")"
e2e_pass
