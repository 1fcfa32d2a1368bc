#!/usr/bin/env bash
# In a terminal the user sees the pointer: a left click on an item of the
# open menu chooses that item, not the highlighted one, and a click
# anywhere else chooses the highlighted one. With drive A: highlighted, a
# click on drive B: examines drive B:; with write highlighted, a click on
# remove removes, so on a disk without the protection nothing is written.
# After the message box, a two-row move still steps the highlight.
source "$(dirname "$0")/lib.sh"
e2e_init click-chooses-item "$1"
export MTOOLS_SKIP_CHECK=1
image="$E2E_DIR/unprotected-720k.img"
e2e_new_floppy "$image" 720
cp "$image" "$E2E_DIR/before.img"

sgr() {
  # shellcheck disable=SC2046
  e2e_keys -H $(printf '\033[<%s;%s;%s%s' "$1" "$2" "$3" "$4" | od -An -tx1)
}
move() { sgr 35 "$1" "$2" M; }
click() {
  sgr 0 "$1" "$2" M
  sgr 0 "$1" "$2" m
}

# No disk in A:, the image in B:.
e2e_start -- "" "$image"
e2e_open_drive_menu
e2e_wait_highlighted 22 14 27
click 20 23
e2e_wait_for_text "Schreiben Schutzfüllung"
e2e_wait_highlighted 22 44 68
e2e_row 2 | grep -qF "▒" || e2e_fail "a click on drive B: did not examine drive B:"

click 50 23
e2e_wait_for_text "Keine mit Füllbytes geschützte Diskette !"
cmp -s "$image" "$E2E_DIR/before.img" || e2e_fail "a click on remove changed the image"
e2e_keys Space
e2e_wait_highlighted 24 14 27
# The pointer was last seen at the click: two rows up from there is one
# item up.
move 50 21
e2e_wait_highlighted 23 14 27
move 50 19
e2e_wait_highlighted 22 14 27
# A click beside the items chooses the highlighted one: drive A:, which
# has no disk.
click 60 5
e2e_wait_for_text "Bitte Taste"
e2e_keys Space
e2e_wait_for_text "Funktionsauswahl:"
click 20 24
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_check_restored
cmp -s "$image" "$E2E_DIR/before.img" || e2e_fail "the image changed"
e2e_pass
