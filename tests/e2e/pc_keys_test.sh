#!/usr/bin/env bash
# Keys as the PC gives them, on a real terminal (tmux): Alt with Enter, Tab
# or Backspace gives no character (the info screen goes on, the menus do
# nothing), Alt+Space is a space, and the keypad's Enter is Enter (the
# keypad is in application mode while the program runs, and back in normal
# mode afterwards).
source "$(dirname "$0")/lib.sh"
e2e_init pc-keys "$1"
export MTOOLS_SKIP_CHECK=1
image="$E2E_DIR/keys-360k.img"
e2e_new_floppy "$image" 360

still_running() {  # WHAT
  sleep 0.4
  [ -s "$E2E_DIR/rc" ] && e2e_fail "$1 ended the program"
  return 0
}

e2e_start -- "$image"
e2e_wait_for_text "Orbelind's"
e2e_wait_state '#{keypad_flag} #{keypad_cursor_flag}' "1 1"
# Alt+Enter on the info screen: no Esc, so the main menu follows.
e2e_keys -H 1b 0d
e2e_wait_for_text "Funktionsauswahl:"
still_running "Alt+Enter on the info screen"
e2e_wait_highlighted 22 14 27
# In the drive menu Alt+Enter chooses nothing, Alt+Tab and Alt+Backspace
# move nothing.
e2e_keys -H 1b 0d
e2e_keys -H 1b 09
e2e_keys -H 1b 7f
still_running "Alt+Enter, Alt+Tab or Alt+Backspace in the drive menu"
e2e_screen | grep -qF "Schreiben Schutzfüllung" && e2e_fail "Alt+Enter chose the drive"
e2e_highlighted 22 14 27 || e2e_fail "Alt+Tab or Alt+Backspace moved the highlight"
# Alt+Space is a space: the highlight moves on to drive B:.
e2e_keys -H 1b 20
e2e_wait_highlighted 23 14 27
# The keypad's Enter chooses drive B:, which has no disk.
e2e_keys KPEnter
e2e_wait_for_text "Keine Diskette im Laufwerk !"
e2e_keys Space
e2e_wait_highlighted 24 14 27
e2e_keys KPEnter
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_check_restored
e2e_pass
