#!/usr/bin/env bash
# The tests a suite skipped, each with the reason it gave, for `make test`
# and `make test-normal` (and the others). CTest itself names a skipped
# test only; the reason is in the test's output, which CTest keeps in its
# log of the run (Testing/Temporary/LastTest.log).
#
#   skipped-tests.sh show BUILD PART   after one CTest run in BUILD, whose
#                                      console output is in
#                                      BUILD/.ctest-console-PART.log: each
#                                      skipped test with its reason, kept in
#                                      BUILD/.tests-skipped-PART as well
#   skipped-tests.sh summary BUILD...  the skips of every part of those
#                                      builds, counted by reason
#
# A test gives its reason as an end-to-end script does (a line "SKIP:
# NAME: REASON" before exit code 77), or as GoogleTest's GTEST_SKIP() does
# (a line "FILE:LINE: Skipped" followed by the message, and then perhaps
# by "Google Test trace:" and the places of the SCOPED_TRACE it is in,
# which are no part of the reason).
set -u

usage() { echo "usage: skipped-tests.sh show BUILD PART | summary BUILD..." >&2; exit 2; }

# Lines "NUMBER<TAB>NAME" of the tests that CTest's console output lists
# as skipped ("The following tests did not run:", "N - NAME (Skipped)").
skipped_in_console() {  # CONSOLE-LOG
  awk '
    /^The following tests did not run:/ { listing = 1; next }
    listing && /^[ \t]*$/ { listing = 0; next }
    listing && / \(Skipped\)$/ {
      line = $0
      sub(/^[ \t]*/, "", line)
      sub(/ \(Skipped\)$/, "", line)
      number = line; sub(/ - .*/, "", number)
      name = line; sub(/^[0-9]+ - /, "", name)
      # A parameterised GoogleTest case repeats its parameter after the name.
      sub(/  # GetParam\(\) = .*/, "", name)
      print number "\t" name
    }' "$1"
}

# Lines "NUMBER<TAB>REASON": the reason each test's output gave, from
# CTest's log of the run.
reasons_in_log() {  # LAST-TEST-LOG
  awk '
    function keep(text) {
      gsub(/[ \t]+$/, "", text)
      if (number != "" && text != "" && !(number in reason)) {
        reason[number] = text
        print number "\t" text
      }
    }
    /^[0-9]+\/[0-9]+ Test: / { number = $0; sub(/\/.*/, "", number); output = 0; message = 0; next }
    /^Output:$/ { output = 1; next }
    /^<end of output>$/ { if (message) keep(text); output = 0; message = 0; next }
    !output { next }
    message {
      if ($0 ~ /^[ \t]*$/ || $0 ~ /^\[  SKIPPED \]/ || $0 ~ /^Google Test trace:$/) { keep(text); message = 0 }
      else text = text (text == "" ? "" : " ") $0
      next
    }
    /^SKIP: / { line = $0; sub(/^SKIP: [^:]*: /, "", line); sub(/^SKIP: /, "", line); keep(line); next }
    /: Skipped$/ { message = 1; text = ""; next }
  ' "$1"
}

show() {  # BUILD PART
  local build=$1 part=$2
  local console=$build/.ctest-console-$part.log log=$build/Testing/Temporary/LastTest.log
  local kept=$build/.tests-skipped-$part
  rm -f "$kept"
  [ -f "$console" ] || return 0
  local skipped
  skipped=$(skipped_in_console "$console")
  [ -n "$skipped" ] || return 0
  local reasons=""
  [ -f "$log" ] && reasons=$(reasons_in_log "$log")
  # NAME<TAB>REASON for each skipped test, in CTest's order.
  awk -F '\t' -v none="(no reason given)" '
    FNR == NR { reason[$1] = $2; next }
    { print $2 "\t" (($1 in reason) ? reason[$1] : none) }
  ' <(printf '%s\n' "$reasons") <(printf '%s\n' "$skipped") >"$kept"
  echo "Skipped in $build ($part), $(wc -l <"$kept") test(s), with the reasons they gave:"
  awk -F '\t' '{ print "  " $1 ": " $2 }' "$kept"
}

summary() {  # BUILD...
  local build files=()
  for build in "$@"; do
    for file in "$build"/.tests-skipped-*; do
      [ -f "$file" ] && files+=("$file")
    done
  done
  [ ${#files[@]} -gt 0 ] || return 0
  local total
  total=$(cat "${files[@]}" | wc -l)
  echo "Skipped: $total test run(s) in all, by reason:"
  # A reason that names a test's scratch folder (zelbor-disk-XXXXXX,
  # zelbor-e2e-NAME.XXXXXX) is the same reason whatever folder it was.
  cut -f 2- "${files[@]}" |
    sed -E 's#(zelbor-[A-Za-z0-9_-]*[.-])[A-Za-z0-9]{6}(/|$|[^A-Za-z0-9])#\1XXXXXX\2#g' |
    sort | uniq -c | sort -k1,1nr -k2 | sed -E 's/^ *([0-9]+) /  \1 x /'
}

case ${1:-} in
  show) [ $# -eq 3 ] || usage; show "$2" "$3" ;;
  summary) shift; summary "$@" ;;
  *) usage ;;
esac
