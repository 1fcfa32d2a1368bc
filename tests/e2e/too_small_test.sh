#!/usr/bin/env bash
# A terminal of 80 x 24 gets the notice instead of the info screen, and the
# system gets no keys meanwhile; at 80 x 25 the info screen appears. On the
# notice, q ends the program with exit code 0, and with nothing under way
# nothing is printed.
source "$(dirname "$0")/lib.sh"
e2e_init too-small "$1"

e2e_start 80 24 --
e2e_wait_for_text "80x25"
# In the screen's language, German by default; the notice and the quit
# line each on a row of their own, neither broken.
e2e_screen | sed 's/ *$//' | grep -qxF "zelbor braucht ein Terminal mit mindestens 80x25 Zeichen; dieses hat 80x24." ||
  e2e_fail "notice does not give the size it has"
e2e_screen | sed 's/ *$//' | grep -qxF "Mit q oder Esc wird das Programm beendet." ||
  e2e_fail "no quit line of its own"
e2e_screen | grep -qF "Orbelind's" && e2e_fail "info screen shown on 80x24"
# Any key but Esc would end the info screen now; held back, it does nothing.
e2e_keys x Enter
sleep 0.5
[ -s "$E2E_DIR/rc" ] && e2e_fail "a key on the notice reached the system"
e2e_resize 80 25
e2e_wait_for_text "Orbelind's"
e2e_screen | grep -qF "80x24" && e2e_fail "notice left on the screen"
e2e_row 2 | grep -qF "Völlig neu" || e2e_fail "info screen not drawn whole"
# Smaller again, and back: the notice, then the whole screen redrawn.
e2e_resize 79 25
e2e_wait_for_text "dieses hat 79x25"
e2e_resize 100 30
e2e_wait_for_text "Orbelind's"
row25="$(e2e_row 25)"
[ "${row25:0:1}" = "╚" ] || e2e_fail "bottom frame not on row 25: $row25"
e2e_keys Escape
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_check_restored

e2e_stop_server
e2e_start 80 24 --
e2e_wait_for_text "80x25"
e2e_keys q
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "q on the notice: exit code $(e2e_exit_code), expected 0"
e2e_check_restored
# Nothing was under way: nothing to say.
[ -z "$(e2e_screen_lines | tr -d '\n')" ] || e2e_fail "q on the notice printed: $(e2e_screen | grep -m1 .)"

# With --lang en the notice is English, laid out the same way.
e2e_stop_server
e2e_start 80 24 -- --lang en
e2e_wait_for_text "80x25"
e2e_screen_lines | grep -qxF "zelbor needs a terminal of at least 80x25 characters; this one has 80x24." ||
  e2e_fail "--lang en: notice $(e2e_row 1)"
e2e_screen_lines | grep -qxF "Press q or Esc to quit." || e2e_fail "--lang en: quit line $(e2e_row 2)"
e2e_keys Escape
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "Esc on the notice: exit code $(e2e_exit_code), expected 0"
e2e_pass
