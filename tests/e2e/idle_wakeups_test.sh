#!/usr/bin/env bash
# While the program waits for the user (a menu that also polls the mouse,
# the info screen, a message box) it sleeps in the kernel until input or a
# signal comes: it does not wake up many times a second to look. The wait
# calls it makes are counted with strace over a quiet second and a half.
source "$(dirname "$0")/lib.sh"
e2e_init idle-wakeups "$1"
export MTOOLS_SKIP_CHECK=1
command -v strace >/dev/null || e2e_fail "strace is not installed"
image="$E2E_DIR/idle-360k.img"
mformat -C -i "$image" -f 360 -N 19940517 :: || e2e_fail "mformat failed"
trace="$E2E_DIR/waits"
cat >"$E2E_DIR/traced.sh" <<TRACED
#!/bin/sh
# LeakSanitizer cannot work under a tracer.
ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0"
export ASAN_OPTIONS
exec strace -f -qq -o "$trace" -e trace=poll,ppoll,select,pselect6,epoll_wait,epoll_pwait,nanosleep,clock_nanosleep,read "$E2E_PROGRAM" "\$@"
TRACED
chmod +x "$E2E_DIR/traced.sh"
E2E_PROGRAM="$E2E_DIR/traced.sh"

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
