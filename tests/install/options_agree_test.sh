#!/usr/bin/env bash
# zelbor --help, the man page and the program agree on the options. Black
# box: the options the program knows are the option-like string literals of
# its command-line sources (program/*.cpp) and the options --help names;
# each must appear in --help and in the man page's OPTIONS section, and
# every option of that section must be one the program accepts (it does not
# answer that the option is unknown).
set -uo pipefail
source_dir=$2
zelbor=$(realpath "$3")
name=options_agree
fail() { echo "FAIL: $name: $*" >&2; failed=1; }
failed=0

work=$(mktemp -d "${TMPDIR:-/tmp}/zelbor-options-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

options_in() {  # the option words of standard input, one a line
  grep -oE '(^|[][[:space:],|(])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[^-]*//' | sort -u
}

# What the sources accept: string literals that are an option and nothing else.
sources=$(cat "$source_dir"/program/*.cpp | grep -oE '"--?[A-Za-z][A-Za-z0-9-]*"' | tr -d '"' | sort -u)
"$zelbor" --help >"$work/help" 2>&1 || { fail "zelbor --help failed: $(cat "$work/help")"; exit 1; }
help=$(options_in <"$work/help")

# The man page's OPTIONS section as a reader sees it.
page=$source_dir/docs/zelbor.1
if command -v mandoc >/dev/null; then
  mandoc -Tascii -O width=200 "$page" >"$work/man.txt"
elif command -v groff >/dev/null; then
  groff -man -Tascii -P-c -rLL=200n "$page" >"$work/man.txt" 2>/dev/null
else
  fail "neither mandoc nor groff to read the man page"
  exit 1
fi
sed 's/.\x08//g' "$work/man.txt" | awk '/^[A-Z]/ { section = $0; next } section == "OPTIONS"' >"$work/options"
[ -s "$work/options" ] || { fail "the man page has no OPTIONS section"; exit 1; }
man=$(options_in <"$work/options")

for list in sources help man; do
  [ -n "${!list}" ] || { fail "no options found in the $list"; exit 1; }
done

# An option the program does not know must be told apart, or the check
# below could not fail.
"$zelbor" --no-such-option-zz </dev/null >"$work/out" 2>&1
unknown_status=$?
grep -qi "unknown option\|unrecognized option\|invalid option" "$work/out" && [ "$unknown_status" = 2 ] ||
  { fail "an unknown option gives exit $unknown_status and: $(cat "$work/out")"; exit 1; }

accepted() {  # OPTION: the program takes it (whatever else it then says)
  (cd "$work" && timeout 10 "$zelbor" "$1" </dev/null >"$work/out" 2>&1)
  local status=$?
  # 124: timed out; 125 to 127: not run at all.
  if [ "$status" -ge 124 ] && [ "$status" -le 127 ]; then
    echo "(zelbor $1 did not run or end: status $status)" >>"$work/out"
    return 1
  fi
  ! grep -qi "unknown option\|unrecognized option\|invalid option" "$work/out"
}

accepted_from_man=""
for option in $man; do
  if accepted "$option"; then
    accepted_from_man+="$option"$'\n'
  else
    fail "the man page names $option, which the program does not accept: $(head -1 "$work/out")"
  fi
done

known=$(printf '%s\n%s\n%s\n' "$sources" "$help" "$accepted_from_man" | sed '/^$/d' | sort -u)
for option in $known; do
  grep -qxF -- "$option" <<<"$help" || fail "$option is accepted but missing from zelbor --help"
  grep -qxF -- "$option" <<<"$man" || fail "$option is accepted but missing from the man page's OPTIONS"
done

[ "$failed" = 0 ] || exit 1
echo "PASS: $name ($(echo $known))"
