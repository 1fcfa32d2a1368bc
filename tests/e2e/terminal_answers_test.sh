#!/usr/bin/env bash
# The terminal's answers to the program's start-up questions are no keys.
# rxvt-unicode ends its palette answers with a bare Esc; taken apart as
# keys they would leave the info screen, choose drive B: and renew or remove
# its protection. Over a slow link (a byte every 700 ms) the lone Esc of an
# answer would be the Esc key and end the program. Nobody types: the info
# screen stays, the image keeps every byte, and the user's Esc afterwards
# ends the run as usual. Judges spans of wall time (the bytes' gaps).
source "$(dirname "$0")/lib.sh"
e2e_init terminal-answers "$1"
export MTOOLS_SKIP_CHECK=1
command -v python3 >/dev/null || e2e_fail "python3 is not installed"
terminal="$(dirname "$0")/answering_terminal.py"

protected="$E2E_DIR/protected-360k.img"
e2e_new_floppy "$protected" 360
"$E2E_PROGRAM" --quiet --protect "$protected" || e2e_fail "could not protect the fixture"
cp "$protected" "$E2E_DIR/before.img"
unprotected="$E2E_DIR/unprotected-360k.img"
e2e_new_floppy "$unprotected" 360
cp "$unprotected" "$E2E_DIR/unprotected-before.img"

for run in "rxvt 0" "xterm 0" "rxvt 0.7"; do
  set -- $run
  python3 "$terminal" "$1" "$2" 3 "$E2E_PROGRAM" "$unprotected" "$protected" ||
    e2e_fail "$1 answering with $2 s between bytes"
  cmp -s "$protected" "$E2E_DIR/before.img" ||
    e2e_fail "$1 answering with $2 s between bytes: the protected image changed"
  cmp -s "$unprotected" "$E2E_DIR/unprotected-before.img" ||
    e2e_fail "$1 answering with $2 s between bytes: the unprotected image changed"
done
e2e_pass
