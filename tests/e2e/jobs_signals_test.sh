#!/usr/bin/env bash
# A signal in the middle of a run with --jobs: three images are being
# filled side by side (every host write slowed down) when SIGTERM comes.
# Every fill under way is taken away first, the lines of the images begun
# stand in the order of the images, the images after them are not touched,
# and the exit code is 143.
source "$(dirname "$0")/lib.sh"
e2e_init jobs-signals "$1"
export MTOOLS_SKIP_CHECK=1
# A fill of a 360 KB image makes about 15 host writes: slowed so, three
# side by side take a second or more, and twelve images leave some
# untouched when the signal comes, even under ThreadSanitizer.
e2e_slow_program 0.05
d="$E2E_DIR"
count=12
images=()
for i in $(seq 1 $count); do
  e2e_new_floppy "$d/$i.img" 360
  cp "$d/$i.img" "$d/$i.before"
  images+=("$d/$i.img")
done

"$E2E_PROGRAM" --protect --jobs 3 "${images[@]}" </dev/null >"$d/out" 2>"$d/err" &
tracer=$!
for ((i = 0; i < 400; i++)); do
  grep -q ': ' "$d/out" 2>/dev/null && break
  sleep 0.05
done
grep -q ': ' "$d/out" || e2e_fail "no line came: $(cat "$d/out" "$d/err")"
sleep 0.2
pid="$(pgrep -P "$tracer" | head -n 1)"
[ -n "$pid" ] || e2e_fail "no program process"
kill -s TERM "$pid"
wait "$tracer"
rc=$?
[ "$rc" = 143 ] || e2e_fail "exit code $rc, expected 143: $(cat "$d/out" "$d/err")"

told=$(grep -c '' "$d/out")
[ "$told" -ge 1 ] && [ "$told" -lt "$count" ] || e2e_fail "$told lines of $count: $(cat "$d/out")"
grep -qF "zelbor: stopped by SIGTERM after $told of $count images; the rest were not touched" "$d/err" ||
  e2e_fail "stderr: $(cat "$d/err")"
stopped=0
n=0
while IFS= read -r line; do
  n=$((n + 1))
  case "$line" in
    "$d/$n.img: protected now, 708 units (362,496 bytes) of fill") ;;
    "$d/$n.img: stopped by SIGTERM; the partial protection file was taken away; "*) stopped=$((stopped + 1)) ;;
    *) e2e_fail "line $n: $line" ;;
  esac
done <"$d/out"
[ "$stopped" -ge 1 ] || e2e_fail "no fill was under way when the signal came: $(cat "$d/out")"
for i in $(seq 1 $count); do
  fsck.fat -n "$d/$i.img" >/dev/null || e2e_fail "fsck.fat finds $i.img damaged"
  if [ "$i" -gt "$told" ]; then
    cmp -s "$d/$i.img" "$d/$i.before" || e2e_fail "$i.img was touched after the signal"
  elif ! grep -qF "$d/$i.img: protected now" "$d/out"; then
    mdir -a -i "$d/$i.img" '::?ZELBOR!.$$$' >/dev/null 2>&1 && e2e_fail "$i.img: the partial fill file is left"
  fi
done
e2e_pass
