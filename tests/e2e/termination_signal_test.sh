#!/usr/bin/env bash
# SIGTERM and SIGHUP end the program as Ctrl+Break does, with exit code
# 128 + the signal, the terminal handed back and no ^C printed. A fatal
# signal (a crash) still hands the terminal back before it takes its
# course: the shell then sees the program killed by it (128 + signal).
source "$(dirname "$0")/lib.sh"
e2e_init termination-signal "$1"

for case in TERM:143 HUP:129 SEGV:139 ABRT:134 BUS:135 FPE:136 ILL:132; do
  signal="${case%%:*}"
  expected="${case##*:}"
  e2e_stop_server
  e2e_start --
  e2e_wait_for_text "Orbelind's"
  pid="$(e2e_program_pid)"
  [ -n "$pid" ] || e2e_fail "no program process"
  kill -s "$signal" "$pid"
  e2e_wait_exit
  [ "$(e2e_exit_code)" = "$expected" ] ||
    e2e_fail "SIG$signal: exit code $(e2e_exit_code), expected $expected"
  e2e_check_restored
  e2e_screen | grep -qF "^C" && e2e_fail "SIG$signal: ^C printed"
done
e2e_pass
