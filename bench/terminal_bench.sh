#!/usr/bin/env bash
# What the terminal costs: the fill of a 32 MB FAT16 image with files,
# through a real terminal (tmux, 80 x 25) from the Enter on "Schreiben
# Schutzfüllung" to the success message, against the same fill on the
# headless machine and against dd writing the same bytes with a final
# fsync, in one run, as ratios; then what a whole protect session of an
# empty 1.44 MB disk sends to the terminal (write calls and bytes, counted
# by strace on the program's writes to the tty).
#
# Usage: terminal_bench.sh PATH/TO/zelbor PATH/TO/headless_fill_bench [RUNS]
set -euo pipefail
program=$(realpath "$1")
headless=$(realpath "$2")
runs=${3:-5}
source "$(dirname "$0")/../tests/e2e/lib.sh"
e2e_init terminal-bench "$program"
export MTOOLS_SKIP_CHECK=1
command -v strace >/dev/null || e2e_fail "strace is not installed"

# The 32 MB volume: a few dozen files of different sizes, some in a folder.
pristine="$E2E_DIR/fat16-32m.img"
mkfs.fat -F 16 -i 19940517 -C "$pristine" 32768 >/dev/null
mmd -i "$pristine" ::DATEN
for i in $(seq 1 24); do
  head -c $((i * 37 * 1024 + i * 13)) < <(yes "Datei $i mit etwas Inhalt") >"$E2E_DIR/f$i"
  if ((i % 3 == 0)); then target="::DATEN/F$i.DAT"; else target="::F$i.TXT"; fi
  mcopy -i "$pristine" "$E2E_DIR/f$i" "$target"
  rm -f "$E2E_DIR/f$i"
done
free_bytes=$(mdir -i "$pristine" :: | awk '/bytes free/ { gsub(/ /, ""); sub(/bytesfree/, ""); print }')
image_bytes=$(stat -c %s "$pristine")
[ -n "$free_bytes" ] && [ "$free_bytes" -gt 0 ] || e2e_fail "no free space on the bench image"
head -c "$free_bytes" /dev/zero | tr '\000' '\366' >"$E2E_DIR/fill.bin"

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

# Polls the screen as fast as tmux answers until it shows TEXT.
wait_text_fast() {
  local text="$1" limit=$(($(now_ms) + 120000))
  while (($(now_ms) < limit)); do
    if tmux -L "$E2E_SOCKET" capture-pane -p -N -t "$E2E_SESSION" 2>/dev/null | grep -qF -- "$text"; then
      return 0
    fi
  done
  e2e_fail "the screen never showed: $text"
}

end_session() {
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null || true
  while tmux -L "$E2E_SOCKET" has-session 2>/dev/null; do sleep 0.05; done
}

# One fill through the terminal; prints its milliseconds.
terminal_fill() {
  local image="$1" start stop
  E2E_SOCKET="zelbor-terminal-bench-$$-$2"
  E2E_PROGRAM="$program"
  e2e_start -- "$image"
  e2e_wait_for_text "Orbelind's" 20
  e2e_keys Space
  e2e_wait_for_text "Funktionsauswahl:"
  e2e_keys Enter
  e2e_wait_for_text "Schreiben Schutzfüllung"
  start=$(now_ms)
  e2e_keys Enter
  wait_text_fast "Diskette mit Füllbytes geschützt !"
  stop=$(now_ms)
  e2e_keys Space
  sleep 0.3
  e2e_keys Enter
  e2e_wait_exit 20
  [ "$(e2e_exit_code)" = 0 ] || e2e_fail "the terminal run ended with $(e2e_exit_code)"
  end_session
  echo $((stop - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

terminal_times=() headless_times=() dd_times=()
for run in $(seq 1 "$runs"); do
  cp "$pristine" "$E2E_DIR/terminal.img"
  sync
  terminal_times+=("$(terminal_fill "$E2E_DIR/terminal.img" "$run")")
  mdir -a -i "$E2E_DIR/terminal.img" '::?ZELBOR!.$$$' >/dev/null || e2e_fail "no fill file after the terminal run"
  fsck.fat -n "$E2E_DIR/terminal.img" >/dev/null || e2e_fail "fsck.fat found problems after the terminal run"

  cp "$pristine" "$E2E_DIR/headless.img"
  sync
  read -r headless_ms waited_ms < <("$headless" "$E2E_DIR/headless.img")
  headless_times+=("$headless_ms")

  cp "$pristine" "$E2E_DIR/dd.img"
  sync
  start=$(now_ms)
  dd if="$E2E_DIR/fill.bin" of="$E2E_DIR/dd.img" bs=32768 seek=$((image_bytes - free_bytes)) \
    oflag=seek_bytes conv=notrunc,fsync status=none
  dd_times+=($(($(now_ms) - start)))
done
terminal=$(printf '%s\n' "${terminal_times[@]}" | median)
headless_ms=$(printf '%s\n' "${headless_times[@]}" | median)
dd_ms=$(printf '%s\n' "${dd_times[@]}" | median)
# The success message grows in steps of its own (waited_ms in all, the
# same on every front end); the headless clock only counts them, a real
# terminal spends them. The fill's own share is shown without them too.
awk -v t="$terminal" -v h="$headless_ms" -v d="$dd_ms" -v w="$waited_ms" -v b="$free_bytes" -v n="$runs" 'BEGIN {
  if (d < 1) d = 1
  printf "fill of %d bytes on a 32 MB FAT16 image with files, median of %d runs:\n", b, n
  printf "  %-40s %8.1f ms  %5.2f x dd\n", "through the terminal, to the message", t, t / d
  printf "  %-40s %8.1f ms  %5.2f x dd\n", "  less the message box'"'"'s own " w " ms of steps", t - w, (t - w) / d
  printf "  %-40s %8.1f ms  %5.2f x dd\n", "headless machine (disk side)", h, h / d
  printf "  %-40s %8.1f ms  %5.2f x dd\n", "dd with fsync", d, 1
  printf "  terminal less the steps / headless: %.2f\n", (h > 0 ? (t - w) / h : 0)
  # The first frame of the box comes when its steps begin: the time less them.
  printf "target: through the terminal to the message box'"'"'s first frame at most 1.5 x dd (%s)\n",
         ((t - w) / d <= 1.5 ? "met" : "NOT met")
}'
echo "  (runs, ms: terminal ${terminal_times[*]}; headless ${headless_times[*]}; dd ${dd_times[*]})"

# A whole protect session of an empty 1.44 MB disk under strace: every
# write the program makes to its terminal.
floppy="$E2E_DIR/empty-1440k.img"
mformat -C -i "$floppy" -f 1440 -N 19940517 ::
trace="$E2E_DIR/session.trace"
E2E_SOCKET="zelbor-terminal-bench-$$-session"
E2E_PROGRAM=$(command -v strace)
e2e_start -- -f -y -e trace=write -o "$trace" "$program" "$floppy"
e2e_wait_for_text "Orbelind's" 20
e2e_keys Space
e2e_wait_for_text "Funktionsauswahl:"
e2e_keys Enter
e2e_wait_for_text "Schreiben Schutzfüllung"
e2e_keys Enter
e2e_wait_for_text "Diskette mit Füllbytes geschützt !" 60
e2e_keys Space
for _ in $(seq 1 100); do
  [ "$(e2e_colours 24 bg | cut -c14-27)" = "77777777777777" ] && break
  sleep 0.05
done
e2e_keys Enter
e2e_wait_exit 20
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "the traced session ended with $(e2e_exit_code)"
end_session
awk '/write\([0-9]+<\/dev\/pts\// && / = [0-9]+$/ { calls++; bytes += $NF }
     END { printf "whole protect session of an empty 1.44 MB disk: %d write calls, %d bytes to the terminal\n", calls, bytes
           print "target: at most 300 write calls" }' "$trace"
