#!/usr/bin/env bash
# Runs the benchmarks of a build: `make bench`.
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/protection_fill_bench" "${RUNS:-7}" "$work"
