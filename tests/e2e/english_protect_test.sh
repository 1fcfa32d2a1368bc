#!/usr/bin/env bash
# Protecting a fresh 1.44 MB image in English on a real terminal: --lang en
# wins over a ZELBOR_LANG=de in the environment; the English info screen,
# menus and message, the hot letter Q of "Quit" to end; then the image as
# the real tools see it. And ZELBOR_LANG=en alone in the plain C locale:
# the English info screen, its text intact in ASCII.
source "$(dirname "$0")/lib.sh"
e2e_init english-protect "$1"
export MTOOLS_SKIP_CHECK=1
image="$E2E_DIR/fresh-1440k.img"
e2e_new_floppy "$image" 1440
printf 'Hello disk\r\n' >"$E2E_DIR/hello.txt"
mcopy -i "$image" "$E2E_DIR/hello.txt" ::HELLO.TXT || e2e_fail "mcopy failed"

e2e_start ZELBOR_LANG=de -- --lang en "$image"
e2e_wait_for_text "Orbelind's"
e2e_row 2 | grep -qF 'Brand new: virus protection by filling disks with "Zel-bor!"' ||
  e2e_fail "row 2 is not English: $(e2e_row 2)"
e2e_screen | grep -qF "Virenschutz" && e2e_fail "German text on the English info screen"
# The headings stay red bars exactly as wide as their texts.
repeat() { printf "%${2}s" "" | tr ' ' "$1"; }
[ "$(e2e_colours 9 bg)" = "$(repeat 4 24)$(repeat 1 31)$(repeat 4 25)" ] ||
  e2e_fail "row 9 colours: $(e2e_colours 9 bg)"
e2e_keys Space
e2e_wait_for_text "Choose an action:"
e2e_row 22 | grep -qF "Drive A:" || e2e_fail "no drive A: item: $(e2e_row 22)"
e2e_row 24 | grep -qF "Quit" || e2e_fail "no Quit item: $(e2e_row 24)"
e2e_wait_highlighted 22 14 23
e2e_keys Enter
e2e_wait_for_text "Write protective fill"
e2e_row 23 | grep -qF "Delete protective fill" || e2e_fail "no delete item: $(e2e_row 23)"
e2e_row 24 | grep -qF "Renew protective fill" || e2e_fail "no renew item: $(e2e_row 24)"
e2e_wait_highlighted 22 44 67
e2e_keys Enter
e2e_wait_for_text "Disk protected with fill bytes!" 30
e2e_row 10 | grep -qF "Press any key" || e2e_fail "box title: $(e2e_row 10)"
e2e_row 13 | grep -qF "Disk protected with fill bytes!" || e2e_fail "message not on row 13"
e2e_keys Space
# The next pass has the end highlighted; its hot letter chooses it as well.
e2e_wait_highlighted 24 14 23
e2e_text q
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_check_restored

e2e_check_filled_floppy "$image" HELLO.TXT "$E2E_DIR/hello.txt"

# The plain C locale, the language from the environment alone.
e2e_stop_server
e2e_start LANG=C LC_ALL=C ZELBOR_LANG=en --
e2e_wait_for_text "Orbelind's"
e2e_row 2 | grep -qF 'Brand new: virus protection by filling disks with "Zel-bor!"' ||
  e2e_fail "row 2 in the C locale: $(e2e_row 2)"
e2e_row 10 | grep -qF "1. I pursue no commercial aims with this program." ||
  e2e_fail "row 10 in the C locale: $(e2e_row 10)"
e2e_keys Escape
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code) in the C locale, expected 0"
e2e_pass
