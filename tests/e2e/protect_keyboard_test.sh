#!/usr/bin/env bash
# Protecting a fresh 1.44 MB image with the keyboard on a real terminal:
# the info screen, the drive menu, the map, the operation menu with write
# highlighted, the success message, the end; then the image as the real
# tools see it.
source "$(dirname "$0")/lib.sh"
e2e_init protect-keyboard "$1"
export MTOOLS_SKIP_CHECK=1
image="$E2E_DIR/fresh-1440k.img"
mformat -C -i "$image" -f 1440 -N 19940517 :: || e2e_fail "mformat failed"
printf 'Hallo Diskette\r\n' >"$E2E_DIR/hallo.txt"
mcopy -i "$image" "$E2E_DIR/hallo.txt" ::HALLO.TXT || e2e_fail "mcopy failed"

e2e_start -- "$image"
e2e_wait_for_text "Orbelind's"
e2e_keys Space
e2e_wait_for_text "Funktionsauswahl:"
# The drive menu with drive A: highlighted (black on light grey).
[ "$(e2e_colours 22 bg | cut -c14-27)" = "77777777777777" ] || e2e_fail "drive A: not highlighted"
e2e_row 23 | grep -qF "Laufwerk B:" || e2e_fail "no drive B: item"
e2e_keys Enter
# The map: marker cells, the file's unit, free units; write highlighted.
e2e_wait_for_text "Schreiben Schutzfüllung"
row2="$(e2e_row 2)"
[ "${row2:0:2}" = "║B" ] || e2e_fail "no B marker: $row2"
e2e_row 2 | grep -qF "▒" || e2e_fail "no free units on the map"
[ "$(e2e_colours 22 bg | cut -c44-68)" = "7777777777777777777777777" ] || e2e_fail "write not highlighted"
e2e_keys Enter
e2e_wait_for_text "Diskette mit Füllbytes geschützt !"
e2e_row 13 | grep -qF "Diskette mit Füllbytes geschützt !" || e2e_fail "message not on row 13"
e2e_row 2 | grep -qF "◙" || e2e_fail "the map does not show the written fill"
e2e_keys Space
# The next pass: the map is gone and the end is highlighted.
for _ in $(seq 1 40); do
  [ "$(e2e_colours 24 bg | cut -c14-27)" = "77777777777777" ] && break
  sleep 0.05
done
[ "$(e2e_colours 24 bg | cut -c14-27)" = "77777777777777" ] || e2e_fail "Programmende not highlighted"
e2e_row 2 | grep -qF "◙" && e2e_fail "the map is still on the screen"
e2e_keys Enter
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_check_restored

e2e_check_filled_floppy "$image" HALLO.TXT "$E2E_DIR/hallo.txt"
e2e_pass
