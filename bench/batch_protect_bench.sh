#!/usr/bin/env bash
# zelbor --protect over a folder of empty 1.44 MB images, against a shell
# loop that dd's the same bytes (the fill of $F6, where the fill lands)
# into copies of the same images. Both reach the medium once per image:
# zelbor's close flushes with fdatasync, dd runs with conv=fdatasync. One
# run of each; the ratio of the two times is the price of the probe, the
# file system and the map over raw writes.
#
# Usage: batch_protect_bench.sh ZELBOR [COUNT] [WORK_DIR]
set -euo pipefail
zelbor=$1
count=${2:-200}
work=${3:-$(mktemp -d)}
export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8

# An empty 1.44 MB disk: boot sector, two FATs of 9 sectors and 14 sectors
# of root directory before the data; 2847 free units.
data_offset=$(((1 + 2 * 9 + 14) * 512))
fill_bytes=$((2847 * 512))
mkdir -p "$work/zelbor" "$work/dd"
mformat -C -i "$work/empty.img" -f 1440 -N 19940517 ::
head -c "$fill_bytes" /dev/zero | tr '\000' '\366' >"$work/fill.bin"
for ((i = 1; i <= count; i++)); do
  name=$(printf '%04d.img' "$i")
  cp "$work/empty.img" "$work/zelbor/$name"
  cp "$work/empty.img" "$work/dd/$name"
done
sync

now_ns() { date +%s%N; }

start=$(now_ns)
"$zelbor" --protect --quiet "$work/zelbor"/*.img
zelbor_ns=$(($(now_ns) - start))
sync

start=$(now_ns)
for image in "$work/dd"/*.img; do
  dd if="$work/fill.bin" of="$image" bs=32768 seek="$data_offset" oflag=seek_bytes \
    conv=notrunc,fdatasync status=none
done
dd_ns=$(($(now_ns) - start))

# Both wrote the same bytes where the data lies, and zelbor protected all.
"$zelbor" --status --quiet "$work/zelbor"/*.img
cmp -s <(tail -c +$((data_offset + 1)) "$work/zelbor/0001.img") \
  <(tail -c +$((data_offset + 1)) "$work/dd/0001.img") ||
  { echo "zelbor's data area differs from dd's" >&2; exit 1; }
rm -rf "$work/zelbor" "$work/dd" "$work/empty.img" "$work/fill.bin"

awk -v n="$count" -v z="$zelbor_ns" -v d="$dd_ns" 'BEGIN {
  printf "%-28s %12s %12s\n", "", "total (ms)", "per image"
  printf "%-28s %12.1f %12.2f\n", "zelbor --protect", z / 1e6, z / 1e6 / n
  printf "%-28s %12.1f %12.2f\n", "dd loop (conv=fdatasync)", d / 1e6, d / 1e6 / n
  printf "%d empty 1.44 MB images, one run each; ratio %.2f (target: at most 1.5)\n", n, z / d
}'
