#!/usr/bin/env bash
# The menus driven by the mouse alone, on a real terminal: pointer moves
# step the highlight, a left click chooses. The info screen and the message
# boxes wait for a key (they never read the mouse), so those two get one.
# The terminal's reports arrive in the mode the program switched on (SGR);
# they are sent here as the bytes a terminal sends.
source "$(dirname "$0")/lib.sh"
e2e_init protect-mouse "$1"
export MTOOLS_SKIP_CHECK=1
image="$E2E_DIR/fresh-720k.img"
mformat -C -i "$image" -f 720 -N 19940517 :: || e2e_fail "mformat failed"

# sgr B X Y [m]: one SGR mouse report, press/motion (M) or release (m).
sgr() {
  local bytes
  bytes="$(printf '\033[<%s;%s;%s%s' "$1" "$2" "$3" "${4:-M}" | od -An -tx1)"
  # shellcheck disable=SC2086
  e2e_keys -H $bytes
}
move() { sgr 35 "$1" "$2"; }
click() {
  sgr 0 "$1" "$2" M
  sgr 0 "$1" "$2" m
}
highlighted() {  # ROW FIRST LAST: is that stretch of the row black on light grey?
  local want
  want="$(printf "%$(($3 - $2 + 1))s" "" | tr ' ' 7)"
  [ "$(e2e_colours "$1" bg | cut -c"$2"-"$3")" = "$want" ]
}
wait_highlighted() {
  for _ in $(seq 1 60); do
    highlighted "$@" && return 0
    sleep 0.05
  done
  e2e_fail "row $1 columns $2-$3 not highlighted"
}

e2e_start -- "$image"
e2e_wait_for_text "Orbelind's"
e2e_keys Space
e2e_wait_for_text "Funktionsauswahl:"
wait_highlighted 22 14 27

# The first report only sets where the pointer is; two rows down from there
# moves the highlight one item down, to drive B:, and two up moves it back.
move 40 10
move 40 12
wait_highlighted 23 14 27
move 40 10
wait_highlighted 22 14 27
# One row is within the slack: nothing moves.
move 40 11
sleep 0.3
highlighted 22 14 27 || e2e_fail "a move of one row changed the highlight"
click 40 11
e2e_wait_for_text "Schreiben Schutzfüllung"
wait_highlighted 22 44 68
e2e_row 2 | grep -qF "▒" || e2e_fail "no map after the click on drive A:"
click 40 11
e2e_wait_for_text "Diskette mit Füllbytes geschützt !"
# A click does not close a message box.
click 40 11
sleep 0.4
e2e_screen | grep -qF "Bitte Taste drücken" || e2e_fail "a click closed the message box"
e2e_keys Space
wait_highlighted 24 14 27
click 40 11
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_check_restored
mdir -a -i "$image" '::?ZELBOR!.$$$' | grep -qE '730 112|730112' || e2e_fail "no complete fill file"
fsck.fat -n "$image" >/dev/null || e2e_fail "fsck.fat found problems"
e2e_pass
