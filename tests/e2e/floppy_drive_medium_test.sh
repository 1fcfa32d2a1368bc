#!/usr/bin/env bash
# A USB floppy drive found in sysfs, with a loop device over a 720 KB image
# standing in for its medium: --drives shows the medium, --protect a: and
# --status A: work on it, and zelbor with no image has it in drive A:. A
# drive without a medium (strace fails the device's opens with ENOMEDIUM)
# is "no medium in the drive" on the command line and the full screen's
# drive without a disk. A user who may not read or write a device is told
# the group that may and the command that adds him to it.
# Needs root for the loop device.
source "$(dirname "$0")/lib.sh"
e2e_init floppy-drive-medium "$1"
export MTOOLS_SKIP_CHECK=1
[ "$(id -u)" = 0 ] || e2e_skip "loop devices need root"
command -v losetup >/dev/null || e2e_skip "losetup is not installed"
command -v runuser >/dev/null || e2e_skip "runuser is not installed"
command -v jq >/dev/null || e2e_fail "jq is not installed"
e2e_script_runs_strace
zelbor="$(realpath "$E2E_PROGRAM")"
d="$E2E_DIR"

e2e_new_floppy "$d/medium.img" 720
head -c 3000 /dev/urandom >"$d/data.bin"
mcopy -i "$d/medium.img" "$d/data.bin" ::DATA.BIN || e2e_fail "mcopy failed"
e2e_attach_loop "$d/medium.img"
node="${E2E_LOOP#/dev/}"
tree="$d/machine"
e2e_sysfs_usb "$tree" 1-2 04 "$node" 1440 TEAC "TEAC FD-05PUB"
export ZELBOR_SYSFS="$tree"

"$zelbor" --drives >"$d/out" 2>&1 || e2e_fail "--drives failed: $(cat "$d/out")"
[ "$(cat "$d/out")" = "A: $E2E_LOOP: USB floppy drive TEAC FD-05PUB (0644:0000); medium in, 737,280 bytes" ] ||
  e2e_fail "--drives says: $(cat "$d/out")"

"$zelbor" --protect a: >"$d/out" 2>&1 || e2e_fail "--protect a: failed: $(cat "$d/out")"
[ "$(cat "$d/out")" = "$E2E_LOOP: protected now, 1420 units (727,040 bytes) of fill" ] ||
  e2e_fail "--protect a: says: $(cat "$d/out")"
"$zelbor" --status A: >"$d/out" 2>&1 || e2e_fail "--status A: failed: $(cat "$d/out")"
[ "$(cat "$d/out")" = "$E2E_LOOP: protected, 1420 units (727,040 bytes) of fill, 0 free" ] ||
  e2e_fail "--status A: says: $(cat "$d/out")"
fsck.fat -n "$d/medium.img" >"$d/fsck" 2>&1 || e2e_fail "fsck.fat: $(cat "$d/fsck")"
mcopy -n -i "$d/medium.img" ::DATA.BIN "$d/data.after" && cmp -s "$d/data.bin" "$d/data.after" ||
  e2e_fail "DATA.BIN changed"

# No medium: every open of the device fails as the SCSI disk driver's does.
no_medium=(strace -f -qq -o "$d/trace" -P "$E2E_LOOP" -e trace=openat -e inject=openat:error=ENOMEDIUM)
"${no_medium[@]}" "$zelbor" --status a: >"$d/out" 2>"$d/err"
rc=$?
[ "$rc" = 1 ] || e2e_fail "--status a: without a medium: exit code $rc: $(cat "$d/out" "$d/err")"
[ "$(cat "$d/out")" = "$E2E_LOOP: no medium in the drive: drive not ready (DOS error 152)" ] ||
  e2e_fail "--status a: without a medium says: $(cat "$d/out")"
grep -q INJECTED "$d/trace" || e2e_fail "strace failed no open"
"${no_medium[@]}" "$zelbor" --protect --json a: >"$d/out" 2>"$d/err"
jq -e '.outcome == "unreadable" and .error_code == 152 and .reason == "no_medium"' "$d/out" >/dev/null ||
  e2e_fail "--protect --json a: without a medium: $(cat "$d/out")"

# The full screen with no image: the drive is A:, and its map shows the
# protected disk, every cell the fill file's.
e2e_start --
e2e_open_drive_menu
e2e_keys Enter
e2e_wait_for_text "◙◙◙◙◙◙◙◙◙◙"
e2e_screen | grep -qF "Keine Diskette" && e2e_fail "drive A: has no disk on the screen"
e2e_keys C-c
e2e_wait_exit
[ "$(e2e_exit_code)" = 255 ] || e2e_fail "Ctrl+C ended the full screen with $(e2e_exit_code)"

# A new tmux server for the next full screen, once the old one is gone.
new_server() {
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
  for i in $(seq 50); do tmux -L "$E2E_SOCKET" has-session 2>/dev/null || break; sleep 0.1; done
}

# The same without a medium: the full screen's drive without a disk.
new_server
e2e_traced_program -f -qq -o "$d/trace" -P "$E2E_LOOP" -e trace=openat -e inject=openat:error=ENOMEDIUM
e2e_start --
e2e_end_at_drive_not_ready "the full screen without a medium"

# Another user, not in the device's group: the node (the loop device, in a
# folder of the test) may be used by the group disk only.
chmod 755 "$d"
cp "$zelbor" "$d/zelbor-copy" && chmod 755 "$d/zelbor-copy" || e2e_fail "cannot copy the program"
major_minor="$(stat -c '%t %T' "$E2E_LOOP")"
mknod "$d/floppy" b $((0x${major_minor% *})) $((0x${major_minor#* })) || e2e_skip "mknod failed"
chgrp disk "$d/floppy" || e2e_fail "chgrp failed"
hint="the group disk may: sudo usermod -aG disk nobody adds you to it (from your next login on)"
chmod 0660 "$d/floppy"
e2e_run_as nobody "$d/zelbor-copy" --status "$d/floppy" >"$d/out" 2>"$d/err"
[ "$(cat "$d/out")" = "$d/floppy: cannot open: Permission denied; you may not read $d/floppy; $hint" ] ||
  e2e_fail "--status as nobody says: $(cat "$d/out" "$d/err")"
e2e_run_as nobody "$d/zelbor-copy" "$d/floppy" </dev/null >"$d/out" 2>"$d/err"
rc=$?
[ "$rc" = 2 ] || e2e_fail "the full screen as nobody: exit code $rc"
[ "$(cat "$d/err")" = "zelbor: $d/floppy: Permission denied; you may not read $d/floppy; $hint" ] ||
  e2e_fail "the full screen as nobody says: $(cat "$d/err")"
chmod 0664 "$d/floppy"
cp "$d/medium.img" "$d/before.img"
e2e_run_as nobody "$d/zelbor-copy" --remove "$d/floppy" >"$d/out" 2>"$d/err"
[ "$(cat "$d/out")" = "$d/floppy: write-protected (DOS error 150); the protection stays as it was; you may not write to $d/floppy; $hint" ] ||
  e2e_fail "--remove as nobody says: $(cat "$d/out" "$d/err")"
cmp -s "$d/medium.img" "$d/before.img" || e2e_fail "--remove as nobody changed the medium"
# The full screen cannot say it on its 80 x 25 screen: a line on stderr
# when it ends.
new_server
E2E_PROGRAM="$d/zelbor-copy"
# Under ThreadSanitizer the other user writes its reports where it may, as
# e2e_run_as has it write them.
if [ -n "${ZELBOR_TSAN_REPORTS:-}" ] && [ -n "$E2E_TSAN_OTHER" ]; then
  e2e_wrap_program "exec env TSAN_OPTIONS='${TSAN_OPTIONS:+$TSAN_OPTIONS:}log_path=$E2E_TSAN_OTHER/report' runuser -u nobody --"
else
  e2e_wrap_program "exec runuser -u nobody --"
fi
e2e_start 240 25 -- "$d/floppy"
e2e_open_drive_menu
e2e_keys C-c
e2e_wait_exit
e2e_wait_for_text "zelbor: you may not write to $d/floppy; $hint"
rm -f "$d/floppy"
e2e_pass
