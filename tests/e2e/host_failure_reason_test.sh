#!/usr/bin/env bash
# A host that refuses a write during the fill (a file size limit, a full
# host disk): the error stop hands the terminal back, writes its
# "Runtime error 160 at XXXX:XXXX." and then one line on stderr that names
# the host's reason, and the program ends with exit code 160. The image
# stays clean and the other file as it was.
source "$(dirname "$0")/lib.sh"
e2e_init host-failure-reason "$1"
export MTOOLS_SKIP_CHECK=1
program="$E2E_PROGRAM"
image="$E2E_DIR/disk-1440k.img"
printf 'Hallo Diskette\r\n' >"$E2E_DIR/hallo.txt"

# run_fill NAME REASON PREFIX: protects a fresh image with the program
# started after the shell text PREFIX, stderr into a file, and checks what
# it left.
run_fill() {
  local name="$1" reason="$2" prefix="$3"
  e2e_new_floppy "$image" 1440
  mcopy -i "$image" "$E2E_DIR/hallo.txt" ::HALLO.TXT || e2e_fail "mcopy failed"
  printf '#!/usr/bin/env bash\ntrap "" XFSZ\n%s %q "$@" 2>%q\n' "$prefix" "$program" \
    "$E2E_DIR/stderr" >"$E2E_DIR/wrapper.sh"
  chmod +x "$E2E_DIR/wrapper.sh"
  E2E_PROGRAM="$E2E_DIR/wrapper.sh"
  e2e_stop_server

  e2e_start -- "$image"
  e2e_start_fill
  e2e_wait_exit 20
  [ "$(e2e_exit_code)" = 160 ] || e2e_fail "$name: exit code $(e2e_exit_code), expected 160; stderr: $(cat "$E2E_DIR/stderr")"
  e2e_check_restored
  [ "$(wc -l <"$E2E_DIR/stderr")" = 2 ] || e2e_fail "$name: not two lines on stderr: $(cat "$E2E_DIR/stderr")"
  sed -n 1p "$E2E_DIR/stderr" | grep -qE $'^Runtime error 160 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r$' ||
    e2e_fail "$name: first line: $(sed -n 1p "$E2E_DIR/stderr")"
  [ "$(sed -n 2p "$E2E_DIR/stderr")" = "zelbor: $image: $reason" ] ||
    e2e_fail "$name: second line: $(sed -n 2p "$E2E_DIR/stderr")"
  fsck.fat -n "$image" >/dev/null || e2e_fail "$name: fsck.fat found problems"
  mcopy -n -i "$image" ::HALLO.TXT "$E2E_DIR/back.txt" && cmp -s "$E2E_DIR/hallo.txt" "$E2E_DIR/back.txt" ||
    e2e_fail "$name: HALLO.TXT changed"
}

# Every write past the first 300 KB of the image fails with EFBIG.
run_fill "file size limit" "File too large" "ulimit -f 300; exec"
# The host disk is full from the third write on (after the new entry and
# the first chunk's data). The leak check of a sanitizer build cannot run
# under strace.
command -v strace >/dev/null || e2e_fail "strace is not installed"
run_fill "full host disk" "No space left on device" \
  "ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0 exec strace -f -o /dev/null \
-e trace=pwrite64 -e inject=pwrite64:error=ENOSPC:when=3+"
e2e_pass
