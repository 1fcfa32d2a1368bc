#!/usr/bin/env bash
# --jobs where the host gives no thread (a user's limit on processes,
# ulimit -u): the run does the images itself, one after the other, and
# ends as asked, the lines in order. The limit binds only an ordinary user,
# so the program runs as nobody; it needs root for that.
source "$(dirname "$0")/lib.sh"
e2e_init jobs-thread-limit "$1"
export MTOOLS_SKIP_CHECK=1
[ "$(id -u)" = 0 ] || e2e_skip "needs root, to run the program as another user under a process limit"
command -v runuser >/dev/null || e2e_skip "runuser is not installed"
# ThreadSanitizer's runtime starts a thread of its own, which the limit refuses.
[ -n "${TSAN_OPTIONS:-}" ] && e2e_skip "the ThreadSanitizer runtime needs a thread of its own"
# LeakSanitizer's check at the end needs a thread too; the sanitizer
# build's other checks still run.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
d="$E2E_DIR/images"
mkdir -p "$d"
for i in 1 2 3; do e2e_new_floppy "$d/$i.img" 360; done
# A copy of the program where nobody can reach it (a checkout in /root is
# closed to other users).
cp "$E2E_PROGRAM" "$E2E_DIR/zelbor-copy" || e2e_fail "cannot copy the program"
chmod 755 "$E2E_DIR" "$E2E_DIR/zelbor-copy"
chown -R nobody "$d"
runuser -u nobody -- bash -c 'ulimit -u 1 && exec "$0" --protect --jobs 3 "$@"' "$E2E_DIR/zelbor-copy" \
  "$d/1.img" "$d/2.img" "$d/3.img" </dev/null >"$E2E_DIR/out" 2>"$E2E_DIR/err"
rc=$?
[ "$rc" = 0 ] || e2e_fail "exit code $rc: $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
expected=""
for i in 1 2 3; do expected+="$d/$i.img: protected now, 708 units (362,496 bytes) of fill"$'\n'; done
[ "$(cat "$E2E_DIR/out")"$'\n' = "$expected" ] || e2e_fail "the lines: $(cat "$E2E_DIR/out")"
grep -qxF "zelbor: 3 images: 3 ended as asked (3 protected), 0 failed" "$E2E_DIR/err" ||
  e2e_fail "stderr: $(cat "$E2E_DIR/err")"
for i in 1 2 3; do fsck.fat -n "$d/$i.img" >/dev/null || e2e_fail "fsck.fat finds $i.img damaged"; done
e2e_pass
