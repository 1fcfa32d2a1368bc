#!/usr/bin/env bash
# scripts/skipped-tests.sh on what this system's CTest writes: a small
# project whose tests skip as the suite's do (an end-to-end script's
# "SKIP:" line and exit code 77, GoogleTest's "Skipped" and its message,
# one without any reason), beside tests that pass (one of them printing a
# "SKIP:" line) and fail. Each skipped test is named with its reason, the
# others are not, and the summary counts the skips by reason.
set -uo pipefail
source_dir=$2
name=skipped_tests
script=$source_dir/scripts/skipped-tests.sh
fail() { echo "FAIL: $name: $*" >&2; exit 1; }
# One order of sorted lines, whatever the locale.
export LC_ALL=C
command -v ctest >/dev/null && command -v cmake >/dev/null || fail "cmake and ctest are not installed"

work=$(mktemp -d "${TMPDIR:-/tmp}/zelbor-skipped-tests.XXXXXX")
trap 'rm -rf "$work"' EXIT

cat >"$work/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(skips NONE)
enable_testing()
function(script_test name text code)
  add_test(NAME ${name} COMMAND sh -c "printf '${text}'; exit ${code}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
script_test(e2e.loop_one "starting\\nSKIP: loop-one: needs root for a loop device\\n" 77)
script_test(e2e.loop_two "SKIP: loop-two: needs root for a loop device\\n" 77)
script_test(e2e.silent "" 77)
script_test(e2e.passes "SKIP: passes: a line, not a skip\\n" 0)
script_test(e2e.fails "FAIL: fails: as planned\\n" 1)
function(gtest_like name message)
  add_test(NAME ${name} COMMAND sh -c "printf '[ RUN      ] ${name}\\n/src/x_test.cpp:12: Skipped\\n${message}\\n\\n[  SKIPPED ] ${name} (0 ms)\\n'")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()
gtest_like(Disks.Immutable "no immutable files here: chattr +i failed")
gtest_like(Disks.TwoLines "first line\\nsecond line")
# Two reasons that differ in their scratch folders alone, one of them
# inside a SCOPED_TRACE: the summary counts them as one.
gtest_like(Disks.Traced "no immutable files here: chattr +i failed on /tmp/zelbor-disk-Ab12Cd/disk.img\\nGoogle Test trace:\\n/src/x_test.cpp:9: 720k")
gtest_like(Disks.Traced2 "no immutable files here: chattr +i failed on /tmp/zelbor-disk-Zz99Yy/disk.img")
EOF
cmake -S "$work" -B "$work/build" >"$work/cmake.log" 2>&1 || fail "cmake: $(cat "$work/cmake.log")"
ctest --test-dir "$work/build" -j 3 -O "$work/build/.ctest-console-part.log" >"$work/ctest.log" 2>&1 &&
  fail "the failing test did not fail: $(cat "$work/ctest.log")"

bash "$script" show "$work/build" part >"$work/show.out" 2>"$work/show.err" || fail "show: $(cat "$work/show.err")"
cat >"$work/show.want" <<EOF
Skipped in $work/build (part), 7 test(s), with the reasons they gave:
  Disks.Immutable: no immutable files here: chattr +i failed
  Disks.Traced2: no immutable files here: chattr +i failed on /tmp/zelbor-disk-Zz99Yy/disk.img
  Disks.Traced: no immutable files here: chattr +i failed on /tmp/zelbor-disk-Ab12Cd/disk.img
  Disks.TwoLines: first line second line
  e2e.loop_one: needs root for a loop device
  e2e.loop_two: needs root for a loop device
  e2e.silent: (no reason given)
EOF
# CTest lists the tests in its own order; the check does not depend on it.
{ head -n 1 "$work/show.out"; tail -n +2 "$work/show.out" | sort; } >"$work/show.sorted"
diff "$work/show.want" "$work/show.sorted" >"$work/show.diff" || fail "show: $(cat "$work/show.diff")"
[ "$(wc -l <"$work/build/.tests-skipped-part")" = 7 ] || fail "the kept list: $(cat "$work/build/.tests-skipped-part")"

bash "$script" summary "$work/build" >"$work/summary.out" 2>&1 || fail "summary: $(cat "$work/summary.out")"
cat >"$work/summary.want" <<'EOF'
Skipped: 7 test run(s) in all, by reason:
  2 x needs root for a loop device
  2 x no immutable files here: chattr +i failed on /tmp/zelbor-disk-XXXXXX/disk.img
  1 x (no reason given)
  1 x first line second line
  1 x no immutable files here: chattr +i failed
EOF
diff "$work/summary.want" "$work/summary.out" >"$work/summary.diff" || fail "summary: $(cat "$work/summary.diff")"

# A run without skips shows nothing, and leaves no list from before.
ctest --test-dir "$work/build" -R 'passes' -O "$work/build/.ctest-console-part.log" >/dev/null 2>&1 ||
  fail "the passing test failed"
bash "$script" show "$work/build" part >"$work/none.out" 2>&1 || fail "show without skips: $(cat "$work/none.out")"
[ -s "$work/none.out" ] && fail "show without skips printed: $(cat "$work/none.out")"
[ -e "$work/build/.tests-skipped-part" ] && fail "the list of an earlier run stayed"
echo "PASS: $name"
