#!/usr/bin/env bash
# The menus driven by the mouse alone, on a real terminal: pointer moves
# step the highlight, a left click chooses. The info screen and the message
# boxes wait for a key (they never read the mouse), so those two get one;
# a click there, or while a chosen item is acted on, is gone by the time
# the next menu looks, and chooses nothing. The terminal's reports arrive
# in the mode the program switched on (SGR); they are sent here as the
# bytes a terminal sends.
source "$(dirname "$0")/lib.sh"
e2e_init protect-mouse "$1"
export MTOOLS_SKIP_CHECK=1
image="$E2E_DIR/fresh-720k.img"
e2e_new_floppy "$image" 720

# sgr B X Y [m]: one SGR mouse report, press/motion (M) or release (m).
sgr_bytes() { printf '\033[<%s;%s;%s%s' "$1" "$2" "$3" "${4:-M}" | od -An -tx1; }
sgr() {
  # shellcheck disable=SC2046
  e2e_keys -H $(sgr_bytes "$@")
}
move() { sgr 35 "$1" "$2"; }
click() {
  sgr 0 "$1" "$2" M
  sgr 0 "$1" "$2" m
}
# Both clicks of a double click in one write: they reach the program at once.
double_click() {
  # shellcheck disable=SC2046
  e2e_keys -H $(sgr_bytes 0 "$1" "$2" M) $(sgr_bytes 0 "$1" "$2" m) $(sgr_bytes 0 "$1" "$2" M) $(sgr_bytes 0 "$1" "$2" m)
}
# Nothing happens for a while: the program still waits, the screen the same.
stays() {  # WHAT
  local before
  before="$(e2e_screen)"
  sleep 0.5
  [ -s "$E2E_DIR/rc" ] && e2e_fail "$1: the program ended"
  [ "$(e2e_screen)" = "$before" ] || e2e_fail "$1: the screen changed"
}

e2e_start -- "$image"
e2e_wait_for_text "Orbelind's"
# A click on the info screen, then a key: the drive menu does not take
# the click as a choice of drive A:.
click 40 11
sleep 0.2
e2e_keys Space
e2e_wait_for_text "Funktionsauswahl:"
e2e_wait_highlighted 22 14 27
stays "a click on the info screen"

# The pointer is where the click was; two rows down from there moves the
# highlight one item down, to drive B:, and two up moves it back.
move 40 13
e2e_wait_highlighted 23 14 27
move 40 11
e2e_wait_highlighted 22 14 27
# One row is within the slack: nothing moves.
move 40 12
sleep 0.3
e2e_highlighted 22 14 27 || e2e_fail "a move of one row changed the highlight"

# A double click on drive A: chooses the drive, and nothing more: the
# operation menu waits with write highlighted. Once with both clicks
# together, once with the second a little later.
double_click 40 12
e2e_wait_for_text "Schreiben Schutzfüllung"
e2e_wait_highlighted 22 44 68
stays "the double click's second click (together)"
e2e_row 2 | grep -qF "▒" || e2e_fail "no map after the click on drive A:"
# Remove on the unprotected disk, to come back to the drive menu.
e2e_text L
e2e_wait_for_text "Keine mit Füllbytes geschützte Diskette !"
e2e_keys Space
e2e_wait_highlighted 24 14 27
move 40 10
e2e_wait_highlighted 23 14 27
move 40 8
e2e_wait_highlighted 22 14 27
# The two clicks 50 ms apart, timed by the tmux server itself: a client
# started for the second click could come well after the program's 200 ms
# for a click on a busy machine.
# shellcheck disable=SC2046
e2e_keys -H $(sgr_bytes 0 40 8 M) $(sgr_bytes 0 40 8 m) \; run-shell 'sleep 0.05' \; \
  send-keys -t "$E2E_SESSION" -H $(sgr_bytes 0 40 8 M) $(sgr_bytes 0 40 8 m)
e2e_wait_for_text "Schreiben Schutzfüllung"
e2e_wait_highlighted 22 44 68
stays "the double click's second click (later)"

# Write, with a click while the fill runs: it aborts nothing.
click 40 8
click 40 8
e2e_wait_for_text "Diskette mit Füllbytes geschützt !"
# A click does not close a message box, and is gone afterwards: the drive
# menu that follows the key waits with "Programmende" highlighted.
click 40 8
sleep 0.3
e2e_screen | grep -qF "Bitte Taste drücken" || e2e_fail "a click closed the message box"
e2e_keys Space
e2e_wait_highlighted 24 14 27
stays "a click on the message box"
click 40 8
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_check_restored
mdir -a -i "$image" '::?ZELBOR!.$$$' | grep -qE '730 112|730112' || e2e_fail "no complete fill file"
fsck.fat -n "$image" >/dev/null || e2e_fail "fsck.fat found problems"
e2e_pass
