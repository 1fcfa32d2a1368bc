#!/usr/bin/env bash
# The keypad in application mode, as rxvt-unicode (and xterm with NumLock
# off) sends it: Esc O and a letter for each key. They are the keys of the
# PC's keypad with NumLock off: 2, 8, 4, 6 are the arrows that move the
# menus' highlight, 7, 1, 9, 3, 0, . and 5 are keys the menus ignore (and
# no digits), the point (Del) closes a message box as any key does.
source "$(dirname "$0")/lib.sh"
e2e_init keypad-keys "$1"
export MTOOLS_SKIP_CHECK=1
image="$E2E_DIR/keypad-360k.img"
e2e_new_floppy "$image" 360

keypad() {  # LETTER...: Esc O LETTER for each, one at a time
  local letter
  for letter in "$@"; do
    e2e_keys -H 1b 4f "$(printf '%02x' "'$letter")"
    sleep 0.1
  done
}

e2e_start -- "$image"
e2e_open_drive_menu
e2e_wait_state '#{keypad_flag}' 1
e2e_wait_highlighted 22 14 27
keypad r
e2e_wait_highlighted 23 14 27
keypad v
e2e_wait_highlighted 24 14 27
keypad x
e2e_wait_highlighted 23 14 27
keypad t
e2e_wait_highlighted 22 14 27
# Home, End, PgUp, PgDn, Ins, Del and the centre: nothing in a menu.
keypad w q y s p n u
sleep 0.3
e2e_highlighted 22 14 27 || e2e_fail "a keypad key that the menu ignores moved the highlight"
e2e_screen | grep -qF "Bitte Taste" && e2e_fail "a keypad key chose a drive"

# Enter chooses drive A:; 2 and Enter choose the removal, which finds no
# protection; the point closes the message.
keypad M
e2e_wait_for_text "Schreiben Schutzfüllung"
keypad r
e2e_wait_highlighted 23 44 68
keypad M
e2e_wait_for_text "Keine mit Füllbytes geschützte Diskette !"
keypad n
e2e_wait_highlighted 24 14 27
keypad M
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_check_restored
e2e_pass
