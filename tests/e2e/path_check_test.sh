#!/usr/bin/env bash
# A path for the full-screen program that does not exist, is a directory
# or cannot be read is named at once, before the screen is taken: one
# line on stderr and exit code 2. An empty path is still an empty drive,
# and a file without a FAT volume is still a disk the program reports on.
source "$(dirname "$0")/lib.sh"
e2e_init path-check "$1"
zelbor="$(realpath "$E2E_PROGRAM")"
d="$E2E_DIR"
chmod 755 "$d"

expect_refusal() {  # TEXT ARGS...: the line on stderr
  local text="$1" rc
  shift
  "$zelbor" "$@" </dev/null >"$d/out" 2>"$d/err"
  rc=$?
  [ "$rc" = 2 ] || e2e_fail "$*: exit code $rc, expected 2"
  [ "$(cat "$d/err")" = "$text" ] || e2e_fail "$*: stderr says: $(cat "$d/err")"
  [ -s "$d/out" ] && e2e_fail "$*: wrote on stdout"
  return 0
}

(cd "$d" && "$zelbor" dsik.img </dev/null >"$d/out" 2>"$d/err")
[ "$?" = 2 ] || e2e_fail "typo: exit code not 2"
[ "$(cat "$d/err")" = "zelbor: dsik.img: No such file or directory" ] || e2e_fail "typo: $(cat "$d/err")"
expect_refusal "zelbor: $d/b.img: No such file or directory" "" "$d/b.img"
mkdir "$d/folder"
expect_refusal "zelbor: $d/folder: Is a directory" "$d/folder"
head -c 4096 /dev/zero >"$d/secret.img"
# File modes do not stop root, so as root another user reads; an ordinary
# user (who may not use runuser) is stopped by a mode that shuts out the
# owner too.
if [ "$(id -u)" = 0 ]; then
  chmod 600 "$d/secret.img"
  # A copy of the program where nobody can reach it (a checkout in /root
  # is closed to other users).
  cp "$zelbor" "$d/zelbor-copy" && chmod 755 "$d/zelbor-copy" || e2e_fail "cannot copy the program"
  e2e_run_as nobody "$d/zelbor-copy" "$d/secret.img" </dev/null >"$d/out" 2>"$d/err"
  rc=$?
else
  chmod 000 "$d/secret.img"
  "$zelbor" "$d/secret.img" </dev/null >"$d/out" 2>"$d/err"
  rc=$?
  chmod 600 "$d/secret.img"
fi
[ "$rc" = 2 ] || e2e_fail "unreadable: exit code $rc, expected 2"
[ "$(cat "$d/err")" = "zelbor: $d/secret.img: Permission denied" ] || e2e_fail "unreadable: $(cat "$d/err")"

# What stays as it was: an empty path, and a file that holds no FAT volume.
e2e_start -- "" "$d/secret.img"
e2e_end_at_drive_not_ready "the full screen with an empty path"
e2e_pass
