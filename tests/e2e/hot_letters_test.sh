#!/usr/bin/env bash
# The hot letters (the capitals of the menu items, intensified) must stand
# out from the rest of the item. In the PC's own palette, which a terminal
# of 256 colours shows, bright white stands out from the PC's grey. In the
# terminal's own 16 colours (ZELBOR_PALETTE=terminal) they are bright white
# beside white, which most terminals' palettes make nearly the same: they
# are bold as well, unless the terminal answers that its white is dark
# enough (tmux answers for the colours set by pane-colours). With 8 colours
# they are bold, as they always were.
source "$(dirname "$0")/lib.sh"
e2e_init hot-letters "$1"
conf="$(cat "$E2E_DIR/tmux.conf")"

# check_row23 WHAT BOLD HOT-FG PLAIN-FG: the item "Laufwerk B:" in row 23
# (not highlighted): its capitals bold or not (BOLD B or -) in HOT-FG, its
# other characters not bold in PLAIN-FG.
row23_as_expected() {
  local text bold fg column ch want
  text="$(e2e_row 23)"
  bold="$(e2e_colours 23 bold)"
  fg="$(e2e_colours 23 fg)"
  [[ "${text:13:14}" == *"Laufwerk B:"* ]] || return 1
  for ((column = 14; column <= 27; column++)); do
    ch="${text:column-1:1}"
    if [[ "$ch" =~ [A-Z] ]]; then
      want="$2$3"
    elif [[ "$ch" =~ [a-z:] ]]; then
      want="-$4"
    else
      continue
    fi
    [ "${bold:column-1:1}${fg:column-1:1}" = "$want" ] || return 1
  done
}

check_row23() {
  local i
  for ((i = 0; i < 60; i++)); do
    row23_as_expected "$@" && return 0
    sleep 0.05
  done
  local text bold fg
  text="$(e2e_row 23)"
  bold="$(e2e_colours 23 bold)"
  fg="$(e2e_colours 23 fg)"
  e2e_fail "$1: columns 14-27 of row 23 are '${text:13:14}', bold ${bold:13:14}, foreground ${fg:13:14}; expected the capitals $2 in $3, the rest - in $4"
}

# run WHAT [TMUX-OPTION] [ENV ...]: the drive menu under that tmux set-up.
run() {
  local what="$1" option="$2"
  shift 2
  e2e_stop_server
  printf '%s\n%s\n' "$conf" "$option" >"$E2E_DIR/tmux.conf"
  e2e_start "$@" --
  e2e_open_drive_menu
}

run "256 colours, the PC's palette" ""
check_row23 "256 colours, the PC's palette" - F 7
run "the terminal's palette, unknown" "" ZELBOR_PALETTE=terminal
check_row23 "the terminal's palette, unknown" B F 7
e2e_keys Down Down Enter
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] || e2e_fail "exit code $(e2e_exit_code), expected 0"
e2e_check_restored

run "a white as dark as the PC's" 'set -g pane-colours[7] "#aaaaaa"' ZELBOR_PALETTE=terminal
check_row23 "a white as dark as the PC's" - F 7
run "xterm's white" 'set -g pane-colours[7] "#e5e5e5"' ZELBOR_PALETTE=terminal
check_row23 "xterm's white" B F 7
run "8 colours" "" TERM=xterm
check_row23 "8 colours" B 7 7
e2e_pass
