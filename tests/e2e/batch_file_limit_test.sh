#!/usr/bin/env bash
# A host write failure in the middle of a batch: under a file size limit
# (ulimit -f) the fill of the one image that is larger than the limit stops
# with a write fault. That image's line says so and names what was left,
# its other files are unchanged, and the next image is still done. Once the
# limit is gone, --status names the interrupted fill file and --remove takes
# it away.
source "$(dirname "$0")/lib.sh"
e2e_init batch-file-limit "$1"
export MTOOLS_SKIP_CHECK=1
zelbor="$E2E_PROGRAM"
d="$E2E_DIR"
e2e_new_floppy "$d/1.img" 360
e2e_new_floppy "$d/2.img" 1440
e2e_new_floppy "$d/3.img" 360
head -c 40000 /dev/urandom >"$d/data.bin"
mcopy -i "$d/2.img" "$d/data.bin" ::DATA.BIN || e2e_fail "mcopy failed"
free_before="$(mdir -i "$d/2.img" :: | grep 'bytes free')"

# 800 KB: the two 360 KB images fit, the 1.44 MB one does not. SIGXFSZ is
# left as it is: the program itself must not be killed by it.
sh -c 'ulimit -f 800; exec "$0" --protect "$@"' "$zelbor" "$d/1.img" "$d/2.img" "$d/3.img" \
  </dev/null >"$d/out" 2>"$d/err"
rc=$?
[ "$rc" = 1 ] || e2e_fail "exit code $rc, expected 1: $(cat "$d/out" "$d/err")"
[ "$(grep -c '' "$d/out")" = 3 ] || e2e_fail "not three lines: $(cat "$d/out")"
grep -qxF "$d/1.img: protected now, 708 units (362,496 bytes) of fill" "$d/out" || e2e_fail "first: $(cat "$d/out")"
grep -qE "^$d/2.img: write fault \(DOS error 160\) while writing: File too large; the part written so far is left \([0-9]+ units \([0-9,]+ bytes\)\): zelbor --remove $d/2.img takes it away$" "$d/out" ||
  e2e_fail "second: $(cat "$d/out")"
grep -qxF "$d/3.img: protected now, 708 units (362,496 bytes) of fill" "$d/out" || e2e_fail "third: $(cat "$d/out")"
[ "$(cat "$d/err")" = "zelbor: 3 images: 2 ended as asked (2 protected), 1 failed (1 error_stop)" ] ||
  e2e_fail "stderr has more than the summary: $(cat "$d/err")"
mcopy -n -i "$d/2.img" ::DATA.BIN "$d/data.after" || e2e_fail "DATA.BIN is gone"
cmp -s "$d/data.bin" "$d/data.after" || e2e_fail "DATA.BIN changed"

"$zelbor" --status "$d/2.img" >"$d/out" 2>&1
rc=$?
[ "$rc" = 0 ] || e2e_fail "--status: exit code $rc"
grep -qE "^$d/2.img: an interrupted protection file is left \([0-9]+ units \([0-9,]+ bytes\)\); zelbor --remove $d/2.img takes it away$" "$d/out" ||
  e2e_fail "--status: $(cat "$d/out")"
"$zelbor" --remove "$d/2.img" >"$d/out" 2>&1
rc=$?
[ "$rc" = 0 ] || e2e_fail "--remove: exit code $rc: $(cat "$d/out")"
grep -qF "$d/2.img: interrupted protection file removed, " "$d/out" || e2e_fail "--remove: $(cat "$d/out")"
fsck.fat -n "$d/2.img" >/dev/null || e2e_fail "fsck.fat finds the image damaged after --remove"
[ "$(mdir -i "$d/2.img" :: | grep 'bytes free')" = "$free_before" ] || e2e_fail "free space not as before"
mcopy -n -i "$d/2.img" ::DATA.BIN "$d/data.after" || e2e_fail "DATA.BIN is gone after --remove"
cmp -s "$d/data.bin" "$d/data.after" || e2e_fail "DATA.BIN changed after --remove"
"$zelbor" --protect "$d/2.img" >"$d/out" 2>&1 || e2e_fail "--protect after --remove: $(cat "$d/out")"
e2e_pass
