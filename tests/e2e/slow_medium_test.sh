#!/usr/bin/env bash
# On a slow medium (every host write of the image delayed by strace) the
# map shows each chunk as it is written: its W cells are on the terminal
# while the disk works on it, its written mark after; the screen is
# sampled from outside, as a user would see it.
source "$(dirname "$0")/lib.sh"
e2e_init slow-medium "$1"
export MTOOLS_SKIP_CHECK=1
image="$E2E_DIR/fresh-160k.img"
e2e_new_floppy "$image" 160

e2e_slow_program 0.15
e2e_start -- "$image"
e2e_wait_for_text "Orbelind's" 20
e2e_keys Space
e2e_wait_for_text "Funktionsauswahl:"
e2e_keys Enter
e2e_wait_for_text "Schreiben Schutzfüllung" 20
e2e_keys Enter

# Each sample: the W cells and the written cells of the map area.
samples="$E2E_DIR/samples"
: >"$samples"
for _ in $(seq 1 600); do
  screen="$(e2e_screen)"
  echo "$screen" | sed -n '2,20p' |
    perl -CSA -Mutf8 -ne '$_ = substr($_, 1, 78); $w += () = /W/g; $d += () = /◙/g;
      END { print 0 + $w, " ", 0 + $d, "\n" }' >>"$samples"
  echo "$screen" | grep -qF "Diskette mit Füllbytes geschützt !" && break
  sleep 0.05
done
grep -qF "Diskette mit Füllbytes geschützt !" <<<"$screen" || e2e_fail "the fill did not end"

# 313 units in 8 chunks (64, 64, 64, 64, 32, 16, 8, 1): while each is
# written the map shows W cells next to the chunks written before it.
writing_states=$(awk '$1 > 0 { print $2 }' "$samples" | sort -un | wc -l)
[ "$writing_states" -eq 8 ] || {
  sort -u "$samples" >&2
  e2e_fail "W cells seen during $writing_states chunks of 8 (W count, written count per sample above)"
}
# Every chunk's W cells turn into its written mark: a sample with no W
# shows more written cells than any sample during the writing.
last_writing=$(awk '$1 > 0 { print $2 }' "$samples" | sort -n | tail -n 1)
done_cells=$(awk '$1 == 0 { print $2 }' "$samples" | sort -n | tail -n 1)
[ "${done_cells:-0}" -gt "$last_writing" ] || e2e_fail "the last chunk never showed as written"

e2e_keys Space
sleep 0.3
e2e_keys Enter
e2e_wait_exit 30
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
fsck.fat -n "$image" >/dev/null || e2e_fail "fsck.fat found problems"
e2e_pass
