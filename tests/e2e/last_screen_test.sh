#!/usr/bin/env bash
# After Ctrl+Break and after the error stop the user still sees the last
# screen: the program leaves the alternate screen, then prints the last
# 80 x 25 screen with its colours on the normal screen, followed by "^C" or
# the error stop's line, as a terminal without an alternate screen shows it.
# The error stop here is a host file size limit (ulimit -f): the write past
# it fails (the program does not die of SIGXFSZ) and the fill stops with 160.
source "$(dirname "$0")/lib.sh"
e2e_init last-screen "$1"
export MTOOLS_SKIP_CHECK=1
image="$E2E_DIR/last-1440k.img"
e2e_new_floppy "$image" 1440

# The last screen ends with its bottom frame, right above the final line;
# its separator row (row 21, four rows above the frame at row 25) is white on blue.
check_last_screen() {  # WHAT FINAL-LINE-PATTERN
  local screen final
  screen="$(e2e_screen_lines)"
  grep -qF "Funktionsauswahl:" <<<"$screen" || e2e_fail "$1: the last screen is not shown"
  final="$(grep -nE "$2" <<<"$screen" | tail -n 1 | cut -d: -f1)"
  [ -n "$final" ] || e2e_fail "$1: no final line"
  local frame
  frame="$(sed -n "$((final - 1))p" <<<"$screen")"
  [ "${frame:0:1}" = "╚" ] || e2e_fail "$1: no bottom frame above the final line"
  sed -n "$((final - 5))p" <<<"$screen" | grep -qF "Funktionsauswahl:" || e2e_fail "$1: separator row"
  [ "$(e2e_colours $((final - 5)) bg)" = "$(printf '%80s' '' | tr ' ' 4)" ] ||
    e2e_fail "$1: separator background: $(e2e_colours $((final - 5)) bg)"
  [ "$(e2e_colours $((final - 5)) fg)" = "$(printf '%80s' '' | tr ' ' F)" ] ||
    e2e_fail "$1: separator foreground: $(e2e_colours $((final - 5)) fg)"
}

# Ctrl+C in the drive menu.
e2e_start -- "$image"
e2e_open_drive_menu
e2e_keys C-c
e2e_wait_exit
[ "$(e2e_exit_code)" = 255 ] || e2e_fail "Ctrl+C: exit code $(e2e_exit_code), expected 255"
e2e_check_restored
check_last_screen "Ctrl+C" '^\^C$'
e2e_screen | grep -qF "Laufwerk A:" || e2e_fail "Ctrl+C: the drive menu is not on the last screen"

# The error stop: at most 600 blocks of 512 bytes for any file (the image
# is bigger), so the fill's writes beyond 300 KB of the image fail.
e2e_stop_server
e2e_wrap_program 'ulimit -f 600; exec'
e2e_start -- "$image"
e2e_start_fill
e2e_wait_exit
[ "$(e2e_exit_code)" = 160 ] || e2e_fail "file size limit: exit code $(e2e_exit_code), expected 160"
e2e_check_restored
check_last_screen "error stop" '^Runtime error 160 at [0-9A-F]{4}:[0-9A-F]{4}\.$'
e2e_screen | grep -qF "◙" || e2e_fail "error stop: the written part of the fill is not on the map"
# What was written stays, with normal attributes, as the error stop leaves it.
mdir -a -i "$image" '::?ZELBOR!.$$$' >/dev/null || e2e_fail "no partial fill file"
e2e_pass
