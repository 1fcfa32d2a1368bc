#!/usr/bin/env bash
# The info screen on a real terminal: the title on the top frame line, the
# first info rows in their colours, then Esc ends the run with exit code 0
# and the terminal is handed back as it was.
source "$(dirname "$0")/lib.sh"
e2e_init info-screen "$1"
e2e_start --

title=" Orbelind's \"Zel-bor!\" V1.2 "
e2e_wait_for_text "$title"
row1="$(e2e_row 1)"
[ "${row1:26:${#title}}" = "$title" ] || e2e_fail "title not from column 27: '$row1'"
[ "${row1:0:1}" = "╔" ] && [ "${row1:79:1}" = "╗" ] || e2e_fail "no double frame on row 1: '$row1'"
e2e_row 2 | grep -qF "Völlig neu: Virenschutz durch Diskettenfüllen mit \"Zel-bor!\"" ||
  e2e_fail "row 2 text: $(e2e_row 2)"
e2e_row 3 | grep -qF "Dieses Programm basiert auf der einfachen Tatsache" || e2e_fail "row 3 text"

# The colours cell by cell (see e2e_colours): the title black on cyan, the
# red bars exactly as wide as their texts, white on blue elsewhere.
repeat() { printf "%${2}s" "" | tr ' ' "$1"; }
expect_colours() {  # ROW bg|fg EXPECTED
  local got
  got="$(e2e_colours "$1" "$2")"
  [ "$got" = "$3" ] || e2e_fail "row $1 $2 colours: got $got, expected $3"
}
expect_colours 1 bg "$(repeat 4 26)$(repeat 6 28)$(repeat 4 26)"
expect_colours 1 fg "$(repeat F 26)$(repeat 0 28)$(repeat F 26)"
expect_colours 2 bg "$(repeat 4 9)$(repeat 1 62)$(repeat 4 9)"
expect_colours 2 fg "$(repeat F 80)"
for row in 3 4 5 6 7 8; do
  expect_colours "$row" bg "$(repeat 4 80)"
done
expect_colours 9 bg "$(repeat 4 14)$(repeat 1 52)$(repeat 4 14)"

[ "$(e2e_format '#{mouse_any_flag} #{mouse_sgr_flag}')" = "1 1" ] ||
  e2e_fail "mouse reporting not switched on"

e2e_keys Escape
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_check_restored
e2e_pass
