#!/usr/bin/env bash
# The command line's operations on a folder of floppy images, as scripts
# use them: without a terminal (stdin from /dev/null, output into files, in
# a pipe, under find -exec), and on a terminal, where a fill that takes
# more than a moment shows its progress on stderr and clears it again.
source "$(dirname "$0")/lib.sh"
e2e_init batch-folder "$1"
export MTOOLS_SKIP_CHECK=1
command -v jq >/dev/null || e2e_fail "jq is not installed"
command -v strace >/dev/null || e2e_fail "strace is not installed"
zelbor="$E2E_PROGRAM"
dir="$E2E_DIR/floppies"
mkdir "$dir"
for size in 360 720 1440; do
  e2e_new_floppy "$dir/empty-$size.img" "$size"
done
e2e_new_floppy "$dir/files.img" 720
head -c 20000 /dev/urandom >"$E2E_DIR/data.bin"
mcopy -i "$dir/files.img" "$E2E_DIR/data.bin" ::DATA.BIN || e2e_fail "mcopy failed"
head -c 50000 /dev/zero >"$dir/broken.img"
out="$E2E_DIR/out"
err="$E2E_DIR/err"

# --status without a terminal: one line per image, nothing on stderr but
# the summary, 1 because of the broken image.
"$zelbor" --status "$dir"/*.img </dev/null >"$out" 2>"$err"
rc=$?
[ "$rc" = 1 ] || e2e_fail "--status: exit code $rc, expected 1"
[ "$(wc -l <"$out")" = 5 ] || e2e_fail "--status: not one line per image: $(cat "$out")"
grep -qxF "$dir/empty-1440.img: not protected, 2847 units (1,457,664 bytes) free" "$out" ||
  e2e_fail "--status of the empty 1.44 MB image: $(cat "$out")"
grep -qxF "$dir/broken.img: no FAT boot sector: its first sector is all zero bytes (a disk never formatted, or wiped): unknown medium (DOS error 157)" "$out" ||
  e2e_fail "--status of the broken image: $(cat "$out")"
[ "$(cat "$err")" = "zelbor: 5 images: 4 ended as asked (4 not_protected), 1 failed (1 unreadable)" ] ||
  e2e_fail "stderr without a terminal: $(cat "$err")"

# --protect on a shell glob: every good image protected, the others' data kept.
"$zelbor" --protect "$dir"/empty-*.img "$dir/files.img" </dev/null >"$out" 2>"$err"
rc=$?
[ "$rc" = 0 ] || e2e_fail "--protect: exit code $rc: $(cat "$out" "$err")"
[ "$(grep -c ': protected now, ' "$out")" = 4 ] || e2e_fail "--protect: $(cat "$out")"
[ "$(cat "$err")" = "zelbor: 4 images: 4 ended as asked (4 protected), 0 failed" ] ||
  e2e_fail "--protect wrote on stderr: $(cat "$err")"
for image in "$dir"/empty-*.img "$dir/files.img"; do
  fsck.fat -n "$image" >/dev/null || e2e_fail "fsck.fat finds $image damaged"
  mdir -i "$image" :: | grep -q ' 0 bytes free' || e2e_fail "$image has free space left"
done
mcopy -n -i "$dir/files.img" ::DATA.BIN "$E2E_DIR/data.after" || e2e_fail "DATA.BIN is gone"
cmp -s "$E2E_DIR/data.bin" "$E2E_DIR/data.after" || e2e_fail "DATA.BIN changed"

# --json in a pipe: one valid object per image, every field there.
"$zelbor" --status --json "$dir"/*.img </dev/null | cat >"$out"
[ "$(wc -l <"$out")" = 5 ] || e2e_fail "--json: $(cat "$out")"
jq -e -s 'length == 5 and all(.[]; has("path") and has("operation") and has("outcome")
  and has("ok") and has("total_units") and has("used_units") and has("fill_units")
  and has("free_units") and has("error_code") and has("error_text") and has("reason")
  and has("loop_device")
  and has("message"))' \
  "$out" >/dev/null || e2e_fail "--json objects incomplete: $(cat "$out")"
[ "$(jq -r 'select(.path | endswith("empty-1440.img")) | "\(.outcome) \(.fill_units) \(.free_units)"' "$out")" = "protected 2847 0" ] ||
  e2e_fail "--json of the protected 1.44 MB image: $(cat "$out")"
[ "$(jq -r 'select(.path | endswith("broken.img")) | "\(.outcome) \(.ok) \(.error_code) \(.reason) \(.total_units)"' "$out")" = "unreadable false 157 no_fat_boot_sector null" ] ||
  e2e_fail "--json of the broken image: $(cat "$out")"

# find -exec ... {} +
find "$dir" -name 'empty-*.img' -exec "$zelbor" --status {} + >"$out" 2>"$err" </dev/null
rc=$?
[ "$rc" = 0 ] || e2e_fail "find -exec: exit code $rc"
[ "$(grep -c ': protected, ' "$out")" = 3 ] || e2e_fail "find -exec: $(cat "$out")"

# --quiet: only the exit code.
"$zelbor" --quiet --remove "$dir"/*.img </dev/null >"$out" 2>"$err"
rc=$?
[ "$rc" = 1 ] || e2e_fail "--quiet --remove: exit code $rc, expected 1 (the broken image)"
[ -s "$out" ] && e2e_fail "--quiet wrote: $(cat "$out")"
[ -s "$err" ] && e2e_fail "--quiet wrote on stderr: $(cat "$err")"
"$zelbor" --status "$dir"/empty-*.img "$dir/files.img" </dev/null >"$out"
[ "$(grep -c ': not protected, ' "$out")" = 4 ] || e2e_fail "after --remove: $(cat "$out")"

# On a terminal, with every host write slowed down: the progress line
# shows the image and the bytes written, and is gone at the end.
e2e_slow_program 0.04
e2e_start 200 25 -- --protect "$dir/empty-720.img" "$dir/empty-1440.img"
e2e_wait_for_text "image 1 of 2: $dir/empty-720.img, " 20
e2e_wait_for_text "image 2 of 2: $dir/empty-1440.img, " 30
e2e_screen | grep -qE "image 2 of 2: .*, [0-9,]+ of 1,457,664 bytes written, [0-9.]+ [KM]B/s" ||
  e2e_fail "no bytes and rate in the progress line"
e2e_wait_exit 60
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "on a terminal: exit code $(e2e_exit_code)"
e2e_screen_lines | grep -qxF "$dir/empty-720.img: protected now, 1426 units (730,112 bytes) of fill" ||
  e2e_fail "on a terminal: no report of the 720 KB image"
e2e_screen_lines | grep -qxF "$dir/empty-1440.img: protected now, 2847 units (1,457,664 bytes) of fill" ||
  e2e_fail "on a terminal: no report of the 1.44 MB image"
e2e_screen | grep -qF "bytes written" && e2e_fail "the progress line was not cleared"
e2e_pass
