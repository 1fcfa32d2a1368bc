#!/usr/bin/env bash
# q or Esc on the notice of a too small terminal, while a protection is
# being written: the program ends (exit code 0), but through its own key
# test, so the writing is aborted and the partial fill file deleted first.
source "$(dirname "$0")/lib.sh"
e2e_init quit-on-notice "$1"
export MTOOLS_SKIP_CHECK=1
e2e_slow_program 0.03
image="$E2E_DIR/notice-360k.img"

for key in q Escape; do
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
  for ((i = 0; i < 100; i++)); do tmux -L "$E2E_SOCKET" has-session 2>/dev/null || break; sleep 0.05; done
  rm -f "$image"
  mformat -C -i "$image" -f 360 -N 19940517 :: || e2e_fail "mformat failed"
  e2e_start -- "$image"
  e2e_wait_for_text "Orbelind's"
  e2e_keys Space
  e2e_wait_for_text "Funktionsauswahl:"
  e2e_keys Enter
  e2e_wait_for_text "Schreiben Schutzfüllung"
  e2e_keys Enter
  e2e_wait_for_text "◙" 20
  e2e_resize 80 24
  e2e_wait_for_text "80x25"
  e2e_keys "$key"
  e2e_wait_exit 20
  [ "$(e2e_exit_code)" = 0 ] || e2e_fail "$key: exit code $(e2e_exit_code), expected 0"
  e2e_check_restored
  mdir -a -i "$image" '::?ZELBOR!.$$$' >/dev/null 2>&1 && e2e_fail "$key: the partial fill file is still there"
  fsck.fat -n "$image" >/dev/null || e2e_fail "$key: fsck.fat found problems"
done
e2e_pass
