#!/usr/bin/env bash
# Installs the Debian packages that building and testing need. As root it
# installs what is missing through apt-get; otherwise it names the missing
# packages and stops, so that nothing is half set up.
set -euo pipefail

# `install-deps.sh demo` asks only for what building the program and making
# the sample floppy need; without an argument, also for everything the tests
# and the fuzz build use.
demo_packages=(
  cmake ninja-build g++ make pkg-config
  libncurses-dev ncurses-base
  mtools
)
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  dosfstools tmux strace
  util-linux coreutils
)
case "${1:-all}" in
  demo) packages=("${demo_packages[@]}") ;;
  all) packages=("${demo_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: install-deps.sh [demo|all]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
