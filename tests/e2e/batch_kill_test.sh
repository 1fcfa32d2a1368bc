#!/usr/bin/env bash
# Real kills: zelbor --protect, --remove and --renew are killed with SIGKILL
# at each of their host writes in turn (strace's fault injection), on an
# image file and, where a loop device can be had, on a block device. After
# every kill --status must read the image and name what was left, and
# --remove must then leave a disk that fsck.fat -n calls clean, with its
# free space back and the other files as they were.
source "$(dirname "$0")/lib.sh"
e2e_init batch-kill "$1"
export MTOOLS_SKIP_CHECK=1
e2e_script_runs_strace
zelbor="$E2E_PROGRAM"
d="$E2E_DIR"


# A 160 KB disk with a file and a folder with a file.
e2e_new_floppy "$d/base.img" 160
head -c 1500 /dev/urandom >"$d/keep.bin"
head -c 2500 /dev/urandom >"$d/inner.dat"
mcopy -i "$d/base.img" "$d/keep.bin" ::KEEP.BIN || e2e_fail "mcopy failed"
mmd -i "$d/base.img" ::SUB || e2e_fail "mmd failed"
mcopy -i "$d/base.img" "$d/inner.dat" ::SUB/INNER.DAT || e2e_fail "mcopy failed"
free_bytes="$(mdir -i "$d/base.img" :: | grep 'bytes free')"

# The disk each operation starts from.
cp "$d/base.img" "$d/protect.img"
cp "$d/base.img" "$d/remove.img"
"$zelbor" --quiet --protect "$d/remove.img" || e2e_fail "--protect of the removal's disk failed"
cp "$d/base.img" "$d/renew.img"
head -c 6000 /dev/urandom >"$d/gone.bin"
mcopy -i "$d/renew.img" "$d/gone.bin" ::GONE.BIN || e2e_fail "mcopy failed"
"$zelbor" --quiet --protect "$d/renew.img" || e2e_fail "--protect of the renewal's disk failed"
mdel -i "$d/renew.img" ::GONE.BIN || e2e_fail "mdel failed"

# check_after_kill IMAGE PATH WHAT: the image (reached as PATH: itself, or
# the loop device over it) after a kill.
check_after_kill() {
  local image="$1" path="$2" what="$3" status rc
  status="$("$zelbor" --status --json "$path")"
  rc=$?
  [ "$rc" = 0 ] || e2e_fail "$what: --status exit code $rc: $status"
  case "$status" in
    *'"outcome":"not_protected"'* | *'"outcome":"protected"'* | *'"outcome":"free_space_left"'*) ;;
    *'"outcome":"interrupted_fill_file"'*)
      grep -qF "zelbor --remove $path" <<<"$status" || e2e_fail "$what: --status names no cure: $status" ;;
    *) e2e_fail "$what: --status: $status" ;;
  esac
  "$zelbor" --remove "$path" >"$d/out" 2>&1 || e2e_fail "$what: --remove: $(cat "$d/out")"
  e2e_detach_loop
  fsck.fat -n "$image" >"$d/fsck" 2>&1 || e2e_fail "$what: fsck.fat after --remove: $(cat "$d/fsck")"
  [ "$(mdir -i "$image" :: | grep 'bytes free')" = "$free_bytes" ] ||
    e2e_fail "$what: free space after --remove: $(mdir -i "$image" :: | grep 'bytes free')"
  mcopy -n -i "$image" ::KEEP.BIN "$d/keep.after" && cmp -s "$d/keep.bin" "$d/keep.after" ||
    e2e_fail "$what: KEEP.BIN changed"
  mcopy -n -i "$image" ::SUB/INNER.DAT "$d/inner.after" && cmp -s "$d/inner.dat" "$d/inner.after" ||
    e2e_fail "$what: SUB/INNER.DAT changed"
}

# use_medium IMAGE KIND: path becomes the image itself, or a loop device
# over it.
use_medium() {
  path="$1"
  if [ "$2" = block ]; then
    E2E_LOOP="$(losetup --find --show "$1")" || e2e_fail "losetup failed"
    path="$E2E_LOOP"
  fi
}

kinds=image
if [ "$(id -u)" = 0 ] && E2E_LOOP="$(losetup --find --show "$d/base.img" 2>/dev/null)"; then
  e2e_detach_loop
  kinds="image block"
fi

kills=0
for kind in $kinds; do
  for operation in protect remove renew; do
    cp "$d/$operation.img" "$d/count.img"
    use_medium "$d/count.img" "$kind"
    strace -f -qq -o "$d/writes" -e trace=pwrite64 "$zelbor" --quiet "--$operation" "$path" ||
      e2e_fail "--$operation on the $kind failed"
    e2e_detach_loop
    writes="$(grep -c pwrite64 "$d/writes")"
    [ "$writes" -gt 2 ] || e2e_fail "--$operation on the $kind made only $writes writes"
    for ((n = 1; n <= writes; n++)); do
      cp "$d/$operation.img" "$d/killed.img"
      use_medium "$d/killed.img" "$kind"
      # In a subshell of its own, whose report of the kill goes nowhere.
      (strace -f -qq -o /dev/null -e trace=pwrite64 -e inject=pwrite64:signal=SIGKILL:when=$n \
        "$zelbor" --quiet "--$operation" "$path"; true) >/dev/null 2>&1
      check_after_kill "$d/killed.img" "$path" "--$operation on the $kind killed at write $n of $writes"
      kills=$((kills + 1))
    done
  done
done
echo "$kills kills ($kinds)"
e2e_pass
