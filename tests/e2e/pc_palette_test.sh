#!/usr/bin/env bash
# The PC's own colours where the terminal can show them: under tmux (256
# colours) the info screen's title is black on the VGA's cyan, as the
# 256-colour entries nearest it, or as direct colour where COLORTERM says
# truecolor; ZELBOR_PALETTE=terminal and --palette terminal keep the
# terminal's own 16 colours (SGR 46), and NO_COLOR shows none.
source "$(dirname "$0")/lib.sh"
e2e_init pc-palette "$1"

# title_has WHAT TEXT: the raw SGR of the screen's first row holds TEXT.
title_has() {
  local i
  for ((i = 0; i < 60; i++)); do
    e2e_screen_colours | head -n 1 | grep -qF -- "$2" && return 0
    sleep 0.05
  done
  e2e_fail "$1: the title's row has no '$2': $(e2e_screen_colours | head -n 1 | od -c | head -5)"
}

run() {  # WHAT SGR [ENV ...] [-- ARGS]
  local what="$1" sgr="$2"
  shift 2
  e2e_stop_server
  e2e_start "$@"
  e2e_wait_for_text "Orbelind's"
  title_has "$what" "$sgr"
  [ "$(e2e_colours 1 bg | cut -c27-54)" = "$(printf '%28s' '' | tr ' ' 6)" ] ||
    e2e_fail "$what: the title is not on cyan: $(e2e_colours 1 bg)"
  e2e_keys Escape
  e2e_wait_exit
  [ "$(e2e_exit_code)" = 0 ] || e2e_fail "$what: exit code $(e2e_exit_code), expected 0"
}

run "256 colours" "[48;5;37m" --
run "direct colour" "48;2;0;170;170m" COLORTERM=truecolor --
run "the terminal's palette kept" "[46m" ZELBOR_PALETTE=terminal --
run "the terminal's palette asked for" "[46m" COLORTERM=24bit -- --palette terminal

e2e_stop_server
e2e_start NO_COLOR=1 --
e2e_wait_for_text "Orbelind's"
sleep 0.3
e2e_screen_colours | grep -qE $'\e\\[[0-9;]*(3[0-7]|4[0-7]|38;|48;)' && e2e_fail "NO_COLOR: colours shown"
e2e_keys Escape
e2e_wait_exit
e2e_pass
