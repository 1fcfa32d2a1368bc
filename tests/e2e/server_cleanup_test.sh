#!/usr/bin/env bash
# What an end-to-end test leaves once it has ended, passed or failed:
# nothing. Its tmux server is gone, and so is the server's socket file
# (tmux itself leaves it behind, and every run of a test has a socket
# name of its own), and its scratch folder. An inner test runs the program
# to its info screen through tests/e2e/lib.sh and then ends either way.
source "$(dirname "$0")/lib.sh"
e2e_init server-cleanup "$1"
lib="$(dirname "$0")/lib.sh"

for ending in pass fail; do
  out="$E2E_DIR/$ending"
  mkdir "$out"
  # shellcheck disable=SC2016
  bash -c '
    source "$0"
    e2e_init server-cleanup-inner "$1"
    e2e_start --
    e2e_wait_for_text "Orbelind'"'"'s"
    tmux -L "$E2E_SOCKET" display -p "#{socket_path}" >"$2/socket"
    echo "$E2E_SOCKET" >"$2/name"
    echo "$E2E_DIR" >"$2/dir"
    if [ "$3" = pass ]; then e2e_pass; else e2e_fail "as planned"; fi
  ' "$lib" "$E2E_PROGRAM" "$out" "$ending" >"$out/stdout" 2>"$out/stderr"
  rc=$?
  want=0
  [ "$ending" = fail ] && want=1
  [ "$rc" = "$want" ] || e2e_fail "$ending: the inner test ended with $rc: $(cat "$out/stderr")"
  socket="$(cat "$out/socket")"
  [ -n "$socket" ] || e2e_fail "$ending: tmux named no socket"
  # The server's command line is that of the tmux that started it.
  name="$(cat "$out/name")"
  for ((i = 0; i < 40; i++)); do
    pgrep -f -- "-L $name " >/dev/null || break
    sleep 0.05
  done
  pgrep -f -- "-L $name " >/dev/null && e2e_fail "$ending: the tmux server still runs"
  [ -e "$socket" ] && e2e_fail "$ending: the socket $socket is left"
  [ -e "$(cat "$out/dir")" ] && e2e_fail "$ending: the scratch folder $(cat "$out/dir") is left"
done
e2e_pass
