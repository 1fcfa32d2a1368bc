#!/usr/bin/env bash
# Every signal whose default action would end the program, sent while a
# protection is being written: the writing is aborted as by a key, the
# partial fill file is deleted, the terminal is handed back (normal screen,
# no mouse reporting, cursor shown) and the exit code is 128 + the signal.
# SIGXFSZ and SIGPIPE are ignored: the fill goes on to its end. The writes
# to the image are slowed down so that the signal comes in the middle, with
# room to spare for a test that a loaded machine holds up.
source "$(dirname "$0")/lib.sh"
e2e_init signals-during-fill "$1"
export MTOOLS_SKIP_CHECK=1
e2e_slow_program 0.08
image="$E2E_DIR/signal-360k.img"

# start_fill WHAT: a fresh image, the program started on it and its fill
# under way; pid is the program's.
start_fill() {
  e2e_stop_server
  e2e_new_floppy "$image" 360
  e2e_start -- "$image"
  e2e_start_fill
  # A written chunk on the map: the fill is under way.
  e2e_wait_for_text "◙" 20
  e2e_screen | grep -qF "Diskette mit Füllbytes geschützt" && e2e_fail "$1: the fill ended too soon"
  pid="$(e2e_zelbor_pid)"
  [ -n "$pid" ] || e2e_fail "$1: no program process"
}

for signal in TERM HUP QUIT ALRM USR1 USR2 XCPU VTALRM PROF IO PWR RTMIN RTMAX; do
  start_fill "SIG$signal"
  kill -s "$signal" "$pid"
  e2e_wait_exit 20
  expected=$((128 + $(kill -l "$signal")))
  [ "$(e2e_exit_code)" = "$expected" ] ||
    e2e_fail "SIG$signal: exit code $(e2e_exit_code), expected $expected"
  e2e_check_restored
  e2e_check_fill_removed "$image" "SIG$signal"
  [ "$(mdir -i "$image" :: | grep -F 'bytes free')" != "" ] || e2e_fail "SIG$signal: mdir"
done

for signal in XFSZ PIPE; do
  start_fill "SIG$signal"
  kill -s "$signal" "$pid"
  e2e_wait_for_text "Diskette mit Füllbytes geschützt !" 30
  e2e_keys Space
  sleep 0.2
  e2e_keys Enter
  e2e_wait_exit
  [ "$(e2e_exit_code)" = 0 ] || e2e_fail "SIG$signal: exit code $(e2e_exit_code), expected 0"
  e2e_check_restored
  mdir -a -i "$image" '::?ZELBOR!.$$$' | grep -qE '362 496|362496' || e2e_fail "SIG$signal: no complete fill file"
  fsck.fat -n "$image" >/dev/null || e2e_fail "SIG$signal: fsck.fat found problems"
done
e2e_pass
