#!/usr/bin/env bash
# The bash completion of zelbor, in a bash with bash-completion loaded and
# in a plain one: options (those that still fit the words before) and the
# languages after --lang, and for the images floppy image files in either
# case, block devices and the directories on the way, and nothing else.
set -uo pipefail
source_dir=$2
zelbor=$3
name=completion
script=$source_dir/scripts/completion/zelbor.bash
loader=/usr/share/bash-completion/bash_completion
fail() { echo "FAIL: $name: $*" >&2; exit 1; }
[ -f "$loader" ] || fail "bash-completion is not installed ($loader)"

work=$(mktemp -d "${TMPDIR:-/tmp}/zelbor-completion-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.img B.IMA c.vfd d.Flp e.dsk notes.txt image.img.bak "two words.img" fdnotes.txt
mkdir sub floppies.img
touch sub/x.img sub/y.txt

# A block device of its own: as root mknod makes one; otherwise the first
# one in /dev stands in.
block=""
mkdir dev
touch dev/fdnotes.txt
if mknod "$work/dev/fd0" b 2 0 2>/dev/null; then
  block=dev/fd0
else
  block=$(find /dev -maxdepth 1 -type b 2>/dev/null | sort | head -1)
fi

# complete BASH_COMPLETION(0|1) LINE: the candidates, one a line, sorted.
complete_line() {
  bash --norc --noprofile -c '
    [ "$1" = 1 ] && source "$3"
    source "$4" || exit 3
    COMP_LINE=$2
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    complete -p zelbor >/dev/null || exit 4
    _zelbor zelbor "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$1" "$2" "$loader" "$script" | sed '/^$/d' | sort
}

# The languages the program itself names for --lang.
languages=$("$zelbor" --lang '?' 2>&1 | sed -n 's/.*the languages are \([a-z_A-Z, ]*\).*/\1/p' | tr -d ,)
[ -n "$languages" ] || fail "zelbor --lang names no languages: $("$zelbor" --lang '?' 2>&1)"

all_options="-- --drives --dry-run --help --jobs --json --lang --palette --protect --quiet --remove --renew --status --version -h"
cores=$(nproc 2>/dev/null || echo 1)
images="B.IMA a.img c.vfd d.Flp dev e.dsk floppies.img sub two words.img"
# LINE | EXPECTED (words separated by spaces, "two words.img" kept whole)
cases=(
  "zelbor -|$all_options"
  "zelbor --st|--status"
  "zelbor --status --|-- --files0-from --jobs --json --quiet"
  "zelbor --json --status a.img --|-- --jobs"
  "zelbor --protect --quiet -|-- --dry-run --files0-from --jobs"
  "zelbor --quiet --remove --dry-run -|-- --files0-from --jobs"
  "zelbor --protect --files0-from list -|-- --dry-run --jobs --json --quiet"
  "zelbor --protect --files0-from=list -|-- --dry-run --jobs --json --quiet"
  "zelbor --status --files0-from sub/|sub/x.img sub/y.txt"
  "zelbor --status --files0 sub/|sub/x.img sub/y.txt"
  "zelbor --status --files0-from=sub/|--files0-from=sub/x.img --files0-from=sub/y.txt"
  "zelbor --json -|-- --drives --dry-run --jobs --lang --palette --protect --remove --renew --status"
  "zelbor --dry-run -|-- --files0-from --jobs --json --protect --quiet --remove --renew"
  "zelbor --dry|--dry-run"
  "zelbor --stat --js -|-- --files0-from --jobs"
  "zelbor --re|--remove --renew"
  "zelbor a.img -|-- --dry-run --jobs --json --lang --palette --protect --quiet --remove --renew --status"
  "zelbor --palette pc -|-- --dry-run --json --lang --protect --quiet --remove --renew --status"
  "zelbor --la|--lang"
  "zelbor --jo|--jobs"
  "zelbor --protect --jobs |0 $cores"
  "zelbor --status -j |0 $cores"
  "zelbor --protect --jobs=|--jobs=0 --jobs=$cores"
  "zelbor --protect --jobs 4 -|-- --dry-run --files0-from --json --quiet"
  "zelbor --status -j 4 |$images"
  "zelbor --jobs 4 --status -|-- --files0-from --json --quiet"
  "zelbor --lang |$languages"
  "zelbor --lang e|en"
  "zelbor --lang=|--lang=de --lang=en"
  "zelbor --lang=d|--lang=de"
  "zelbor --lang en -|-- --dry-run --json --palette --protect --quiet --remove --renew --status"
  "zelbor --lang=en -|-- --dry-run --json --palette --protect --quiet --remove --renew --status"
  "zelbor --pa|--palette"
  "zelbor --palette |pc terminal"
  "zelbor --palette t|terminal"
  "zelbor --palette=|--palette=pc --palette=terminal"
  "zelbor --palette terminal -|-- --dry-run --json --lang --protect --quiet --remove --renew --status"
  "zelbor --palette pc |$images"
  "zelbor --lang en |$images"
  "zelbor -- --lang |$images"
  "zelbor |$images"
  "zelbor --renew a.img |$images"
  "zelbor sub/|sub/x.img"
  "zelbor B|B.IMA B:"
  "zelbor a|a.img a:"
  "zelbor --protect b:|b:"
  "zelbor --dri|--drives"
  "zelbor --drives -|--json --quiet"
  "zelbor --drives --json -|"
  "zelbor --drives |"
  "zelbor no|"
  "zelbor -- -|"
)
[ "$block" = dev/fd0 ] && cases+=("zelbor dev/|dev/fd0" "zelbor dev/f|dev/fd0")
[ -n "$block" ] && [ "$block" != dev/fd0 ] && cases+=("zelbor $block|$block")

for with in 1 0; do
  for entry in "${cases[@]}"; do
    line=${entry%%|*}
    expected=$(echo "${entry#*|}" | sed 's/two words\.img/two_words.img/' | tr ' ' '\n' |
      sed '/^$/d; s/two_words\.img/two words.img/' | sort)
    got=$(complete_line "$with" "$line")
    [ "$got" = "$expected" ] ||
      fail "bash-completion=$with, '$line': expected [$(echo $expected)], got [$(echo $got)]"
  done
done
[ -z "$block" ] && echo "no block device to complete here: that case was left out"
echo "PASS: $name (${#cases[@]} cases, with and without bash-completion)"
