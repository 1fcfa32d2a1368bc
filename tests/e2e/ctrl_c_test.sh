#!/usr/bin/env bash
# Ctrl+C on the info screen is the PC's Ctrl+Break: exit code 255, the
# terminal handed back, and ^C on the shell's screen.
source "$(dirname "$0")/lib.sh"
e2e_init ctrl-c "$1"
e2e_start --
e2e_wait_for_text "Orbelind's"
e2e_keys C-c
e2e_wait_exit
[ "$(e2e_exit_code)" = 255 ] || e2e_fail "exit code $(e2e_exit_code), expected 255"
e2e_check_restored
e2e_screen | grep -qF "^C" || e2e_fail "no ^C after the hand-back"
e2e_pass
