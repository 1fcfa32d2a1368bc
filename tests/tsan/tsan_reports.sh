#!/usr/bin/env bash
# The reports of the ThreadSanitizer build. Every process of its tests
# writes what it finds into one folder (the log_path of TSAN_OPTIONS), not
# onto its terminal: an end-to-end test's program has only its tmux pane.
#
#   tsan_reports.sh clear DIR   empties the folder before the tests
#   tsan_reports.sh check DIR   after them: shows every report and fails
#                               when there is one
set -u
mode=$1
dir=$2
case $mode in
  clear)
    mkdir -p "$dir" && find "$dir" -mindepth 1 -delete
    ;;
  check)
    mapfile -t reports < <(find "$dir" -type f -name 'report*' | sort)
    if [ ${#reports[@]} -eq 0 ]; then
      echo "no ThreadSanitizer reports"
      exit 0
    fi
    for report in "${reports[@]}"; do
      echo "=== $report"
      cat "$report"
    done
    echo "FAIL: ThreadSanitizer reports from ${#reports[@]} process(es); see above" >&2
    exit 1
    ;;
  *)
    echo "usage: tsan_reports.sh clear|check DIR" >&2
    exit 2
    ;;
esac
