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
# googletest's sources come with libgtest-dev; util-linux has losetup and
# runuser for the block-device and read-only tests; python3 runs the layer
# check and holds record locks as PC emulators do; strace injects host
# failures into the program in the end-to-end tests.
test_packages=(
  libgtest-dev
  clang
  dosfstools tmux
  util-linux python3
  strace
)
case "${1:-all}" in
  demo) packages=("${demo_packages[@]}") ;;
  all) packages=("${demo_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: install-deps.sh [demo|all]" >&2; exit 2 ;;
esac

missing_of() {
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      echo "$package"
    fi
  done
}

install_missing() {
  local missing
  mapfile -t missing < <(missing_of "$@")
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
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
}

install_missing "${packages[@]}"

# The fuzzer's and sanitizers' runtime belongs to the clang that is there,
# whichever version the system has.
if [ "${1:-all}" = all ]; then
  clang_major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\)\..*/\1/p' | head -n 1)
  if [ -z "$clang_major" ]; then
    echo "Cannot tell the version of clang: $(clang --version | head -n 1)" >&2
    exit 1
  fi
  install_missing "libclang-rt-${clang_major}-dev"
fi
