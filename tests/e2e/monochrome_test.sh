#!/usr/bin/env bash
# NO_COLOR makes the machine a monochrome adapter: the info screen appears
# without any colour, its bright texts bold, and Esc still ends the run.
source "$(dirname "$0")/lib.sh"
e2e_init monochrome "$1"
e2e_start NO_COLOR=1 --
e2e_wait_for_text "Orbelind's"
e2e_row 2 | grep -qF "Völlig neu" || e2e_fail "row 2 text: $(e2e_row 2)"
colours="$(e2e_screen_colours)"
grep -qE $'\e\\[([0-9]+;)*(3[0-7]|4[0-7]|9[0-7]|10[0-7])(;[0-9]+)*m' <<<"$colours" &&
  e2e_fail "colours on a monochrome screen"
grep -qE $'\e\\[([0-9]+;)*1(;[0-9]+)*m' <<<"$colours" || e2e_fail "bright text not bold"
e2e_keys Escape
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_check_restored
e2e_pass
