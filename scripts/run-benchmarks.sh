#!/usr/bin/env bash
# Runs the benchmarks of a build: `make bench`.
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "== protecting an empty image, against dd writing the same bytes"
"$build/bench/protection_fill_bench" "${RUNS:-7}" "$work"
echo
echo "== zelbor --protect over a folder of images, against a dd loop"
bash "$(dirname "$0")/../bench/batch_protect_bench.sh" "$build/zelbor" "${IMAGES:-200}" "$work"
echo
echo "== processor time while waiting for the user"
bash "$(dirname "$0")/../bench/idle_cpu.sh" "$build/zelbor" "${IDLE_SECONDS:-5}"
echo
echo "== the terminal: a 32 MB fill through tmux against the headless machine and dd; a session's writes"
bash "$(dirname "$0")/../bench/terminal_bench.sh" "$build/zelbor" "$build/bench/headless_fill_bench" "${TERMINAL_RUNS:-5}"
