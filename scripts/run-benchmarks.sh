#!/usr/bin/env bash
# Runs the benchmarks of a build: `make bench`. Speed is measured here and
# only here, never in a test; the figures are medians of interleaved runs
# on whatever else the machine is doing, so they vary from run to run.
set -euo pipefail
build=${1:-build}
here=$(dirname "$0")
missing=()
for tool in dd head mformat mcopy mkfs.fat fsck.fat tmux; do
  command -v "$tool" >/dev/null 2>&1 || PATH="$PATH:/usr/sbin:/sbin" command -v "$tool" >/dev/null 2>&1 ||
    missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "make bench needs: ${missing[*]} (on Debian: bash scripts/install-deps.sh, as root)" >&2
  exit 1
fi
command -v strace >/dev/null 2>&1 ||
  echo "(strace is not installed: the system calls per --status image are not counted)" >&2
export PATH="$PATH:/usr/sbin:/sbin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "== whole processes: zelbor's command line against dd and head, and the targets"
"$build/bench/whole_process_bench" "$build/zelbor" "$work" "${RUNS:-7}" "${STATUS_IMAGES:-10000}" \
  "${BATCH_IMAGES:-1000}"
echo
echo "== a floppy drive: zelbor's reads and writes on a loop device, priced by the drive model"
"$build/bench/drive_model_bench" "$build/zelbor" "$work/drive"
echo
echo "== the fill on the headless machine, inside one process (no process start), against dd"
"$build/bench/protection_fill_bench" "${RUNS:-7}" "$work"
echo
echo "== processor time while waiting for the user"
bash "$here/../bench/idle_cpu.sh" "$build/zelbor" "${IDLE_SECONDS:-5}"
echo
echo "== the terminal: a 32 MB fill through tmux against the headless machine and dd; a session's writes"
bash "$here/../bench/terminal_bench.sh" "$build/zelbor" "$build/bench/headless_fill_bench" "${TERMINAL_RUNS:-5}"
