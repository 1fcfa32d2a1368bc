#!/usr/bin/env bash
# q or Esc on the notice of a too small terminal, while a protection is
# being written: the program ends (exit code 0), but through its own key
# test, so the writing is aborted and the partial fill file deleted first;
# a line on stderr says so, since the exit code cannot.
source "$(dirname "$0")/lib.sh"
e2e_init quit-on-notice "$1"
export MTOOLS_SKIP_CHECK=1
e2e_slow_program 0.12
image="$E2E_DIR/notice-360k.img"

for key in q Escape; do
  e2e_stop_server
  e2e_new_floppy "$image" 360
  e2e_start -- "$image"
  e2e_start_fill
  e2e_wait_for_text "◙" 20
  e2e_resize 80 24
  e2e_wait_for_text "80x25"
  e2e_keys "$key"
  e2e_wait_exit 20
  [ "$(e2e_exit_code)" = 0 ] || e2e_fail "$key: exit code $(e2e_exit_code), expected 0"
  e2e_check_restored
  e2e_check_fill_removed "$image" "$key"
  e2e_screen | tr -d '\n' | grep -qF "zelbor: $image: quit while the protection was being written: the writing was stopped and the partial protection file taken away; the disk is as it was" ||
    e2e_fail "$key: stderr does not say what the quit stopped"
done
e2e_pass
