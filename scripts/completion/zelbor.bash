# bash completion for zelbor                               -*- shell-script -*-
#
# Options, the languages of --lang, the palettes of --palette, any file for
# --files0-from, the numbers of --jobs (0, one a core, and the cores' count),
# and for the images: floppy image files
# (.img .ima .vfd .flp .dsk, in either case), block devices (/dev/fd0,
# /dev/sdb), the directories on the way to them, and a: and b:, the
# machine's floppy drives. Installed as
# share/bash-completion/completions/zelbor, where bash-completion loads it on
# the first completion of zelbor; it also works sourced into a plain bash
# without bash-completion.

_zelbor_operations="--status --protect --remove --renew"
# The languages of the full screen, for --lang.
_zelbor_languages="de en"
# The palettes of the full screen's colours, for --palette.
_zelbor_palettes="pc terminal"
# Every long option, as the program takes any beginning of them.
_zelbor_long_options="--status --protect --remove --renew --dry-run --jobs --json --quiet --lang --palette --files0-from --drives --help --version"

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
  # The machine's floppy drives, once the word is their letter.
  [[ $word == [aAbB] || $word == [aAbB]: ]] && COMPREPLY+=("${word:0:1}:")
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
  # --lang or --palette is its value (bash may have split --lang=VALUE at
  # the "=").
  local i word operation="" json="" quiet="" dry="" lang="" palette="" jobs="" ended="" drives="" files0="" images=""
  for ((i = 1; i < cword; i++)); do
    word=${words[i]}
    [[ -n $ended ]] && { images=1; continue; }
    [[ $word == --?* && $word != *=* ]] && word=$(_zelbor_option_of "$word")
    case $word in
      --) ended=1 ;;
      --status | --protect | --remove | --renew) operation=$word ;;
      --json) json=1 ;;
      --quiet) quiet=1 ;;
      --dry-run) dry=1 ;;
      --drives) drives=1 ;;
      --lang)
        lang=1
        [[ ${words[i + 1]:-} == = ]] && ((i++))
        ((i++))
        ;;
      --lang=*) lang=1 ;;
      --palette)
        palette=1
        [[ ${words[i + 1]:-} == = ]] && ((i++))
        ((i++))
        ;;
      --palette=*) palette=1 ;;
      --files0-from)
        files0=1
        [[ ${words[i + 1]:-} == = ]] && ((i++))
        ((i++))
        ;;
      --files0-from=*) files0=1 ;;
      --jobs | -j)
        jobs=1
        [[ ${words[i + 1]:-} == = ]] && ((i++))
        ((i++))
        ;;
      --jobs=* | -j?*) jobs=1 ;;
      -*) ;;
      *) images=1 ;;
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
    if [[ $before == --palette ]]; then
      COMPREPLY=($(compgen -W "$_zelbor_palettes" -- "$cur"))
      return
    fi
    if [[ $cur == --palette=* ]]; then
      COMPREPLY=($(compgen -P --palette= -W "$_zelbor_palettes" -- "${cur#--palette=}"))
      return
    fi
    # The list of names for --files0-from is a file of any name.
    if [[ $before != *=* && $(_zelbor_option_of "$before") == --files0-from ]]; then
      compopt -o filenames 2>/dev/null
      local IFS=$'\n'
      COMPREPLY=($(compgen -f -- "$cur"))
      return
    fi
    if [[ $cur == --files0-from=* ]]; then
      local IFS=$'\n'
      COMPREPLY=($(compgen -P --files0-from= -f -- "${cur#--files0-from=}"))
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

  # --drives lists the drives: no image, no operation.
  if [[ -n $drives ]]; then
    [[ -z $json && -z $quiet && $cur == -* ]] && COMPREPLY=($(compgen -W "--json --quiet" -- "$cur"))
    return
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
      # The language and the palette are the full screen's.
      [[ -z $lang && -z $dry ]] && options+=" --lang"
      [[ -z $lang && -z $palette && -z $jobs && -z $dry && -z $images ]] && options+=" --drives"
      [[ -z $palette && -z $jobs && -z $dry ]] && options+=" --palette"
    fi
    # --json and --quiet exclude each other; --jobs is not the full screen's.
    [[ -z $json && -z $quiet ]] && options+=" --json --quiet"
    [[ -z $jobs && -z $lang && -z $palette ]] && options+=" --jobs"
    [[ -z $dry && $operation != --status ]] && options+=" --dry-run"
    # The names from a file exclude images on the line.
    [[ (-n $operation || -n $dry) && -z $files0 && -z $images ]] && options+=" --files0-from"
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  _zelbor_images "$cur"
}

complete -F _zelbor zelbor
