#!/usr/bin/env bash
# The machine's floppy drives from a sysfs tree (ZELBOR_SYSFS), nothing
# opened: --drives lists them (text and JSON) and says so when there is
# none; a: and b: that name no drive are an error that lists what was
# found; the USB stick and the SATA disk beside them are never drives.
source "$(dirname "$0")/lib.sh"
e2e_init floppy-drives "$1"
command -v jq >/dev/null || e2e_fail "jq is not installed"
zelbor="$E2E_PROGRAM"
d="$E2E_DIR"

tree="$d/machine"
e2e_sysfs_controller_drive "$tree" 0
e2e_sysfs_usb "$tree" 1-2 04 sdc 2880 TEAC "TEAC FD-05PUB"
e2e_sysfs_usb "$tree" 1-1 06 sdb 2880 SanDisk "Cruzer Blade"
e2e_sysfs_usb "$tree" 1-3 04 sdd 0 TEAC "TEAC FD-05PUB"
mkdir -p "$tree/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0"
e2e_sysfs_block "$tree" "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda" sda 1953525168

ZELBOR_SYSFS="$tree" "$zelbor" --drives >"$d/out" 2>"$d/err" || e2e_fail "--drives failed: $(cat "$d/out" "$d/err")"
expected="A: /dev/fd0: floppy controller drive; medium not known until the drive is read
B: /dev/sdc: USB floppy drive TEAC FD-05PUB (0644:0000); medium in, 1,474,560 bytes
-- /dev/sdd: USB floppy drive TEAC FD-05PUB (0644:0000); no medium; no drive letter (zelbor has drives A: and B: only)"
[ "$(cat "$d/out")" = "$expected" ] || e2e_fail "--drives says: $(cat "$d/out")"
[ -s "$d/err" ] && e2e_fail "--drives wrote on stderr: $(cat "$d/err")"

ZELBOR_SYSFS="$tree" "$zelbor" --drives --json >"$d/out" || e2e_fail "--drives --json failed"
[ "$(jq -s length "$d/out")" = 3 ] || e2e_fail "--drives --json gave: $(cat "$d/out")"
jq -s -e '.[0] == {"letter": "A:", "device": "/dev/fd0", "kind": "floppy_controller", "vendor": null,
    "product": null, "usb_id": null, "bus_path": null, "medium": "unknown", "medium_bytes": null}
  and .[1].letter == "B:" and .[1].kind == "usb" and .[1].medium == "in"
  and .[1].medium_bytes == 1474560 and .[1].bus_path == "1-2" and .[1].product == "TEAC FD-05PUB"
  and .[2].letter == null and .[2].medium == "none"' "$d/out" >/dev/null ||
  e2e_fail "--drives --json: $(cat "$d/out")"

# No drive: a line on stderr, nothing on stdout, exit code 1; with --json too.
for json in "" --json; do
  "$zelbor" --drives $json >"$d/out" 2>"$d/err"
  rc=$?
  [ "$rc" = 1 ] || e2e_fail "--drives $json without drives: exit code $rc"
  [ -s "$d/out" ] && e2e_fail "--drives $json without drives wrote: $(cat "$d/out")"
  [ "$(cat "$d/err")" = "zelbor: no floppy drive was found in $ZELBOR_SYSFS" ] ||
    e2e_fail "--drives $json without drives says: $(cat "$d/err")"
done

# a: and b: where there is no such drive: exit code 2 before anything is
# opened, and what was found.
one="$d/one-drive"
e2e_sysfs_controller_drive "$one" 0
ZELBOR_SYSFS="$one" "$zelbor" --protect b: >"$d/out" 2>"$d/err"
rc=$?
[ "$rc" = 2 ] || e2e_fail "--protect b: with one drive: exit code $rc"
[ "$(cat "$d/err")" = "zelbor: b: names drive B:, but only one floppy drive was found: A: /dev/fd0 (floppy controller drive); a file of that name is ./b:" ] ||
  e2e_fail "--protect b: says: $(cat "$d/err")"
"$zelbor" A: >"$d/out" 2>"$d/err"
rc=$?
[ "$rc" = 2 ] || e2e_fail "zelbor A: without drives: exit code $rc"
[ "$(cat "$d/err")" = "zelbor: A: names drive A:, but no floppy drive was found in $ZELBOR_SYSFS; a file of that name is ./A:" ] ||
  e2e_fail "zelbor A: says: $(cat "$d/err")"

# A file called a: is still reached by its path.
e2e_new_floppy "$d/a:" 360
(cd "$d" && "$zelbor" --status ./a:) >"$d/out" 2>&1 || e2e_fail "--status ./a: failed: $(cat "$d/out")"
[ "$(cat "$d/out")" = "./a:: not protected, 708 units (362,496 bytes) free" ] ||
  e2e_fail "--status ./a: says: $(cat "$d/out")"
e2e_pass
