#!/usr/bin/env bash
# Job control from an interactive shell, two cases the program must get
# right: after fg the screen is drawn again once (not twice); and a
# suspended program that is asked to end (kill %1, which sends SIGTERM and
# SIGCONT) ends at once, without taking the terminal back from the
# background: the protection it was writing is deleted, exit code 143.
source "$(dirname "$0")/lib.sh"
e2e_init suspend-end "$1"
export MTOOLS_SKIP_CHECK=1
image="$E2E_DIR/suspend-360k.img"
e2e_new_floppy "$image" 360

# A shell of its own for each case (the job's exit code in the rc file).
start_shell() {
  e2e_stop_server
  e2e_start_shell
}

# fg draws the whole screen once.
start_shell
e2e_run_job "$image"
e2e_wait_for_text "Orbelind's"
pid="$(e2e_zelbor_pid)"
[ -n "$pid" ] || e2e_fail "no program process"
e2e_keys C-z
e2e_wait_stopped "$pid"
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
e2e_run_job "$image"
e2e_open_drive_menu
pid="$(e2e_zelbor_pid)"
[ -n "$pid" ] || e2e_fail "no program process"
e2e_keys C-z
e2e_wait_stopped "$pid"
e2e_wait_for_text 'Stopped'
e2e_text 'kill %1'
e2e_keys Enter
e2e_wait_exit 20
[ "$(e2e_exit_code)" = 143 ] || e2e_fail "kill %1: exit code $(e2e_exit_code), expected 143"
e2e_check_restored

# Ctrl+Z in the middle of a fill, then kill %1.
start_shell
e2e_slow_program 0.03
e2e_run_job "$image"
e2e_start_fill
e2e_wait_for_text "◙" 20
pid="$(e2e_zelbor_pid)"
[ -n "$pid" ] || e2e_fail "no program process"
e2e_keys C-z
e2e_wait_stopped "$pid"
e2e_wait_for_text 'Stopped'
# kill %1 sends SIGTERM and SIGCONT back to back, and the kernel hands a
# stopped program the SIGTERM first; the tracer that slows the writes can
# pass them on in either order, so here the two come apart, in kill's order.
e2e_text 'kill -TERM %1; sleep 0.5; kill -CONT %1'
e2e_keys Enter
e2e_wait_exit 20
[ "$(e2e_exit_code)" = 143 ] || e2e_fail "kill: exit code $(e2e_exit_code), expected 143"
e2e_check_restored
e2e_check_fill_removed "$image"
e2e_pass
