#!/usr/bin/env bash
# Without a terminal to take (input or output redirected, a terminal that
# is not the controlling one, no terminal type, a terminal type that
# terminfo does not know, or one that cannot place the cursor, such as
# "dumb") the program says so in one English line on stderr
# and ends with exit code 1, leaving the terminal as it was.
source "$(dirname "$0")/lib.sh"
e2e_init no-terminal "$1"

expect_refusal() {  # NAME RC STDERR-FILE TEXT
  [ "$2" = 1 ] || e2e_fail "$1: exit code $2, expected 1"
  [ "$(wc -l <"$3")" = 1 ] || e2e_fail "$1: not one line on stderr: $(cat "$3")"
  grep -qF "$4" "$3" || e2e_fail "$1: stderr says: $(cat "$3")"
}

"$E2E_PROGRAM" </dev/null >"$E2E_DIR/out" 2>"$E2E_DIR/err"
expect_refusal "input from /dev/null" $? "$E2E_DIR/err" "zelbor: standard input and output must be a terminal"
[ -s "$E2E_DIR/out" ] && e2e_fail "output written without a terminal"

# Output into a file while the input is a terminal (tmux gives it one).
tmux -u -L "$E2E_SOCKET" -f "$E2E_DIR/tmux.conf" new-session -d -s "$E2E_SESSION" -x 80 -y 25 -- \
  sh -c '"$1" >"$2/out" 2>"$2/err"; echo $? >"$2/rc"; exec sleep 600' sh "$E2E_PROGRAM" "$E2E_DIR" ||
  e2e_fail "tmux did not start"
e2e_wait_exit
expect_refusal "output into a file" "$(e2e_exit_code)" "$E2E_DIR/err" "must be a terminal"

# A terminal that is not the session's controlling terminal (setsid): its
# resizes and Ctrl+Z would never reach the program.
e2e_stop_server
program="$E2E_PROGRAM"
e2e_wrap_program 'exec setsid -w'
e2e_start --
e2e_wait_exit
[ "$(e2e_exit_code)" = 1 ] || e2e_fail "setsid: exit code $(e2e_exit_code), expected 1"
e2e_screen_lines | grep -qxF "zelbor: standard input is not the controlling terminal (started with setsid?)" ||
  e2e_fail "setsid: reason not given"
[ "$(e2e_screen_lines | grep -c .)" = 1 ] || e2e_fail "setsid: not one line"
e2e_check_restored
E2E_PROGRAM="$program"

# The terminal types: each refused with its reason, on the terminal itself
# (stderr is the pane), which is left as it was.
for case in "no-such-terminal:unknown terminal type 'no-such-terminal'" \
  "dumb:the terminal type 'dumb' cannot place the cursor" \
  ":TERM is not set"; do
  term="${case%%:*}"
  reason="${case#*:}"
  e2e_stop_server
  e2e_start TERM="$term" --
  e2e_wait_exit
  [ "$(e2e_exit_code)" = 1 ] || e2e_fail "TERM=$term: exit code $(e2e_exit_code)"
  e2e_screen | grep -qF "zelbor: $reason" || e2e_fail "TERM=$term: reason not given"
  [ "$(e2e_screen_lines | grep -c .)" = 1 ] || e2e_fail "TERM=$term: not one line"
  e2e_check_restored
done
e2e_pass
