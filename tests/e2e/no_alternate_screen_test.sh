#!/usr/bin/env bash
# A terminal without an alternate screen (GNU screen's default, tmux with
# alternate-screen off, a terminal type such as ansi or linux that names
# none) has only the one screen: the program's end leaves it cleared, in
# the terminal's default colours, not painted grey on black. After Ctrl+C
# the last screen is printed there as on the others, and what follows it is
# in the default colours.
source "$(dirname "$0")/lib.sh"
e2e_init no-alternate-screen "$1"
conf="$(cat "$E2E_DIR/tmux.conf")"

# start WHAT TMUX-OPTION [ENV ...]: the program on a fresh server, after a
# line of the shell's.
start() {
  local option="$2"
  shift 2
  e2e_stop_server
  printf '%s\n%s\n' "$conf" "$option" >"$E2E_DIR/tmux.conf"
  e2e_start "$@" -- 
  e2e_wait_for_text "Orbelind's"
}

check_cleared() {  # WHAT
  local screen
  screen="$(e2e_screen_colours | e2e_strip_trailing_blanks)"
  [ -z "$(tr -d '\n' <<<"$screen")" ] ||
    e2e_fail "$1: the screen is not cleared in the default colours: $(grep -m1 . <<<"$screen" | cat -v)"
}

for case in "alternate-screen off:set -g alternate-screen off:TERM=tmux-256color" \
  "TERM=ansi::TERM=ansi" "TERM=linux::TERM=linux"; do
  what="${case%%:*}"
  rest="${case#*:}"
  start "$what" "${rest%%:*}" "${rest#*:}"
  e2e_keys Escape
  e2e_wait_exit
  [ "$(e2e_exit_code)" = 0 ] || e2e_fail "$what: exit code $(e2e_exit_code), expected 0"
  check_cleared "$what"
  e2e_check_restored
  # A type that names no alternate screen has its cursor back at the top.
  if [ "$what" != "alternate-screen off" ]; then
    [ "$(e2e_format '#{cursor_x} #{cursor_y}')" = "0 0" ] ||
      e2e_fail "$what: the cursor is at $(e2e_format '#{cursor_x} #{cursor_y}')"
  fi

  # Ctrl+C in the drive menu: the last screen, then ^C in default colours.
  start "$what" "${rest%%:*}" "${rest#*:}"
  e2e_keys Space
  e2e_wait_for_text "Funktionsauswahl:"
  e2e_keys C-c
  e2e_wait_exit
  [ "$(e2e_exit_code)" = 255 ] || e2e_fail "$what: Ctrl+C: exit code $(e2e_exit_code), expected 255"
  e2e_check_restored
  final="$(e2e_screen_lines | grep -n '^\^C$' | tail -n 1 | cut -d: -f1)"
  [ -n "$final" ] || e2e_fail "$what: Ctrl+C: no ^C line"
  e2e_screen | sed -n "$((final - 1))p" | grep -q '^╚' || e2e_fail "$what: Ctrl+C: the last screen does not end above the ^C"
  e2e_screen | grep -qF "Laufwerk A:" || e2e_fail "$what: Ctrl+C: the drive menu is not on the last screen"
  [ "$(e2e_colours "$final" bg)$(e2e_colours "$final" fg)" = "----" ] ||
    e2e_fail "$what: Ctrl+C: the ^C line is not in the default colours"
  [ "$(e2e_colours $((final + 1)) bg)" = "" ] || e2e_fail "$what: Ctrl+C: colours after the ^C line"
done
e2e_pass
