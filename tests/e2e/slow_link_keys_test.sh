#!/usr/bin/env bash
# A link under load (ssh, a serial line) can deliver the bytes of one key
# apart. A key whose bytes come 60 ms apart is still that key: Esc [ B is
# Down, not Esc, [ and B (the hot letter of drive B); Esc O S is F4, which
# the menu ignores, not the S that writes the protection. ESCDELAY makes the
# wait longer.
source "$(dirname "$0")/lib.sh"
e2e_init slow-link-keys "$1"
export MTOOLS_SKIP_CHECK=1
image="$E2E_DIR/slow-link-360k.img"
e2e_new_floppy "$image" 360

# send_apart SECONDS HEX...: each byte on its own, SECONDS after the last.
send_apart() {
  local gap="$1" byte first=1
  shift
  for byte in "$@"; do
    [ "$first" = 1 ] || sleep "$gap"
    first=0
    e2e_keys -H "$byte"
  done
}

# no_message WHAT: a moment later, still no message box: no drive and no
# operation was chosen.
no_message() {
  sleep 0.3
  e2e_screen | grep -qF "Bitte Taste" && e2e_fail "$1 chose something"
  return 0
}

e2e_start -- "$image"
e2e_open_drive_menu
e2e_wait_highlighted 22 14 27
e2e_keys -H 1b
sleep 0.06
e2e_text '[B'
e2e_wait_highlighted 23 14 27
no_message "Esc, then [B 60 ms later,"
# Up in both forms, and Down in the SS3 form, split at every byte.
send_apart 0.06 1b 5b 41
e2e_wait_highlighted 22 14 27
send_apart 0.06 1b 4f 42
e2e_wait_highlighted 23 14 27
send_apart 0.06 1b 4f 41
e2e_wait_highlighted 22 14 27
no_message "the split arrow keys"

e2e_keys Enter
e2e_wait_for_text "Schreiben Schutzfüllung"
e2e_wait_highlighted 22 44 68
send_apart 0.06 1b 4f 53
no_message "F4 split at every byte"
e2e_highlighted 22 44 68 || e2e_fail "F4 moved the highlight"
mdir -a -i "$image" '::?ZELBOR!.$$$' >/dev/null 2>&1 && e2e_fail "F4 wrote the protection"

# A longer wait asked for by ESCDELAY joins bytes that come further apart
# than the default wait.
e2e_stop_server
e2e_start ESCDELAY=3000 -- "$image"
e2e_open_drive_menu
e2e_wait_highlighted 22 14 27
e2e_keys -H 1b
sleep 0.8
e2e_text '[B'
e2e_wait_highlighted 23 14 27
no_message "Esc, then [B 800 ms later with ESCDELAY=3000,"
e2e_keys Down Enter
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_check_restored
e2e_pass
