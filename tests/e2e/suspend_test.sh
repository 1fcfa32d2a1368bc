#!/usr/bin/env bash
# Job control from an interactive shell: Ctrl+Z hands the terminal back to
# the shell in its normal state and stops the program; fg brings the whole
# screen back with raw keys and mouse reporting. A stop the program cannot
# see coming (SIGSTOP) is mended the same way when it is continued.
source "$(dirname "$0")/lib.sh"
e2e_init suspend "$1"

e2e_start_shell
e2e_run_job
e2e_wait_for_text "Orbelind's"

pid="$(e2e_zelbor_pid)"
[ -n "$pid" ] || e2e_fail "no program process"

e2e_keys C-z
e2e_wait_stopped "$pid"
e2e_wait_for_text 'Stopped'
e2e_check_restored
e2e_text fg
e2e_keys Enter
# The program takes the terminal again: the alternate screen, mouse reporting.
e2e_wait_state '#{alternate_on} #{mouse_any_flag}' "1 1"
e2e_wait_for_text "Orbelind's"
e2e_row 2 | grep -qF 'Völlig neu' || e2e_fail "the info screen was not drawn again"
e2e_screen | grep -qF 'Stopped' && e2e_fail "the shell's lines stayed on the program's screen"

# As kill -STOP %1 would: the job's whole process group.
kill -STOP -- "-$(ps -o pgid= -p "$pid" | tr -d ' ')"
e2e_wait_stopped "$pid"
e2e_wait_for_text 'Stopped'
e2e_text fg
e2e_keys Enter
# The program takes the terminal again: the alternate screen, mouse reporting.
e2e_wait_state '#{alternate_on} #{mouse_any_flag}' "1 1"
# One key without Enter gets through: the input is raw again.
e2e_keys Space
e2e_wait_for_text 'Funktionsauswahl:'
e2e_text P
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_check_restored
e2e_pass
