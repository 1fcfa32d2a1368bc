#!/usr/bin/env bash
# The command line as GNU tools have it: getopt_long's words for a bad
# option with the line that points to --help, exit code 2; a long option
# by any beginning that names no other; a write error of --help and
# --version is exit code 1, as for the reports; in the operations a path
# that does not exist, the empty one too, is its image's outcome (exit
# code 1), named as the shell would give it.
source "$(dirname "$0")/lib.sh"
e2e_init command-line "$1"
export MTOOLS_SKIP_CHECK=1
zelbor="$(realpath "$E2E_PROGRAM")"
d="$E2E_DIR"
e2e_new_floppy "$d/a.img" 360

# run ARGS...: the exit code in $rc, the outputs in $d/out and $d/err.
run() {
  "$zelbor" "$@" </dev/null >"$d/out" 2>"$d/err"
  rc=$?
}

usage_cases=(
  "--x|zelbor: unrecognized option '--x'"
  "--re|zelbor: option '--re' is ambiguous; possibilities: '--remove' '--renew'"
  "--protect=yes|zelbor: option '--protect' doesn't allow an argument"
  "-x|zelbor: invalid option -- 'x'"
  "--lang=fr|zelbor: unknown language 'fr' for --lang; the languages are de, en"
  "--dry-run|zelbor: --dry-run goes with one of --protect, --remove and --renew"
)
for entry in "${usage_cases[@]}"; do
  option=${entry%%|*}
  run "$option" "$d/a.img"
  [ "$rc" = 2 ] || e2e_fail "$option: exit code $rc, expected 2"
  expected="${entry#*|}"$'\n'"Try 'zelbor --help' for more information."
  [ "$(cat "$d/err")" = "$expected" ] || e2e_fail "$option: stderr says: $(cat "$d/err")"
  [ -s "$d/out" ] && e2e_fail "$option: wrote on stdout: $(cat "$d/out")"
done
run --lang
[ "$rc" = 2 ] && [ "$(head -1 "$d/err")" = "zelbor: option '--lang' requires an argument (the languages are de, en)" ] ||
  e2e_fail "--lang alone: exit code $rc, stderr: $(cat "$d/err")"

run --stat "$d/a.img"
[ "$rc" = 0 ] || e2e_fail "--stat: exit code $rc: $(cat "$d/err")"
[ "$(cat "$d/out")" = "$d/a.img: not protected, 708 units (362,496 bytes) free" ] ||
  e2e_fail "--stat: $(cat "$d/out")"
run --pro --dry "$d/a.img"
[ "$rc" = 0 ] && grep -qF ": would write 708 units" "$d/out" || e2e_fail "--pro --dry: $rc $(cat "$d/out")"

for option in --help --version; do
  "$zelbor" "$option" >/dev/full 2>"$d/err"
  rc=$?
  [ "$rc" = 1 ] || e2e_fail "$option >/dev/full: exit code $rc, expected 1"
  [ "$(cat "$d/err")" = "zelbor: standard output: No space left on device" ] ||
    e2e_fail "$option >/dev/full: stderr says: $(cat "$d/err")"
done
# A status into a file keeps its lines in the buffer until the end: the
# failure of that last write is still told, with the host's reason.
"$zelbor" --status "$d/a.img" "$d/a.img" >/dev/full 2>"$d/err"
[ "$?" = 1 ] || e2e_fail "--status >/dev/full is no longer exit code 1"
grep -qxF "zelbor: standard output: No space left on device" "$d/err" ||
  e2e_fail "--status >/dev/full: stderr says: $(cat "$d/err")"

# In the operations a missing path is an outcome, not a bad command line.
run --status "" "$d/missing.img" "$d/a.img"
[ "$rc" = 1 ] || e2e_fail "missing paths: exit code $rc, expected 1"
[ "$(sed -n 1p "$d/out")" = "'': cannot open: No such file or directory" ] ||
  e2e_fail "the empty path: $(sed -n 1p "$d/out")"
[ "$(sed -n 2p "$d/out")" = "$d/missing.img: cannot open: No such file or directory" ] ||
  e2e_fail "the missing path: $(sed -n 2p "$d/out")"
[ "$(cat "$d/err")" = "zelbor: 3 images: 1 ended as asked (1 not_protected), 2 failed (2 cannot_open)" ] ||
  e2e_fail "the summary: $(cat "$d/err")"
e2e_pass
