#!/usr/bin/env bash
# Runs a command of the ThreadSanitizer build: a test binary, or an
# end-to-end script that starts the program.
#
#   tsan_run.sh REPORTS COMMAND [ARGS ...]
#
# Every process it starts writes what ThreadSanitizer finds into the folder
# REPORTS (which tsan_reports.sh checks), not onto its terminal: the program
# of an end-to-end test has only its tmux pane.
#
# ThreadSanitizer also needs the program's memory at the places it expects.
# Newer kernels scatter mappings over more address bits (vm.mmap_rnd_bits
# above 28) than this runtime copes with, and a binary then ends at once
# ("FATAL: ThreadSanitizer: unexpected memory mapping"). So the command runs
# with address space randomisation off, which every process it starts
# keeps: setarch -R, where the system allows it (a container may not).
# Otherwise it runs as it is, which works where the kernel randomises 28
# bits or fewer.
set -u
reports=$1
shift
# Quoted for the runtime's parser, which would end the path at a blank.
# The end-to-end tests' processes of another user report elsewhere and
# bring their reports here (tests/e2e/lib.sh, e2e_run_as).
export TSAN_OPTIONS="log_path='$reports/report':second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
export ZELBOR_TSAN_REPORTS="$reports"
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$@"
fi
bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)
if [ "$bits" -gt 28 ]; then
  echo "tsan_run.sh: this kernel randomises $bits address bits and setarch -R is not allowed" \
    "here; ThreadSanitizer may not start (sysctl vm.mmap_rnd_bits=28 lets it)" >&2
fi
exec "$@"
