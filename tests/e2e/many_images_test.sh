#!/usr/bin/env bash
# A collection larger than one command, as the README runs it: its xargs -P
# line, word for word, over a folder of images with blanks and quotes in
# their names, protects every one; and many runs side by side that are
# given the same images several times over never write one together (the
# locks): each image ends protected once, and fsck.fat finds it clean.
source "$(dirname "$0")/lib.sh"
e2e_init many-images "$1"
export MTOOLS_SKIP_CHECK=1
source_dir=${ZELBOR_SOURCE_DIR:?the source tree}
command -v jq >/dev/null || e2e_fail "jq is not installed"
d="$E2E_DIR"
mkdir "$d/bin" "$d/work"
ln -s "$(realpath "$E2E_PROGRAM")" "$d/bin/zelbor"
export PATH="$d/bin:$PATH"

# The README's own line.
line=$(grep -m1 "^find floppies -name '\*.img' -print0 | xargs -0 -P " "$source_dir/README.md")
[ -n "$line" ] || e2e_fail "the README has no xargs -P line"

make_folder() {  # DIR COUNT
  mkdir -p "$1/floppies"
  e2e_new_floppy "$d/template.img" 360
  local i name
  for ((i = 0; i < $2; i++)); do
    case $((i % 3)) in
      0) name="disk $i.img" ;;
      1) name="it's $i.img" ;;
      *) name="plain-$i.img" ;;
    esac
    cp "$d/template.img" "$1/floppies/$name"
  done
}

check_all_protected() {  # DIR COUNT WHAT
  local image count=0
  while IFS= read -r -d '' image; do
    count=$((count + 1))
    fsck.fat -n "$image" >/dev/null || e2e_fail "$3: fsck.fat finds $image damaged"
    [ "$(zelbor --status "$image")" = "$image: protected, 708 units (362,496 bytes) of fill, 0 free" ] ||
      e2e_fail "$3: $(zelbor --status "$image")"
  done < <(find "$1/floppies" -name '*.img' -print0)
  [ "$count" = "$2" ] || e2e_fail "$3: $count images, not $2"
}

make_folder "$d/work" 60
(cd "$d/work" && bash -c "$line") 2>"$d/err"
rc=$?
[ "$rc" = 0 ] || e2e_fail "the README's line: exit code $rc: $(cat "$d/err")"
[ "$(grep -c ': protected now, 708 units (362,496 bytes) of fill$' "$d/work/protect.log")" = 60 ] ||
  e2e_fail "the README's line: $(cat "$d/work/protect.log")"
grep -q '^zelbor: 20 images: 20 ended as asked (20 protected), 0 failed$' "$d/err" ||
  e2e_fail "no summary of a run of 20: $(cat "$d/err")"
check_all_protected "$d/work" 60 "the README's line"

# Each image named four times, to 16 runs at once of a few images each:
# what one run writes, no other writes over. A run holds its image locked
# for the whole of its operation, so another that comes meanwhile finds it
# held (DOS error 152) and writes nothing; one that comes later finds it
# protected already. Each image ends protected by exactly one run, and
# none is damaged.
rm -rf "$d/same"
make_folder "$d/same" 12
for round in 1 2 3 4; do find "$d/same/floppies" -name '*.img' -print0; done |
  xargs -0 -P 16 -n 3 zelbor --protect >"$d/same.log" 2>/dev/null
[ "$(grep -c '' "$d/same.log")" = 48 ] || e2e_fail "not one line per name: $(cat "$d/same.log")"
[ "$(grep -c ': protected now, ' "$d/same.log")" = 12 ] ||
  e2e_fail "not each image protected by exactly one run: $(cat "$d/same.log")"
check_all_protected "$d/same" 12 "runs side by side"
e2e_pass
