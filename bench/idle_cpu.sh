#!/usr/bin/env bash
# Processor time that zelbor uses while it waits for the user, on a real
# terminal (tmux): on the info screen (a blocking key read) and in the main
# menu (which also polls the mouse). Prints the share of one core.
#
# Usage: idle_cpu.sh PATH/TO/zelbor [SECONDS]
set -euo pipefail
program=$(realpath "$1")
seconds=${2:-5}
source "$(dirname "$0")/../tests/e2e/lib.sh"
e2e_init idle-cpu "$program"
export MTOOLS_SKIP_CHECK=1
mformat -C -i "$E2E_DIR/idle.img" -f 1440 :: >/dev/null
e2e_start -- "$E2E_DIR/idle.img"
e2e_wait_for_text "Orbelind's"
pid="$(e2e_program_pid)"
hz=$(getconf CLK_TCK)

measure() {  # LABEL
  local before after
  before="$(e2e_cpu_ticks "$pid")"
  sleep "$seconds"
  after="$(e2e_cpu_ticks "$pid")"
  awk -v label="$1" -v t=$((after - before)) -v s="$seconds" -v hz="$hz" \
    'BEGIN { printf "%-22s %3d ticks in %d s = %.2f %% of one core\n", label, t, s, 100 * t / (s * hz) }'
}

measure "info screen (key read)"
e2e_keys Space
e2e_wait_for_text "Funktionsauswahl:"
measure "main menu (key+mouse)"
e2e_keys Escape
echo "target: well under 1 %"
