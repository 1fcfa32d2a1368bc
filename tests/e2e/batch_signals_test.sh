#!/usr/bin/env bash
# Signals in the middle of a batch: Ctrl+C on a terminal, SIGTERM, SIGHUP,
# SIGQUIT and a real-time signal from outside, while the second of three
# images is being filled (every host write slowed down). The partial fill file is taken away first, the
# first image's line and the second's stand, the third image is not
# touched, and the exit code is 128 + the signal. A hang-up that the batch
# was started with ignored (nohup) lets it finish.
source "$(dirname "$0")/lib.sh"
e2e_init batch-signals "$1"
export MTOOLS_SKIP_CHECK=1
# -I4: strace itself is not ended by the terminal's Ctrl+C; the program is.
e2e_slow_program 0.06 -I4

make_images() {  # DIR
  rm -rf "$1"
  mkdir -p "$1"
  e2e_new_floppy "$1/1.img" 360
  e2e_new_floppy "$1/2.img" 1440
  e2e_new_floppy "$1/3.img" 360
  head -c 30000 /dev/urandom >"$1/data.bin"
  mcopy -i "$1/2.img" "$1/data.bin" ::DATA.BIN || e2e_fail "mcopy failed"
  cp "$1/3.img" "$1/3.before"
}

# wait_for_line FILE TEXT: until FILE has a line with TEXT.
wait_for_line() {
  local i
  for ((i = 0; i < 400; i++)); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  e2e_fail "never written: $2 (in $(cat "$1" 2>/dev/null))"
}

check_stopped() {  # NAME DIR OUT ERR RC EXPECTED-RC
  local name="$1" d="$2"
  [ "$5" = "$6" ] || e2e_fail "$name: exit code $5, expected $6; $(cat "$3" "$4")"
  [ "$(grep -c '' "$3")" = 2 ] || e2e_fail "$name: not two report lines: $(cat "$3")"
  grep -qxF "$d/1.img: protected now, 708 units (362,496 bytes) of fill" "$3" ||
    e2e_fail "$name: first image: $(cat "$3")"
  grep -qxF "$d/2.img: stopped by $name; the partial protection file was taken away; its files are as they were, but the free space written so far holds \$F6 now: files deleted earlier can no longer be undeleted there" "$3" ||
    e2e_fail "$name: second image: $(cat "$3")"
  grep -qF "zelbor: stopped by $name after 2 of 3 images; the rest were not touched" "$4" ||
    e2e_fail "$name: stderr: $(cat "$4")"
  mdir -a -i "$d/2.img" '::?ZELBOR!.$$$' >/dev/null 2>&1 && e2e_fail "$name: the partial fill file is left"
  fsck.fat -n "$d/2.img" >/dev/null || e2e_fail "$name: fsck.fat finds the second image damaged"
  mcopy -n -i "$d/2.img" ::DATA.BIN "$d/data.after" || e2e_fail "$name: DATA.BIN is gone"
  cmp -s "$d/data.bin" "$d/data.after" || e2e_fail "$name: DATA.BIN changed"
  cmp -s "$d/3.img" "$d/3.before" || e2e_fail "$name: the third image was touched"
}

# Signals from another process, without a terminal.
for case in TERM:143 HUP:129 QUIT:131 RTMIN:162; do
  signal="${case%%:*}"
  d="$E2E_DIR/$signal"
  make_images "$d"
  # A background job of a script starts with SIGINT and SIGQUIT ignored,
  # which the batch keeps; a user's Ctrl+\ reaches a program that did not.
  perl -e '$SIG{QUIT} = "DEFAULT"; exec @ARGV or die "exec: $!"' \
    "$E2E_PROGRAM" --protect "$d/1.img" "$d/2.img" "$d/3.img" </dev/null >"$d/out" 2>"$d/err" &
  tracer=$!
  wait_for_line "$d/out" "$d/1.img: "
  sleep 0.5
  pid="$(pgrep -P "$tracer" | head -n 1)"
  [ -n "$pid" ] || e2e_fail "SIG$signal: no program process"
  kill -s "$signal" "$pid"
  wait "$tracer"
  check_stopped "SIG$signal" "$d" "$d/out" "$d/err" "$?" "${case##*:}"
done

# Ctrl+C on a terminal: the program's stdout into a file, stderr on the terminal.
d="$E2E_DIR/INT"
make_images "$d"
tmux -u -L "$E2E_SOCKET" -f "$E2E_DIR/tmux.conf" new-session -d -s "$E2E_SESSION" -x 200 -y 25 -- \
  sh -c 'trap : INT; "$@" >"$0/out" 2>"$0/err"; echo $? >"$0/rc"; exec sleep 600' \
  "$d" "$E2E_PROGRAM" --protect "$d/1.img" "$d/2.img" "$d/3.img" ||
  e2e_fail "tmux did not start"
wait_for_line "$d/out" "$d/1.img: "
sleep 0.5
e2e_keys C-c
for ((i = 0; i < 400; i++)); do [ -s "$d/rc" ] && break; sleep 0.05; done
[ -s "$d/rc" ] || e2e_fail "Ctrl+C: the program did not end"
check_stopped SIGINT "$d" "$d/out" "$d/err" "$(cat "$d/rc")" 130

# A hang-up ignored from the start (nohup): the batch goes on to the end.
d="$E2E_DIR/nohup"
make_images "$d"
(trap '' HUP; exec "$E2E_PROGRAM" --protect "$d/1.img" "$d/2.img" "$d/3.img" \
  </dev/null >"$d/out" 2>"$d/err") &
tracer=$!
wait_for_line "$d/out" "$d/1.img: "
sleep 0.3
kill -s HUP "$(pgrep -P "$tracer" | head -n 1)"
wait "$tracer"
rc=$?
[ "$rc" = 0 ] || e2e_fail "nohup: exit code $rc: $(cat "$d/out" "$d/err")"
[ "$(grep -c ': protected now, ' "$d/out")" = 3 ] || e2e_fail "nohup: $(cat "$d/out")"
e2e_pass
