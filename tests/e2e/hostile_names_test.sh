#!/usr/bin/env bash
# File names, option values and environment values that would drive the
# terminal (an OSC 52 clipboard write, a title, a cleared screen, a C1 CSI
# as a byte and in UTF-8, a bidi override), end a line (a newline, U+2028)
# or be no UTF-8 at all, through every output of the program: the report
# line, its JSON object, the advice in it, the error lines, the full-screen
# program's start check and the progress line. No raw control character
# leaves the program, the report stays one line per image (names read with
# --files0-from too), the JSON keeps
# the path's bytes, and the advice, run by a shell, reaches the very file.
source "$(dirname "$0")/lib.sh"
e2e_init hostile-names "$1"
export MTOOLS_SKIP_CHECK=1
command -v strace >/dev/null || e2e_fail "strace is not installed"
zelbor="$E2E_PROGRAM"
dir="$E2E_DIR/floppies"
mkdir "$dir" "$E2E_DIR/bin"
# The advice names zelbor as a command, as it is installed.
ln -s "$(readlink -f "$zelbor")" "$E2E_DIR/bin/zelbor"

names=(
  $'esc\e[31mred.img'
  $'osc\e]52;c;SGVsbG8=\a\e]0;PWNED\a\e[2J.img'
  $'csi\e[2J\e[H\e[3J.img'
  $'c1-byte\x9b2J.img'
  $'c1-utf8\u009b2J\u0085.img'
  $'bidi\u202egmi.exe'
  $'isolate\u2066x\u2069\u200f.img'
  $'new\nline.img'
  $'line\u2028separator.img'
  $'bad\xff\xfe utf8.img'
  $'quotes \'q\' "d" \\ $(x) `y`.img'
  $'del\x7f.img'
  $'-dash\e.img'
)

# clean FILE WHAT: FILE holds no raw control character: it is UTF-8 all
# through, without C0 controls (but the newline ending each line, and the
# progress line's own \r and ESC [ K), DEL, C1 controls, bidi controls and
# U+2028/U+2029.
clean() {
  python3 - "$1" "$2" <<'PY' || e2e_fail "$(cat "$E2E_DIR/clean.why")"
import sys
data = open(sys.argv[1], 'rb').read().replace(b'\r\x1b[K', b'').replace(b'\r', b'')
try:
    text = data.decode('utf-8')
except UnicodeDecodeError as error:
    open(sys.argv[1].rsplit('/', 1)[0] + '/clean.why', 'w').write(
        f"{sys.argv[2]}: a byte that is no UTF-8 reached the terminal: {error}: {data!r}")
    sys.exit(1)
bad = set(range(0x20)) - {0x0A} | {0x7F} | set(range(0x80, 0xA0)) | {
    0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E,
    0x2066, 0x2067, 0x2068, 0x2069, 0x2028, 0x2029}
found = [hex(ord(c)) for c in text if ord(c) in bad]
if found:
    open(sys.argv[1].rsplit('/', 1)[0] + '/clean.why', 'w').write(
        f"{sys.argv[2]}: raw control characters {found} in {data!r}")
    sys.exit(1)
PY
}

# on_terminal OUT ENV... -- PROGRAM ARGS...: runs the program with a
# terminal as its controlling terminal and standard input, output and
# error, and keeps every byte it writes there.
on_terminal() {
  python3 - "$@" <<'PY'
import fcntl, os, subprocess, sys, termios
out, rest = sys.argv[1], sys.argv[2:]
split = rest.index('--')
env = dict(os.environ)
for pair in rest[:split]:
    key, value = pair.split('=', 1)
    env[key] = value
master, slave = os.openpty()
def controlling():
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
child = subprocess.Popen(rest[split + 1:], stdin=slave, stdout=slave, stderr=slave, env=env,
                         start_new_session=True, preexec_fn=controlling)
os.close(slave)
data = b''
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:
        break
    if not chunk:
        break
    data += chunk
child.wait()
open(out, 'wb').write(data)
PY
}

# One image with room since its protection: its line advises
# `zelbor --renew PATH`.
base="$E2E_DIR/base.img"
e2e_new_floppy "$base" 720
head -c 30000 /dev/urandom >"$E2E_DIR/data.bin"
mcopy -i "$base" "$E2E_DIR/data.bin" ::DATA.BIN || e2e_fail "mcopy failed"
"$zelbor" --protect "$base" >/dev/null || e2e_fail "the base image was not protected"
mdel -i "$base" ::DATA.BIN || e2e_fail "mdel failed"

out="$E2E_DIR/out"
err="$E2E_DIR/err"
for name in "${names[@]}"; do
  shown=$(printf '%q' "$name")
  image="$dir/$name"
  cp "$base" "$image" || e2e_fail "$shown: cannot copy the image"

  # The line of text: one line, clean, with advice that reaches the file.
  "$zelbor" --status "$image" >"$out" 2>"$err"
  clean "$out" "--status of $shown"
  clean "$err" "--status of $shown, standard error"
  [ "$(wc -l <"$out")" = 1 ] || e2e_fail "$shown: not one line: $(cat -v "$out")"
  grep -q ': protected, .* free since; zelbor --renew .* fills them$' "$out" ||
    e2e_fail "$shown: no advice: $(cat -v "$out")"
  advice=$(sed -e 's/.* free since; \(zelbor --renew .*\) fills them$/\1/' "$out")
  PATH="$E2E_DIR/bin:$PATH" bash -c "$advice" >"$out" 2>"$err" ||
    e2e_fail "$shown: the advice failed: $advice: $(cat -v "$out" "$err")"
  clean "$out" "the advice's --renew of $shown"
  "$zelbor" --status "$image" | grep -q ': protected, .* of fill, 0 free$' ||
    e2e_fail "$shown: after the advice: $("$zelbor" --status "$image" | cat -v)"

  # The JSON object: clean, valid, and a path a script finds again.
  cp "$base" "$image"
  "$zelbor" --status --json "$image" >"$out" 2>"$err"
  clean "$out" "--json of $shown"
  python3 - "$out" "$image" <<'PY' || e2e_fail "$shown: JSON: $(cat "$out")"
import json, os, sys
line = open(sys.argv[1], 'rb').read()
assert line.count(b'\n') == 1, "not one line"
report = json.loads(line)
path = os.fsencode(sys.argv[2])
try:
    text = path.decode('utf-8')
    assert report['path'] == text, report['path']
    assert report['path_bytes'] is None, report['path_bytes']
except UnicodeDecodeError:
    assert bytes.fromhex(report['path_bytes']) == path, report['path_bytes']
assert report['outcome'] == 'free_space_left', report['outcome']
PY

  # The error lines: a path that does not exist, on the command line's
  # report and at the full-screen program's start; an option and the
  # language of the environment.
  "$zelbor" --status "$dir/none/$name" >"$out" 2>"$err"
  clean "$out" "--status of a missing $shown"
  [ "$(wc -l <"$out")" = 1 ] || e2e_fail "$shown: missing: not one line: $(cat -v "$out")"
  grep -q ': cannot open: No such file or directory$' "$out" || e2e_fail "$shown: $(cat -v "$out")"
  "$zelbor" "$dir/none/$name" </dev/null >"$out" 2>"$err"
  [ $? = 2 ] || e2e_fail "$shown: the full-screen start check took a missing image"
  clean "$err" "the start check of a missing $shown"
  grep -q '^zelbor: .*: No such file or directory$' "$err" || e2e_fail "$shown: $(cat -v "$err")"
  for words in "--lang=$name" "--$name" "--sta$name"; do
    "$zelbor" "$words" >"$out" 2>"$err"
    [ $? = 2 ] || e2e_fail "$shown: $(printf '%q' "$words") was taken"
    clean "$err" "the option $(printf '%q' "$words")"
  done
  ZELBOR_LANG=$name "$zelbor" "$image" </dev/null >"$out" 2>"$err"
  clean "$err" "ZELBOR_LANG=$shown"
  grep -q "^zelbor: unknown language .* in ZELBOR_LANG" "$err" || e2e_fail "ZELBOR_LANG=$shown: $(cat -v "$err")"
  on_terminal "$out" "TERM=$name" -- "$zelbor" "$image"
  clean "$out" "TERM=$shown"
  grep -q "unknown terminal type" "$out" || e2e_fail "TERM=$shown: $(cat -v "$out")"
done

# The same names from find -print0, through --files0-from: each whole.
for name in "${names[@]}"; do cp "$base" "$dir/$name"; done
find "$dir" -type f -print0 | "$zelbor" --status --files0-from=- >"$out" 2>"$err"
clean "$out" "--files0-from"
[ "$(grep -c ': protected, .* free since; ' "$out")" = ${#names[@]} ] && [ "$(wc -l <"$out")" = ${#names[@]} ] ||
  e2e_fail "--files0-from: not one line per image: $(cat -v "$out")"

# The progress line on a terminal, with every read of the images slowed
# down so that the run takes more than the half second before it shows.
for name in "${names[@]}"; do cp "$base" "$dir/$name"; done
on_terminal "$out" -- strace -f -qq -o /dev/null -e trace=pread64 -e inject=pread64:delay_exit=40000 \
  "$zelbor" --status "$dir"/*
clean "$out" "the progress line"
grep -q "image [0-9]* of ${#names[@]}: " "$out" || e2e_fail "no progress line: $(cat -v "$out")"
[ "$(grep -c ': protected, .* free since; ' "$out")" = ${#names[@]} ] ||
  e2e_fail "on a terminal, not one line per image: $(cat -v "$out")"
e2e_pass
