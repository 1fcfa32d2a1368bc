#!/usr/bin/env bash
# While the program waits for the user (a menu that also polls the mouse,
# the info screen, a message box) it sleeps in the kernel until input or a
# signal comes: it does not wake up many times a second to look. The wait
# calls it makes are counted with strace over a quiet second and a half.
source "$(dirname "$0")/lib.sh"
e2e_init idle-wakeups "$1"
export MTOOLS_SKIP_CHECK=1
image="$E2E_DIR/idle-360k.img"
e2e_new_floppy "$image" 360
trace="$E2E_DIR/waits"
e2e_traced_program -f -qq -o "$trace" \
  -e trace=poll,ppoll,select,pselect6,epoll_wait,epoll_pwait,nanosleep,clock_nanosleep,read

quiet_waits() {  # WHAT: wait calls during 1.5 s of nothing
  local before after
  sleep 0.3
  before="$(wc -l <"$trace")"
  sleep 1.5
  after="$(wc -l <"$trace")"
  local calls=$((after - before))
  [ "$calls" -le 4 ] || e2e_fail "$1: $calls calls in 1.5 s of waiting: $(tail -n 5 "$trace")"
}

e2e_start -- "$image"
e2e_wait_for_text "Orbelind's"
quiet_waits "the info screen"
e2e_keys Space
e2e_wait_for_text "Funktionsauswahl:"
quiet_waits "the drive menu"
e2e_keys Down
quiet_waits "the drive menu after a key"
e2e_keys Enter
e2e_wait_for_text "Keine Diskette im Laufwerk !"
quiet_waits "a message box"
e2e_keys Space
e2e_wait_for_text "Funktionsauswahl:"
e2e_text P
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_pass
