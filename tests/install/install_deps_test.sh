#!/usr/bin/env bash
# scripts/install-deps.sh away from Debian's packages (ZELBOR_DEPS_CHECK=tools
# makes it look for the tools themselves, as on any other system): with
# everything there it lets the build go on and says nothing; without some
# tools it names exactly those, in words that fit any system, and stops;
# what a mode does not need does not stop it.
set -uo pipefail
source_dir=$2
name=install_deps
script=$source_dir/scripts/install-deps.sh
fail() { echo "FAIL: $name: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zelbor-deps-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# run NAME PATH MODE: exit status in $status, stderr in $work/NAME.err
run() {
  env -u CXX PATH="$2" ZELBOR_DEPS_CHECK=tools bash "$script" "$3" >"$work/$1.out" 2>"$work/$1.err"
  status=$?
}

# A PATH of every command here but the ones named.
path_without() {  # DIR NAME...
  local dir=$1 entry command
  shift
  mkdir -p "$dir"
  local IFS=:
  for entry in $PATH; do
    [ -d "$entry" ] || continue
    for command in "$entry"/*; do
      [ -x "$command" ] && [ ! -e "$dir/${command##*/}" ] && ln -s "$command" "$dir/${command##*/}"
    done
  done
  for command in "$@"; do rm -f "$dir/$command"; done
}

run everything "$PATH" all
[ "$status" = 0 ] || fail "with every tool there: exit $status: $(cat "$work/everything.err")"
[ -s "$work/everything.err" ] && fail "with every tool there it says: $(cat "$work/everything.err")"

path_without "$work/no-tmux" tmux mformat
run no-tmux "$work/no-tmux" all
[ "$status" = 1 ] || fail "without tmux and mformat: exit $status"
grep -q "tmux" "$work/no-tmux.err" || fail "tmux not named: $(cat "$work/no-tmux.err")"
grep -q "mtools" "$work/no-tmux.err" || fail "mtools not named: $(cat "$work/no-tmux.err")"
[ "$(grep -c '^  - ' "$work/no-tmux.err")" = 2 ] || fail "names more than was missing: $(cat "$work/no-tmux.err")"
grep -qi "apt\|debian" "$work/no-tmux.err" && fail "speaks of Debian elsewhere: $(cat "$work/no-tmux.err")"
run no-tmux-program "$work/no-tmux" program
[ "$status" = 0 ] || fail "the program needs no tmux or mtools, yet: $(cat "$work/no-tmux-program.err")"
run no-tmux-demo "$work/no-tmux" demo
[ "$status" = 1 ] && grep -q "mtools" "$work/no-tmux-demo.err" && ! grep -q tmux "$work/no-tmux-demo.err" ||
  fail "demo without mtools: exit $status: $(cat "$work/no-tmux-demo.err")"

compilers=()
for directory in ${PATH//:/ }; do
  for command in "$directory"/c++* "$directory"/g++* "$directory"/clang++*; do
    [ -e "$command" ] && compilers+=("${command##*/}")
  done
done
path_without "$work/no-compiler" "${compilers[@]}"
run no-compiler "$work/no-compiler" program
[ "$status" = 1 ] || fail "without a C++ compiler: exit $status"
grep -q "C++20 compiler" "$work/no-compiler.err" || fail "no compiler not named: $(cat "$work/no-compiler.err")"

run bad-mode "$PATH" everything
[ "$status" = 2 ] || fail "an unknown mode: exit $status"

echo "PASS: $name"
