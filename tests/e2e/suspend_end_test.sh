#!/usr/bin/env bash
# Job control from an interactive shell, two cases the program must get
# right: after fg the screen is drawn again once (not twice); and a
# suspended program that is asked to end (kill %1, which sends SIGTERM and
# SIGCONT) ends at once, without taking the terminal back from the
# background: the protection it was writing is deleted, exit code 143.
source "$(dirname "$0")/lib.sh"
e2e_init suspend-end "$1"
export MTOOLS_SKIP_CHECK=1
program="$E2E_PROGRAM"
image="$E2E_DIR/suspend-360k.img"
mformat -C -i "$image" -f 360 -N 19940517 :: || e2e_fail "mformat failed"

start_shell() {
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
  for ((i = 0; i < 100; i++)); do tmux -L "$E2E_SOCKET" has-session 2>/dev/null || break; sleep 0.05; done
  rm -f "$E2E_DIR/rc"
  tmux -u -L "$E2E_SOCKET" -f "$E2E_DIR/tmux.conf" new-session -d -s "$E2E_SESSION" -x 80 -y 25 -- \
    env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color PS1='shell$ ' \
    bash --norc --noprofile -i ||
    e2e_fail "tmux did not start"
  e2e_wait_for_text 'shell$'
}
# A shell of its own writes the exit code (it waits for the job to end,
# not only to stop); its trap keeps it alive through the job's SIGTERM.
run_job() {  # PROGRAM ARGS...
  e2e_text "$(printf 'sh -c %q sh %q %q %q' 'trap : TERM; "$1" "$2"; echo $? > "$3"' "$1" "$2" "$E2E_DIR/rc")"
  e2e_keys Enter
}
wait_stopped() {
  local i
  for ((i = 0; i < 200; i++)); do
    # T, or t for a program stopped under a tracer (the slowed writes).
    case "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" in T | t) return 0 ;; esac
    sleep 0.05
  done
  e2e_fail "the program was not stopped"
}

# fg draws the whole screen once.
start_shell
run_job "$program" "$image"
e2e_wait_for_text "Orbelind's"
pid="$(e2e_zelbor_pid)"
[ -n "$pid" ] || e2e_fail "no program process"
e2e_keys C-z
wait_stopped "$pid"
e2e_wait_for_text 'Stopped'
tmux -L "$E2E_SOCKET" pipe-pane -t "$E2E_SESSION" -o "cat >> '$E2E_DIR/after-fg'"
e2e_text fg
e2e_keys Enter
e2e_wait_state '#{alternate_on} #{mouse_any_flag}' "1 1"
e2e_wait_for_text "Orbelind's"
sleep 0.5
tmux -L "$E2E_SOCKET" pipe-pane -t "$E2E_SESSION"
drawn="$(grep -o "Orbelind's" "$E2E_DIR/after-fg" | wc -l)"
[ "$drawn" = 1 ] || e2e_fail "the screen was drawn $drawn times after fg"
e2e_keys Space
e2e_wait_for_text "Funktionsauswahl:"
e2e_text P
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"

# kill %1 itself, on a program suspended in a menu: it ends at once with
# 143 and leaves the terminal to the shell.
start_shell
run_job "$program" "$image"
e2e_wait_for_text "Orbelind's"
e2e_keys Space
e2e_wait_for_text "Funktionsauswahl:"
pid="$(e2e_zelbor_pid)"
[ -n "$pid" ] || e2e_fail "no program process"
e2e_keys C-z
wait_stopped "$pid"
e2e_wait_for_text 'Stopped'
e2e_text 'kill %1'
e2e_keys Enter
e2e_wait_exit 20
[ "$(e2e_exit_code)" = 143 ] || e2e_fail "kill %1: exit code $(e2e_exit_code), expected 143"
e2e_check_restored

# Ctrl+Z in the middle of a fill, then kill %1.
start_shell
e2e_slow_program 0.03
run_job "$E2E_PROGRAM" "$image"
e2e_wait_for_text "Orbelind's"
e2e_keys Space
e2e_wait_for_text "Funktionsauswahl:"
e2e_keys Enter
e2e_wait_for_text "Schreiben Schutzfüllung"
e2e_keys Enter
e2e_wait_for_text "◙" 20
pid="$(e2e_zelbor_pid)"
[ -n "$pid" ] || e2e_fail "no program process"
e2e_keys C-z
wait_stopped "$pid"
e2e_wait_for_text 'Stopped'
# kill %1 sends SIGTERM and SIGCONT back to back, and the kernel hands a
# stopped program the SIGTERM first; the tracer that slows the writes can
# pass them on in either order, so here the two come apart, in kill's order.
e2e_text 'kill -TERM %1; sleep 0.5; kill -CONT %1'
e2e_keys Enter
e2e_wait_exit 20
[ "$(e2e_exit_code)" = 143 ] || e2e_fail "kill: exit code $(e2e_exit_code), expected 143"
e2e_check_restored
mdir -a -i "$image" '::?ZELBOR!.$$$' >/dev/null 2>&1 && e2e_fail "the partial fill file is still there"
fsck.fat -n "$image" >/dev/null || e2e_fail "fsck.fat found problems"
e2e_pass
