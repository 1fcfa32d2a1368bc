#!/usr/bin/env bash
# The man page and the README name every field of the JSON objects the
# program prints (a dry run's too) and every outcome word its sources can
# give, so that neither falls behind the program.
set -uo pipefail
source_dir=$2
zelbor=$(realpath "$3")
name=json_fields
fail() { echo "FAIL: $name: $*" >&2; failed=1; }
failed=0
command -v jq >/dev/null || { echo "FAIL: $name: jq is not installed" >&2; exit 1; }
command -v mformat >/dev/null || { echo "FAIL: $name: mtools is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zelbor-json-fields-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
MTOOLS_SKIP_CHECK=1 mformat -C -i "$work/a.img" -f 360 :: || { fail "mformat failed"; exit 1; }

fields=$({ "$zelbor" --status --json "$work/a.img"; "$zelbor" --protect --dry-run --json "$work/a.img"; } |
  jq -r 'keys_unsorted[]' | sort -u)
[ "$(echo "$fields" | wc -l)" -ge 13 ] || { fail "too few fields: $fields"; exit 1; }
# The outcomes are the rows of the one table that names them.
outcomes=$(grep -oE '\{ImageOutcome::[A-Za-z]+, "[a-z_]+"' "$source_dir"/program/image_outcome.cpp |
  sed 's/.*"\(.*\)"/\1/' | sort -u)
[ "$(echo "$outcomes" | wc -l)" -ge 10 ] || { fail "too few outcome words in the sources: $outcomes"; exit 1; }

# The man page's JSON OBJECTS section as a reader sees it.
if command -v mandoc >/dev/null; then
  mandoc -Tascii -O width=200 "$source_dir/docs/zelbor.1" >"$work/man.txt"
else
  groff -man -Tascii -P-c -rLL=200n "$source_dir/docs/zelbor.1" >"$work/man.txt" 2>/dev/null
fi
sed 's/.\x08//g' "$work/man.txt" | awk '/^[A-Z]/ { section = $0; next } section == "JSON OBJECTS"' >"$work/json"
[ -s "$work/json" ] || { fail "the man page has no JSON OBJECTS section"; exit 1; }
readme=$source_dir/README.md

for field in $fields; do
  grep -qwF -- "$field" "$work/json" || fail "the man page's JSON OBJECTS lacks the field $field"
  grep -qF -- "| \`$field\` |" "$readme" || fail "the README's table of JSON fields lacks $field"
done
for outcome in $outcomes; do
  grep -qE "^ {5,}$outcome( |$)" "$work/json" || fail "the man page's JSON OBJECTS lacks the outcome $outcome"
  grep -qF -- "\`$outcome\`" "$readme" || fail "the README lacks the outcome $outcome"
done
[ "$failed" = 0 ] || exit 1
echo "PASS: $name ($(echo $fields | wc -w) fields, $(echo $outcomes | wc -w) outcomes)"
