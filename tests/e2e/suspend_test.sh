#!/usr/bin/env bash
# Job control from an interactive shell: Ctrl+Z hands the terminal back to
# the shell in its normal state and stops the program; fg brings the whole
# screen back with raw keys and mouse reporting. A stop the program cannot
# see coming (SIGSTOP) is mended the same way when it is continued.
source "$(dirname "$0")/lib.sh"
e2e_init suspend "$1"

tmux -u -L "$E2E_SOCKET" -f "$E2E_DIR/tmux.conf" new-session -d -s "$E2E_SESSION" -x 80 -y 25 -- \
  env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color PS1='shell$ ' \
  bash --norc --noprofile -i ||
  e2e_fail "tmux did not start"
e2e_wait_for_text 'shell$'
# A shell of its own writes the exit code: the interactive shell would go
# on to the next command as soon as the job stops.
e2e_text "$(printf 'sh -c %q sh %q %q' '"$1"; echo $? > "$2"' "$E2E_PROGRAM" "$E2E_DIR/rc")"
e2e_keys Enter
e2e_wait_for_text "Orbelind's"

program_pid() { pgrep -x -t "$(e2e_format '#{pane_tty}' | sed 's|^/dev/||')" zelbor | head -n 1; }
# The program is in the "T" state once job control has stopped it.
wait_stopped() {
  local i
  for ((i = 0; i < 200; i++)); do
    [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = T ] && return 0
    sleep 0.05
  done
  e2e_fail "the program was not stopped"
}
wait_taken_back() {
  local i state
  for ((i = 0; i < 200; i++)); do
    state="$(e2e_format '#{alternate_on} #{mouse_any_flag}')"
    [ "$state" = "1 1" ] && return 0
    sleep 0.05
  done
  e2e_fail "the program did not take the terminal again: $state"
}
pid="$(program_pid)"
[ -n "$pid" ] || e2e_fail "no program process"

e2e_keys C-z
wait_stopped "$pid"
e2e_wait_for_text 'Stopped'
e2e_check_restored
e2e_text fg
e2e_keys Enter
wait_taken_back
e2e_wait_for_text "Orbelind's"
e2e_row 2 | grep -qF 'Völlig neu' || e2e_fail "the info screen was not drawn again"
e2e_screen | grep -qF 'Stopped' && e2e_fail "the shell's lines stayed on the program's screen"

# As kill -STOP %1 would: the job's whole process group.
kill -STOP -- "-$(ps -o pgid= -p "$pid" | tr -d ' ')"
wait_stopped "$pid"
e2e_wait_for_text 'Stopped'
e2e_text fg
e2e_keys Enter
wait_taken_back
# One key without Enter gets through: the input is raw again.
e2e_keys Space
e2e_wait_for_text 'Funktionsauswahl:'
e2e_text P
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_check_restored
e2e_pass
