#!/usr/bin/env bash
# Proves that the README's two commands keep their promise on a Debian
# system just installed, of the release asked for. It makes a minimal Debian root (debootstrap's
# minbase with only git, make and ca-certificates added), clones this
# checkout into it twice, for root and for an ordinary user, and there runs
# what a new user would:
#
#   1. make demo as the user: it names the packages and stops (the package
#      lists are empty, as in Debian's container images, so what it names
#      updates them first);
#   2. make demo as root: it installs them, builds the program and the
#      sample image and starts the program, which shows its info screen in
#      a terminal and is ended there with Esc;
#   3. make test as the user: it names what is missing; root runs the
#      command it names;
#   4. make test as root: it installs nothing more, and all builds pass;
#   5. make test as the user: all builds pass.
#
# After each make test, every skipped test has named its reason, and no
# tmux socket is left behind.
#
# It downloads a base system and takes a while, so it is no part of
# `make test`.
#
#   bash scripts/check-fresh-debian.sh [RELEASE [DIR]]      (as root)
#
# RELEASE is a Debian release by its code name (bookworm, trixie), by
# default this machine's own. DIR (by default a new directory in /var/tmp)
# gets the root and the logs of every step; the root is removed at the end
# unless KEEP_ROOT=1. JOBS (default 4) goes to make. The mirror is the one
# this machine's apt sources take for its own release; DEBIAN_MIRROR names
# another. This machine needs a debootstrap that knows the release and
# Debian's archive keys of it: both are installed (or brought up to date)
# through apt-get when they are missing. Debian 12's own debootstrap and
# debian-archive-keyring (2023.3+deb12u1 and later) know Debian 13.
set -euo pipefail

jobs=${JOBS:-4}
user=tester
source_dir=$(cd "$(dirname "$0")/.." && pwd)
started=$SECONDS

say() { echo "$*"; }
die() { echo "check-fresh-debian: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "needs root, for debootstrap, chroot and the mounts: run it as root"
[ -r /etc/os-release ] && . /etc/os-release
[ "${ID:-}" = debian ] && [ -n "${VERSION_CODENAME:-}" ] ||
  die "needs a Debian host, whose mirror the fresh system takes"
host_suite=$VERSION_CODENAME
suite=${1:-$host_suite}
[[ $suite =~ ^[a-z]+$ ]] || die "not a Debian release's code name: $suite (bookworm, trixie, ...)"

# The first mirror of this machine's apt sources that carries its own
# suite, from deb822 .sources files or one-line .list files; Debian's
# mirrors carry every release.
debian_mirror() {
  local suite=$host_suite
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" '
      BEGIN { RS = ""; FS = "\n" }
      {
        types = ""; uris = ""; suites = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) types = " " substr($i, 7) " "
          else if ($i ~ /^URIs:/) uris = substr($i, 6)
          else if ($i ~ /^Suites:/) suites = " " substr($i, 8) " "
        }
        gsub(/[ \t]+/, " ", types); gsub(/[ \t]+/, " ", suites)
        if (index(types, " deb ") && index(suites, " " suite " ")) {
          split(uris, list, /[ \t]+/)
          for (j = 1; j in list; j++) if (list[j] != "") { print list[j]; exit }
        }
      }' "$file"
  done
  { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
    sed -n -E "s/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]]+${suite}[[:space:]].*/\2/p"
}
mirror=${DEBIAN_MIRROR:-$(debian_mirror | head -n 1 || true)}
[ -n "$mirror" ] || die "no apt source of this machine carries $host_suite; name a mirror in DEBIAN_MIRROR"

if [ $# -ge 2 ]; then
  dir=$2
  mkdir -p "$dir"
else
  dir=$(mktemp -d /var/tmp/zelbor-fresh-debian.XXXXXX)
fi
dir=$(cd "$dir" && pwd)
root=$dir/root
logs=$dir/logs
[ -e "$root" ] && die "$root is there already: give a new directory"
mkdir -p "$logs"

# --- Leaving: nothing of the root stays mounted, whatever way this ends. ---

mounted=()
tmux_socket=""
cleanup() {
  local status=$? i
  trap - EXIT INT TERM HUP
  if [ -n "$tmux_socket" ]; then
    tmux -L "$tmux_socket" kill-server 2>/dev/null
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$tmux_socket"
  fi
  # What the steps left running in the root (a test's tmux server, say)
  # would keep its mounts busy.
  local signal process left
  for signal in TERM KILL; do
    left=0
    for process in /proc/[0-9]*; do
      if [ "$(readlink "$process/root" 2>/dev/null)" = "$root" ]; then
        kill -s "$signal" "${process#/proc/}" 2>/dev/null && left=1
      fi
    done
    [ "$left" = 1 ] && sleep 1
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" ||
      echo "check-fresh-debian: could not unmount ${mounted[i]}" >&2
  done
  if [ -d "$root" ]; then
    if findmnt -rn -o TARGET | grep -qF "$root/"; then
      echo "check-fresh-debian: something is still mounted under $root; it stays" >&2
    elif [ "${KEEP_ROOT:-0}" = 1 ]; then
      echo "The root stays in $root (KEEP_ROOT=1)."
    else
      rm -rf --one-file-system "$root"
    fi
  fi
  echo "Logs: $logs"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

mount_in_root() {  # TARGET MOUNT-ARGUMENTS...
  local target=$root$1
  shift
  mount "$@" "$target"
  mounted+=("$target")
}

# Runs a command line in the clone of root or of the user, in a login shell
# of the fresh system: its own PATH (without the sbin directories for the
# user), no locale, nothing of this machine's environment.
in_root() {  # WHO COMMAND-LINE [ENV=VALUE...]
  local who=$1 line=$2 home=/root
  shift 2
  local run=()
  if [ "$who" != root ]; then
    home=/home/$who
    run=(/usr/sbin/runuser -u "$who" --)
  fi
  chroot "$root" "${run[@]}" /usr/bin/env -i HOME="$home" USER="$who" LOGNAME="$who" \
    SHELL=/bin/bash "$@" /bin/bash -lc "cd ~/zelbor && $line"
}

seconds_since() { echo $((SECONDS - $1)); }
# The packages apt-get installed, from the lines it ends its plans with.
packages_installed() {  # LOG
  sed -n 's/.* \([0-9][0-9]*\) newly installed.*/\1/p' "$1" | awk '{ n += $1 } END { print n + 0 }'
}
# The command the install script names for root.
named_command() {  # LOG
  sed -n "s/^  \(su -c '.*'\)$/\1/p" "$1" | tail -n 1
}
log_tail() { echo "--- the end of $1:"; tail -n "${2:-40}" "$1"; echo "---"; }

# What each build's tests came to, as CTest counted them, in each part of
# make test (most tests side by side, those of the label wall_time alone),
# and the count of skips by reason that make test ends with.
report_tests() {  # LOG
  awk '
    /^ctest --test-dir / {
      part = / -LE wall_time/ ? " (side by side)" : / -L wall_time/ ? " (alone)" : ""
      label[++n] = $3 part
      next
    }
    n && /tests passed, .* tests failed out of/ { result[n] = $0 }
    n && /\(Skipped\)$/ { skipped[n]++ }
    END {
      for (i = 1; i <= n; i++)
        printf "      %s: %s, %d skipped\n", label[i], (i in result) ? result[i] : "no test ran", skipped[i]
    }' "$1"
  awk '/^Skipped: .* by reason:$/ { shown = 1; print; next } shown && /^  / { print; next } { shown = 0 }' "$1" |
    sed 's/^/      /'
  grep -h '^make test:' "$1" | sed 's/^/      /'
}
# What make test promises beside its verdict: a reason for every skip (in
# its output), and no tmux socket left in the user's socket folder.
check_test_promises() {  # LOG WHO
  local who=$2 uid folder left
  if grep -q '^Skipped in .* with the reasons they gave:' "$1" && grep -q '(no reason given)' "$1"; then
    die "make test as $who skipped tests without a reason: $(grep -F '(no reason given)' "$1" | head -n 5)"
  fi
  if grep -q '\*\*\*Skipped' "$1" && ! grep -q '^Skipped: .* by reason:$' "$1"; then
    die "make test as $who skipped tests but did not count them by reason"
  fi
  uid=$(chroot "$root" /usr/bin/id -u "$who")
  folder=$root/tmp/tmux-$uid
  left=$(find "$folder" -mindepth 1 2>/dev/null | wc -l)
  [ "$left" = 0 ] || die "make test as $who left $left tmux socket(s) in /tmp/tmux-$uid: $(ls "$folder" | head -n 5)"
}

# --- The fresh system. ---

need_host_package() {  # COMMAND PACKAGE
  command -v "$1" >/dev/null && return 0
  say "Installing $2 on this machine"
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$2" >"$logs/host-$2.log" 2>&1 ||
    { apt-get update >>"$logs/host-$2.log" 2>&1 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$2" >>"$logs/host-$2.log" 2>&1; } ||
    { log_tail "$logs/host-$2.log"; die "cannot install $2"; }
}
need_host_package debootstrap debootstrap
need_host_package tmux tmux
# debootstrap knows a release by a script of that name; a release newer
# than this machine's debootstrap needs a newer one (from the same
# package lists, or after an update of them).
debootstrap_scripts=/usr/share/debootstrap/scripts
if [ ! -e "$debootstrap_scripts/$suite" ]; then
  say "Bringing debootstrap up to date on this machine: it does not know $suite"
  { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap; } \
    >"$logs/host-debootstrap-update.log" 2>&1 || { log_tail "$logs/host-debootstrap-update.log"; die "cannot update debootstrap"; }
  [ -e "$debootstrap_scripts/$suite" ] ||
    die "this machine's debootstrap ($(dpkg-query -W -f='${Version}' debootstrap)) does not know $suite"
fi
# The keys that sign the release's files: debootstrap checks them against
# Debian's archive keyring.
archive_keyring=/usr/share/keyrings/debian-archive-keyring.gpg
if [ ! -s "$archive_keyring" ]; then
  say "Installing debian-archive-keyring on this machine"
  { DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debian-archive-keyring ||
    { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debian-archive-keyring; }; } \
    >"$logs/host-debian-archive-keyring.log" 2>&1 ||
    { log_tail "$logs/host-debian-archive-keyring.log"; die "cannot install debian-archive-keyring"; }
fi

commit=$(git -c safe.directory='*' -C "$source_dir" rev-parse HEAD)
[ -z "$(git -c safe.directory='*' -C "$source_dir" status --porcelain)" ] ||
  say "Note: the checkout has changes that are not committed; the check uses its last commit."
say "Checking $commit on a fresh Debian $suite (minbase, with git, make and ca-certificates) from $mirror"
say "Work directory: $dir"

t=$SECONDS
debootstrap_root() {
  debootstrap --variant=minbase --keyring="$archive_keyring" --include=git,make,ca-certificates \
    "$suite" "$root" "$mirror" >"$logs/0-debootstrap.log" 2>&1
}
if ! debootstrap_root; then
  # A keyring older than the release lacks the keys that sign it; a newer
  # one is in this machine's updated package lists.
  if grep -qiE 'Release signed by unknown key|Invalid Release signature|NO_PUBKEY' "$logs/0-debootstrap.log"; then
    say "Bringing debian-archive-keyring up to date on this machine: it lacks the keys of $suite"
    { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debian-archive-keyring; } \
      >"$logs/host-debian-archive-keyring.log" 2>&1 ||
      { log_tail "$logs/host-debian-archive-keyring.log"; die "cannot update debian-archive-keyring"; }
    rm -rf --one-file-system "$root"
    debootstrap_root || { log_tail "$logs/0-debootstrap.log"; die "debootstrap failed, with an up-to-date keyring too"; }
  else
    log_tail "$logs/0-debootstrap.log"
    die "debootstrap failed"
  fi
fi
say "[0/5] debootstrap: $(du -sm --one-file-system "$root" | cut -f1) MB in $(seconds_since $t) s"

# debootstrap leaves the package lists it fetched; Debian's container images
# and systems whose lists were cleaned have none, and apt-get then finds no
# package at all until it has updated. The check starts from none.
find "$root/var/lib/apt/lists" -maxdepth 1 -type f -delete
cp /etc/resolv.conf "$root/etc/resolv.conf"
# What tmux, loop devices and the sanitizers need: /proc, /sys, the devices
# and a /dev/shm of the root's own. The bind of /dev is made private so
# that the mounts on it stay in the root. The pseudo-terminals are this
# machine's own: the tests find their program by its terminal's name among
# all processes (/proc is this machine's), and a pseudo-terminal instance of
# the root's own would give names that terminals outside have too.
mount_in_root /proc -t proc proc
mount_in_root /sys -t sysfs -o ro,nosuid,nodev,noexec sysfs
mount_in_root /dev --bind /dev
mount --make-private "$root/dev"
mount_in_root /dev/pts --bind /dev/pts
mount_in_root /dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs

chroot "$root" /usr/sbin/useradd --create-home --shell /bin/bash "$user"
for home in /root "/home/$user"; do
  git -c safe.directory='*' clone --quiet --no-hardlinks "$source_dir" "$root$home/zelbor"
  git -C "$root$home/zelbor" checkout --quiet "$commit"
done
chroot "$root" chown -R "$user:$user" "/home/$user/zelbor"

# --- 1. make demo as the user: the packages named, nothing built. ---

log=$logs/1-user-demo.log
t=$SECONDS
if in_root "$user" "make demo JOBS=$jobs" >"$log" 2>&1; then
  log_tail "$log"
  die "make demo as an ordinary user went through on a system without its packages"
fi
command=$(named_command "$log")
[ -n "$command" ] || { log_tail "$log"; die "make demo as the user named no command for root"; }
case $command in
  *"apt-get update && apt-get install --no-install-recommends "*) ;;
  *) die "the user's command does not update the empty package lists first, or lacks --no-install-recommends: $command" ;;
esac
grep -q sudo "$log" && die "make demo as the user speaks of sudo, which a minimal Debian lacks: $(cat "$log")"
[ -e "$root/home/$user/zelbor/build/zelbor" ] && die "make demo as the user built the program"
say "[1/5] make demo as the user: stopped in $(seconds_since $t) s, naming for root:"
say "      $command"

# --- 2. make demo as root, in a terminal; Esc ends the program. ---

log=$logs/2-root-demo.log
tmux_socket=zelbor-fresh-debian-$$
cat >"$dir/tmux.conf" <<'CONF'
set -g status off
set -g remain-on-exit on
set -g history-limit 100000
CONF
rm -f "$root/root/demo.rc"
t=$SECONDS
tmux -L "$tmux_socket" -f "$dir/tmux.conf" new-session -d -s demo -x 80 -y 25 -- \
  chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=screen \
  /bin/bash -lc "cd ~/zelbor && make demo JOBS=$jobs; echo \$? >/root/demo.rc"
screen_text() { tmux -L "$tmux_socket" capture-pane -p -t demo; }
shown=""
# Installing and building take a few minutes; an hour means it hangs.
for ((i = 0; i < 3600; i++)); do
  if screen_text | grep -q "Orbelind"; then shown=$(seconds_since $t); break; fi
  [ -s "$root/root/demo.rc" ] && break
  screen_text | grep -qE "needs a terminal of at least|braucht ein Terminal mit mindestens" && break
  sleep 1
done
[ -n "$shown" ] && screen_text >"$logs/2-root-demo-screen.txt"
tmux -L "$tmux_socket" send-keys -t demo Escape
for ((i = 0; i < 300; i++)); do
  [ -s "$root/root/demo.rc" ] && break
  sleep 0.1
done
tmux -L "$tmux_socket" capture-pane -p -J -S - -E - -t demo >"$log"
tmux -L "$tmux_socket" kill-server
tmux_socket=""
[ -n "$shown" ] || { log_tail "$log"; die "make demo as root never showed the program's info screen"; }
grep -q "Unable to locate package" "$log" &&
  die "make demo as root asked apt-get for packages before the package lists were there"
[ "$(cat "$root/root/demo.rc" 2>/dev/null)" = 0 ] ||
  { log_tail "$log"; die "make demo as root ended with $(cat "$root/root/demo.rc" 2>/dev/null) after Esc"; }
[ -x "$root/root/zelbor/build/zelbor" ] && [ -s "$root/root/zelbor/build/sample-1440k.img" ] ||
  die "make demo as root left no build/zelbor or no build/sample-1440k.img"
say "[2/5] make demo as root: $(packages_installed "$log") packages installed, the program built and" \
  "started on the sample image in $shown s; Esc on its info screen ended it with 0"

# --- 3. make test as the user names the rest; root runs what it names. ---

log=$logs/3-user-test-named.log
t=$SECONDS
if in_root "$user" "make test JOBS=$jobs" >"$log" 2>&1; then
  log_tail "$log"
  die "make test as the user went through before its packages were installed"
fi
command=$(named_command "$log")
[ -n "$command" ] || { log_tail "$log"; die "make test as the user named no command for root"; }
[[ $command == *"apt-get install --no-install-recommends "* ]] ||
  die "the user's command lacks --no-install-recommends: $command"
say "[3/5] make test as the user: stopped in $(seconds_since $t) s, naming for root:"
say "      $command"
log=$logs/3-root-installs.log
t=$SECONDS
# As root would type it, answering apt-get's question with yes.
chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
  DEBIAN_FRONTEND=noninteractive /bin/bash -lc "yes | $command" >"$log" 2>&1 ||
  { log_tail "$log"; die "the command named for root failed"; }
say "      root ran it: $(packages_installed "$log") packages installed in $(seconds_since $t) s"

# --- 4. and 5. make test as root, then as the user. ---

log=$logs/4-root-test.log
t=$SECONDS
if ! in_root root "make test JOBS=$jobs" >"$log" 2>&1; then
  log_tail "$log" 80
  report_tests "$log"
  die "make test as root failed"
fi
check_test_promises "$log" root
grep -q '^Installing:' "$log" &&
  die "make test as root still installed what the user's command left out: $(grep '^Installing:' "$log")"
say "[4/5] make test as root: passed in $(seconds_since $t) s, nothing more to install"
report_tests "$log"

log=$logs/5-user-test.log
t=$SECONDS
if ! in_root "$user" "make test JOBS=$jobs" >"$log" 2>&1; then
  log_tail "$log" 80
  report_tests "$log"
  die "make test as the user failed"
fi
check_test_promises "$log" "$user"
say "[5/5] make test as the user: passed in $(seconds_since $t) s"
report_tests "$log"

say "All five steps passed in $(seconds_since $started) s."
