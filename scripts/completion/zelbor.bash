# bash completion for zelbor                               -*- shell-script -*-
#
# Options, the languages of --lang, the numbers of --jobs (0, one a core,
# and the cores' count), and for the images: floppy image files
# (.img .ima .vfd .flp .dsk, in either case), block devices (/dev/fd0,
# /dev/sdb) and the directories on the way to them. Installed as
# share/bash-completion/completions/zelbor, where bash-completion loads it on
# the first completion of zelbor; it also works sourced into a plain bash
# without bash-completion.

_zelbor_operations="--status --protect --remove --renew"
# The languages of the full screen, for --lang.
_zelbor_languages="de en"
# Every long option, as the program takes any beginning of them.
_zelbor_long_options="--status --protect --remove --renew --dry-run --jobs --json --quiet --lang --help --version"

# The option a word of the line names: itself, or the one long option it
# is the beginning of (--stat for --status); the word itself otherwise.
_zelbor_option_of() {
  local word=${1%%=*} option found="" count=0
  [[ $word == --?* ]] || { printf '%s' "$1"; return; }
  for option in $_zelbor_long_options; do
    [[ $option == "$word" ]] && { printf '%s' "$option"; return; }
    [[ $option == "$word"* ]] && found=$option && ((count++))
  done
  if ((count == 1)); then printf '%s' "$found"; else printf '%s' "$1"; fi
}

# The candidates for an image from the word $1, into COMPREPLY.
_zelbor_images() {
  local word=$1 candidate
  local IFS=$'\n'
  local -a files
  if declare -F _filedir >/dev/null; then
    # bash-completion's own file completion copes with quotes and ~.
    _filedir '@([iI][mM][gG]|[iI][mM][aA]|[vV][fF][dD]|[fF][lL][pP]|[dD][sS][kK])'
  else
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$word"))
    files=($(compgen -f -- "$word"))
    for candidate in "${files[@]}"; do
      [[ -d $candidate ]] && continue
      case ${candidate,,} in
        *.img | *.ima | *.vfd | *.flp | *.dsk) COMPREPLY+=("$candidate") ;;
      esac
    done
  fi
  files=($(compgen -f -- "$word"))
  for candidate in "${files[@]}"; do
    [[ -b $candidate ]] && COMPREPLY+=("$candidate")
  done
  # A directory named like an image comes both as a directory and as a file.
  local -A seen=()
  local -a unique=()
  for candidate in "${COMPREPLY[@]}"; do
    [[ -n ${seen[$candidate]:-} ]] && continue
    seen[$candidate]=1
    unique+=("$candidate")
  done
  COMPREPLY=("${unique[@]}")
}

_zelbor() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi
  COMPREPLY=()

  # What the words before this one have said already. The word after
  # --lang is its value (bash may have split --lang=VALUE at the "=").
  local i word operation="" json="" quiet="" dry="" lang="" jobs="" ended=""
  for ((i = 1; i < cword; i++)); do
    word=${words[i]}
    [[ -n $ended ]] && continue
    [[ $word == --?* && $word != *=* ]] && word=$(_zelbor_option_of "$word")
    case $word in
      --) ended=1 ;;
      --status | --protect | --remove | --renew) operation=$word ;;
      --json) json=1 ;;
      --quiet) quiet=1 ;;
      --dry-run) dry=1 ;;
      --lang)
        lang=1
        [[ ${words[i + 1]:-} == = ]] && ((i++))
        ((i++))
        ;;
      --lang=*) lang=1 ;;
      --jobs | -j)
        jobs=1
        [[ ${words[i + 1]:-} == = ]] && ((i++))
        ((i++))
        ;;
      --jobs=* | -j?*) jobs=1 ;;
    esac
  done

  # The value of --lang.
  if [[ -z $ended ]]; then
    local before=${words[cword - 1]:-}
    [[ $before == = ]] && before=${words[cword - 2]:-}
    if [[ $before == --lang ]]; then
      COMPREPLY=($(compgen -W "$_zelbor_languages" -- "$cur"))
      return
    fi
    if [[ $cur == --lang=* ]]; then
      COMPREPLY=($(compgen -P --lang= -W "$_zelbor_languages" -- "${cur#--lang=}"))
      return
    fi
    local cores
    cores=$(nproc 2>/dev/null || echo 1)
    if [[ $before == --jobs || $before == -j ]]; then
      COMPREPLY=($(compgen -W "0 $cores" -- "$cur"))
      return
    fi
    if [[ $cur == --jobs=* ]]; then
      COMPREPLY=($(compgen -P --jobs= -W "0 $cores" -- "${cur#--jobs=}"))
      return
    fi
  fi

  if [[ -z $ended && $cur == -* ]]; then
    local options="--"
    if [[ -z $operation ]]; then
      # --help and --version stand alone; the first word may be anything.
      # A dry run is of an operation that writes.
      if [[ -n $dry ]]; then
        options+=" --protect --remove --renew"
      else
        options+=" $_zelbor_operations"
      fi
      ((cword == 1)) && options+=" -h --help --version"
      # The language is the full screen's.
      [[ -z $lang && -z $dry ]] && options+=" --lang"
    fi
    # --json and --quiet exclude each other; --jobs is not the full screen's.
    [[ -z $json && -z $quiet ]] && options+=" --json --quiet"
    [[ -z $jobs && -z $lang ]] && options+=" --jobs"
    [[ -z $dry && $operation != --status ]] && options+=" --dry-run"
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  _zelbor_images "$cur"
}

complete -F _zelbor zelbor
