#!/usr/bin/env bash
# scripts/install-deps.sh with Debian's packages, with stand-ins for id,
# dpkg-query, apt-get, apt-cache and clang so that any system can be made:
# an ordinary user is told what is missing and one command that installs
# it as root (through su, as a minimal Debian has no sudo; without the
# recommended packages; updating empty package lists first), and nothing is
# installed; root installs what is missing, updating the lists first only
# where there are none, and again when an install fails on old lists.
set -uo pipefail
source_dir=$2
name=install_deps_debian
script=$source_dir/scripts/install-deps.sh
fail() { echo "FAIL: $name: $*" >&2; exit 1; }

[ -f /etc/debian_version ] && command -v apt-config >/dev/null ||
  { echo "SKIP: $name: not a Debian system"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zelbor-deps-debian-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Every command here but the stand-ins, which follow.
bin=$work/bin
mkdir -p "$bin"
real_id=$(command -v id)
IFS=: read -ra entries <<<"$PATH"
for entry in "${entries[@]}"; do
  [ -d "$entry" ] || continue
  for command in "$entry"/*; do
    case ${command##*/} in id | dpkg-query | apt-get | apt-cache | clang) continue ;; esac
    [ -x "$command" ] && [ ! -e "$bin/${command##*/}" ] && ln -s "$command" "$bin/${command##*/}"
  done
done
cat >"$bin/id" <<STUB
#!/bin/sh
if [ "\${1:-}" = -u ]; then echo "\$FAKE_UID"; else exec "$real_id" "\$@"; fi
STUB
# A package is installed unless FAKE_MISSING names it.
cat >"$bin/dpkg-query" <<'STUB'
#!/bin/bash
for package; do :; done
case " $FAKE_MISSING " in *" $package "*) exit 1 ;; esac
echo "install ok installed"
STUB
# apt-get writes down what it was asked; with FAKE_INSTALL_FAILS its first
# install fails, as on lists that name versions the mirror no longer has.
cat >"$bin/apt-get" <<'STUB'
#!/bin/bash
echo "$*" >>"$FAKE_APT_LOG"
if [ "$1" = install ] && [ -n "${FAKE_INSTALL_FAILS:-}" ] && [ ! -e "$FAKE_APT_LOG.failed" ]; then
  touch "$FAKE_APT_LOG.failed"
  exit 100
fi
exit 0
STUB
cat >"$bin/apt-cache" <<'STUB'
#!/bin/sh
[ "$1 $2" = "policy clang" ] && [ -n "${FAKE_CANDIDATE:-}" ] &&
  printf 'clang:\n  Installed: (none)\n  Candidate: %s\n' "$FAKE_CANDIDATE"
exit 0
STUB
chmod +x "$bin"/id "$bin"/dpkg-query "$bin"/apt-get "$bin"/apt-cache
# clang, for the cases where it is installed.
with_clang=$work/with-clang
mkdir -p "$with_clang"
cat >"$with_clang/clang" <<'STUB'
#!/bin/sh
case $1 in
  --version) echo "Debian clang version 14.0.6" ;;
  -dumpversion) echo "14.0.6" ;;
esac
STUB
chmod +x "$with_clang/clang"

# The package lists apt reads, through apt's own setting.
mkdir -p "$work/lists-empty/partial" "$work/lists-full"
touch "$work/lists-full/mirror_dists_stable_main_binary-amd64_Packages"
for lists in empty full; do
  printf 'Dir::State::lists "%s/";\n' "$work/lists-$lists" >"$work/apt-$lists.conf"
done

# run CASE UID LISTS CLANG(yes|no) MODE MISSING [ENV=VALUE...]: the exit
# status in $status, stdout and stderr in $work/CASE.out and .err, what
# apt-get was asked in $work/CASE.apt.
run() {
  local case=$1 uid=$2 lists=$3 clang=$4 mode=$5 missing=$6 path=$bin
  shift 6
  [ "$clang" = yes ] && path=$with_clang:$bin
  : >"$work/$case.apt"
  env -u CXX PATH="$path" APT_CONFIG="$work/apt-$lists.conf" FAKE_UID="$uid" FAKE_MISSING="$missing" \
    FAKE_APT_LOG="$work/$case.apt" "$@" bash "$script" "$mode" >"$work/$case.out" 2>"$work/$case.err"
  status=$?
}
said() { cat "$work/$1.out" "$work/$1.err"; }
# The command the user is to run as root.
command_for_root() { sed -n "s/^  su -c '\(.*\)'$/\1/p" "$work/$1.err"; }

# An ordinary user: everything missing is named, the runtime of the clang
# apt-get would install among it, with the one command; nothing installed.
run user 1000 full no all "clang tmux file libclang-rt-14-dev" FAKE_CANDIDATE=1:14.0-55.7~deb12u1
[ "$status" = 1 ] || fail "a user with packages missing: exit $status: $(said user)"
grep -qx "These Debian packages are missing: clang tmux file libclang-rt-14-dev" "$work/user.err" ||
  fail "a user is not told what is missing: $(said user)"
[ "$(command_for_root user)" = "apt-get install --no-install-recommends clang tmux file libclang-rt-14-dev" ] ||
  fail "a user is not given the command for root: $(said user)"
grep -q sudo "$work/user.err" && fail "speaks of sudo, which a minimal Debian lacks: $(said user)"
[ -s "$work/user.apt" ] && fail "a user's run asked apt-get: $(cat "$work/user.apt")"

# The demo needs only its own packages.
run demo 1000 full no demo "mtools tmux"
[ "$status" = 1 ] && [ "$(command_for_root demo)" = "apt-get install --no-install-recommends mtools" ] ||
  fail "the demo's packages for a user: exit $status: $(said demo)"

# Without package lists the command updates them first, and before clang
# is there the name of its runtime comes from clang itself: run as root
# would run it, it installs the runtime of the clang it just installed.
run fresh 1000 empty no all "clang"
[ "$status" = 1 ] || fail "a user on a fresh system: exit $status: $(said fresh)"
command=$(command_for_root fresh)
[[ $command == "apt-get update && apt-get install --no-install-recommends clang && "* ]] ||
  fail "on empty lists the command does not update first: $(said fresh)"
: >"$work/fresh.apt"
PATH="$with_clang:$bin" FAKE_APT_LOG="$work/fresh.apt" sh -c "$command" ||
  fail "the command for root does not run: $command"
[ "$(tail -n 1 "$work/fresh.apt")" = "install --no-install-recommends libclang-rt-14-dev" ] ||
  fail "the command for root asks for: $(cat "$work/fresh.apt")"

run nothing 1000 full yes all ""
[ "$status" = 0 ] && [ ! -s "$work/nothing.out" ] && [ ! -s "$work/nothing.err" ] ||
  fail "a user with nothing missing: exit $status: $(said nothing)"

# Root: on empty lists an update comes first; on lists that are there
# only when an install failed.
run root-fresh 0 empty yes all "tmux"
[ "$status" = 0 ] || fail "root on empty lists: exit $status: $(said root-fresh)"
[ "$(cat "$work/root-fresh.apt")" = "update
install -y --no-install-recommends tmux" ] || fail "root on empty lists asked: $(cat "$work/root-fresh.apt")"
run root 0 full yes all "tmux libclang-rt-14-dev"
[ "$status" = 0 ] || fail "root: exit $status: $(said root)"
[ "$(cat "$work/root.apt")" = "install -y --no-install-recommends tmux
install -y --no-install-recommends libclang-rt-14-dev" ] || fail "root asked: $(cat "$work/root.apt")"
run root-old 0 full yes all "tmux" FAKE_INSTALL_FAILS=1
[ "$status" = 0 ] || fail "root on old lists: exit $status: $(said root-old)"
[ "$(cat "$work/root-old.apt")" = "install -y --no-install-recommends tmux
update
install -y --no-install-recommends tmux" ] || fail "root on old lists asked: $(cat "$work/root-old.apt")"

echo "PASS: $name"
