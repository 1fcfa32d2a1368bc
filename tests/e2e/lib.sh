# Shared plumbing for the end-to-end tests: the program runs in a detached
# tmux session on a private socket, 80 x 25 (or as asked), UTF-8, with
# TERM=tmux-256color; a wrapper writes its exit code to a file. Source this
# file, call e2e_start, and the server is killed on every way out.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init NAME "$1"          # NAME: the test's name, $1: the program
#   e2e_start [COLS ROWS] [ENV=VALUE ...] -- [ARGS ...]
#   e2e_wait_for_text 'Orbelind'
#   e2e_keys Escape
#   e2e_wait_exit; [ "$(e2e_exit_code)" = 0 ] || e2e_fail "..."
#   e2e_pass

set -u
# The tests read the screen as UTF-8 text (column counts, box characters).
export LC_ALL=C.UTF-8
# fsck.fat, mkfs.fat and runuser are in the sbin directories, which
# Debian's PATH for an ordinary user leaves out.
export PATH="$PATH:/usr/sbin:/sbin"

E2E_NAME=""
E2E_PROGRAM=""
E2E_SOCKET=""
E2E_DIR=""
E2E_SESSION="zelbor"
E2E_CAPTURE=(-p -N)

# A loop device a test attached (E2E_LOOP) goes with the test, whichever
# way it ends.
E2E_LOOP=""
e2e_detach_loop() {
  if [ -n "$E2E_LOOP" ]; then losetup -d "$E2E_LOOP" 2>/dev/null; fi
  E2E_LOOP=""
}

# Attaches IMAGE to a free loop device, E2E_LOOP, or skips the test with
# losetup's reason, followed by NOTE where one is given.
e2e_attach_loop() {
  local image="$1" note="${2:+ $2}" why
  E2E_LOOP="$(losetup --find --show "$image" 2>&1)" || {
    why="$E2E_LOOP"
    E2E_LOOP=""
    e2e_skip "losetup could not attach a loop device: $why$note"
  }
}

# Where tmux keeps the socket of E2E_SOCKET: TMUX_TMPDIR (or /tmp), in a
# folder of the user's own.
e2e_socket_path() { echo "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$E2E_SOCKET"; }

e2e_cleanup() {
  e2e_detach_loop
  if [ -n "$E2E_SOCKET" ]; then
    tmux -L "$E2E_SOCKET" kill-server 2>/dev/null || true
    # tmux leaves the socket file behind when its server ends (3.3 and 3.5
    # alike), and every run of a test has a name of its own.
    rm -f "$(e2e_socket_path)"
  fi
  e2e_collect_tsan_reports
  if [ -n "$E2E_DIR" ] && [ -d "$E2E_DIR" ]; then
    rm -rf "$E2E_DIR"
  fi
}

# In the ThreadSanitizer build (tests/tsan/tsan_run.sh) every process
# writes its reports into one folder of the build, ZELBOR_TSAN_REPORTS.
# Another user's process cannot reach it in a checkout under /root: the
# runtime of GCC 14 (Debian 13) then ends the program at its start with
# exit code 66 ("Can't create directory"), as it makes the folders of its
# log_path at once; GCC 12's (Debian 12) does not look at them at its
# start. So what runs as another user reports into a folder of the test's
# own, and the test's end moves what is there into the build's.
E2E_TSAN_OTHER=""
# e2e_run_as USER COMMAND...: COMMAND as USER (the test runs as root).
e2e_run_as() {
  local user="$1"
  shift
  if [ -z "${ZELBOR_TSAN_REPORTS:-}" ]; then
    runuser -u "$user" -- "$@"
    return
  fi
  E2E_TSAN_OTHER="$E2E_DIR/tsan-reports"
  mkdir -p "$E2E_TSAN_OTHER" && chmod 1777 "$E2E_TSAN_OTHER" ||
    e2e_fail "cannot make a folder for the other user's ThreadSanitizer reports"
  TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}log_path='$E2E_TSAN_OTHER/report'" \
    runuser -u "$user" -- "$@"
}
e2e_collect_tsan_reports() {
  local report
  [ -n "$E2E_TSAN_OTHER" ] && [ -d "$E2E_TSAN_OTHER" ] || return 0
  for report in "$E2E_TSAN_OTHER"/report*; do
    [ -f "$report" ] || continue
    mv "$report" "$ZELBOR_TSAN_REPORTS/report-other-user-$E2E_NAME-${report##*/}" ||
      echo "FAIL: $E2E_NAME: cannot move the ThreadSanitizer report $report" >&2
  done
}

e2e_fail() {
  echo "FAIL: $E2E_NAME: $*" >&2
  if [ -n "$E2E_SOCKET" ] && tmux -L "$E2E_SOCKET" has-session 2>/dev/null; then
    echo "--- screen:" >&2
    e2e_screen >&2 || true
    echo "---" >&2
  fi
  exit 1
}

e2e_pass() {
  echo "PASS: $E2E_NAME"
  exit 0
}

# e2e_skip WHY: the test cannot run here (CTest counts exit code 77 as
# skipped, and shows the line).
e2e_skip() {
  echo "SKIP: $E2E_NAME: $*"
  exit 77
}

# e2e_init NAME PROGRAM
e2e_init() {
  E2E_NAME="$1"
  E2E_PROGRAM="$2"
  E2E_SOCKET="zelbor-$1-$$"
  trap e2e_cleanup EXIT
  trap 'exit 1' INT TERM HUP
  command -v tmux >/dev/null || e2e_fail "tmux is not installed"
  E2E_CAPTURE=(-p -N)
  e2e_tmux_reports_empty_cells && E2E_CAPTURE+=(-T)
  [ -x "$E2E_PROGRAM" ] || e2e_fail "no program at $E2E_PROGRAM"
  E2E_DIR="$(mktemp -d "${TMPDIR:-/tmp}/zelbor-e2e-$1.XXXXXX")"
  # The program with no image takes the machine's floppy drives: a test
  # machine's own drives stay out of every test, which gets a sysfs tree
  # without any (e2e_sysfs_* below make the drives a test wants).
  mkdir -p "$E2E_DIR/sysfs/devices" "$E2E_DIR/sysfs/block" "$E2E_DIR/sysfs/class/block"
  export ZELBOR_SYSFS="$E2E_DIR/sysfs"
  cat >"$E2E_DIR/tmux.conf" <<'CONF'
set -g remain-on-exit on
set -g status off
set -g default-terminal "tmux-256color"
set -g escape-time 0
CONF
}

# e2e_start [COLS ROWS] [NAME=VALUE ...] -- [ARGS ...]
e2e_start() {
  local cols=80 rows=25
  if [ $# -ge 2 ] && [[ "$1" =~ ^[0-9]+$ ]] && [[ "$2" =~ ^[0-9]+$ ]]; then
    cols="$1"
    rows="$2"
    shift 2
  fi
  local envs=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    envs+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  rm -f "$E2E_DIR/rc"
  # The wrapper ignores SIGINT itself (a Ctrl+C reaches the program only),
  # writes the program's exit code where the test reads it, and then stays:
  # tmux resets the modes of a dead pane, which would hide what the program
  # left the terminal in.
  tmux -u -L "$E2E_SOCKET" -f "$E2E_DIR/tmux.conf" new-session -d -s "$E2E_SESSION" \
    -x "$cols" -y "$rows" -- \
    env -u COLORTERM LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color "${envs[@]}" \
    sh -c 'trap : INT; ulimit -c 0; "$@"; echo $? > "$0"; exec sleep 600' "$E2E_DIR/rc" "$E2E_PROGRAM" "$@" ||
    e2e_fail "tmux did not start"
}

e2e_keys() { tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" "$@"; }
e2e_text() { tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" -l -- "$1"; }
e2e_resize() { tmux -L "$E2E_SOCKET" resize-window -t "$E2E_SESSION" -x "$1" -y "$2"; }
# The screen as text, and with its colours (SGR sequences). -N keeps the
# blanks the program wrote at a row's end. What else tmux reports differs
# between the versions Debian ships: tmux 3.3 (Debian 12) ends each row
# after its last cell that was ever written; tmux 3.4 and later (3.5 in
# Debian 13) go on with blanks over the row's whole width, unless -T (which
# 3.3 does not know) leaves them out. With -T where tmux has it, each
# version gives the same text.
e2e_screen() { tmux -L "$E2E_SOCKET" capture-pane "${E2E_CAPTURE[@]}" -t "$E2E_SESSION"; }
e2e_screen_colours() { tmux -L "$E2E_SOCKET" capture-pane "${E2E_CAPTURE[@]}" -e -t "$E2E_SESSION"; }
# Does this tmux (3.4 or later) fill a row's cells that were never written
# with blanks, and so know -T? A version it cannot read (a build from
# tmux's own sources says "next-3.6" or "master") is taken as a new one.
e2e_tmux_reports_empty_cells() {
  local version major minor
  version="$(tmux -V 2>/dev/null | grep -oE '[0-9]+\.[0-9]+' | head -n 1)"
  [ -n "$version" ] || return 0
  major="${version%%.*}"
  minor="${version#*.}"
  [ "$major" -gt 3 ] || { [ "$major" -eq 3 ] && [ "$minor" -ge 4 ]; }
}
# e2e_strip_trailing_blanks: a filter that ends each line at its last
# character other than a blank. Where a test matches whole lines of the
# screen (grep -x, an anchored pattern, a row compared as a whole), it
# reads them through this: whether the blanks after a line's text reach
# the row's end depends on the tmux version (see e2e_screen) and on how
# the program cleared the row.
e2e_strip_trailing_blanks() { sed 's/[[:blank:]]*$//'; }
# The screen's rows as text without trailing blanks, for whole-line
# matches.
e2e_screen_lines() { e2e_screen | e2e_strip_trailing_blanks; }
# One row (1-based) of the screen as text.
e2e_row() { e2e_screen | sed -n "${1}p"; }
# e2e_colours ROW: one character per cell of that row (1-based) for its
# background, or with "fg" as second argument its foreground: 0-7 for the
# SGR colours 30-37/40-47, 8-F for the bright 90-97/100-107 (or the PC's
# colours as 256-colour entries or direct colour), - for the terminal's
# default; with "bold", B for a bold cell and - for the others.
# The SGR state of capture-pane -e runs on across rows, so the whole screen
# is read up to the row.
e2e_colours() {
  e2e_screen_colours | perl -CS -e '
    my ($want, $which) = @ARGV; my ($fg, $bg, $bold) = ("-", "-", "-"); my $row = 0;
    my @hex = split //, "0123456789ABCDEF";
    my @entries = (16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231);
    my @rgb = ("0,0,0", "0,0,170", "0,170,0", "0,170,170", "170,0,0", "170,0,170", "170,85,0",
               "170,170,170", "85,85,85", "85,85,255", "85,255,85", "85,255,255", "255,85,85",
               "255,85,255", "255,255,85", "255,255,255");
    # Shown as the SGR colour numbers are: the PC counts blue, green, red.
    my %vga; for my $i (0 .. 15) {
      my $sgr = $hex[($i & 8) | (($i & 1) << 2) | ($i & 2) | (($i & 4) >> 2)];
      $vga{"e$entries[$i]"} = $sgr; $vga{$rgb[$i]} = $sgr;
    }
    while (my $line = <STDIN>) {
      chomp $line; $row++; my $out = "";
      while (length $line) {
        if ($line =~ s/^\e\[([0-9;]*)m//) {
          my @p = split /;/, $1; @p = (0) unless @p;
          while (@p) {
            my $n = shift @p;
            if ($n == 0) { ($fg, $bg, $bold) = ("-", "-", "-") }
            elsif ($n == 1) { $bold = "B" }
            elsif ($n == 22) { $bold = "-" }
            elsif ($n >= 30 && $n <= 37) { $fg = $hex[$n - 30] }
            elsif ($n >= 90 && $n <= 97) { $fg = $hex[$n - 90 + 8] }
            elsif ($n == 39) { $fg = "-" }
            elsif ($n >= 40 && $n <= 47) { $bg = $hex[$n - 40] }
            elsif ($n >= 100 && $n <= 107) { $bg = $hex[$n - 100 + 8] }
            elsif ($n == 49) { $bg = "-" }
            elsif ($n == 38 || $n == 48) {
              # The PC palette: its entries of the 256 colours, or direct.
              my $k = shift @p; my $c = "?";
              if ($k == 5) { $c = $vga{"e" . shift @p} // "?" } else { $c = $vga{join ",", splice(@p, 0, 3)} // "?" }
              if ($n == 38) { $fg = $c } else { $bg = $c }
            }
          }
        } elsif ($line =~ s/^\e[^a-zA-Z]*[a-zA-Z]//) {
        } else {
          $line =~ s/^.//s; $out .= ($which eq "fg" ? $fg : $which eq "bold" ? $bold : $bg);
        }
      }
      if ($row == $want) { print "$out\n"; exit 0 }
    }' "$1" "${2:-bg}"
}

e2e_format() { tmux -L "$E2E_SOCKET" display -p -t "$E2E_SESSION" "$1"; }
e2e_pane_pid() { e2e_format '#{pane_pid}'; }

# The pid of the program itself (the child of the wrapper shell).
e2e_program_pid() {
  local shell_pid
  shell_pid="$(e2e_pane_pid)"
  pgrep -P "$shell_pid" | head -n 1
}

# e2e_wait_for_text TEXT [SECONDS]: until the screen shows TEXT.
e2e_wait_for_text() {
  local text="$1" limit="${2:-10}" i
  for ((i = 0; i < limit * 20; i++)); do
    if e2e_screen 2>/dev/null | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  e2e_fail "the screen never showed: $text"
}

# e2e_wait_exit [SECONDS]: until the program has ended.
e2e_wait_exit() {
  local limit="${1:-10}" i
  for ((i = 0; i < limit * 20; i++)); do
    if [ -s "$E2E_DIR/rc" ]; then return 0; fi
    sleep 0.05
  done
  e2e_fail "the program did not end within $limit s"
}

e2e_exit_code() { cat "$E2E_DIR/rc"; }

# e2e_cpu_ticks PID: user plus system time so far, in clock ticks.
e2e_cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The terminal as the program left it: cursor visible, the normal screen,
# no mouse reporting, the keypad and the cursor keys in their normal mode.
e2e_check_restored() {
  local state
  state="$(e2e_format '#{cursor_flag} #{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{mouse_all_flag} #{mouse_button_flag} #{mouse_standard_flag} #{keypad_flag} #{keypad_cursor_flag}')"
  [ "$state" = "1 0 0 0 0 0 0 0 0" ] ||
    e2e_fail "terminal not restored (cursor alternate any sgr all button standard keypad cursor-keys): $state"
}

# e2e_wait_state FORMAT VALUE [SECONDS]: until the tmux format gives VALUE.
e2e_wait_state() {
  local limit="${3:-10}" i
  for ((i = 0; i < limit * 20; i++)); do
    [ "$(e2e_format "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  e2e_fail "$1 never became '$2' (it is '$(e2e_format "$1")')"
}

# e2e_wrap_program SHELL-TEXT: from now on e2e_start runs the program (as it
# is now) through a /bin/sh script whose last line is SHELL-TEXT "PROGRAM"
# "$@", e.g. 'ulimit -f 600; exec'. (/bin/sh counts ulimit -f in blocks of
# 512 bytes, bash in KB.)
e2e_wrap_program() {
  local wrapper
  wrapper="$(mktemp "$E2E_DIR/wrapper.XXXXXX")" || e2e_fail "mktemp failed"
  printf '#!/bin/sh\n%s "%s" "$@"\n' "$1" "$E2E_PROGRAM" >"$wrapper"
  chmod +x "$wrapper"
  E2E_PROGRAM="$wrapper"
}

# e2e_check_filled_floppy IMAGE NAME COPY: the 1.44 MB IMAGE holds a
# complete fill file (every free byte, read-only, hidden, system), the
# file NAME is byte for byte COPY still, and fsck.fat finds nothing.
e2e_check_filled_floppy() {
  local listing
  listing="$(mdir -a -i "$1" '::?ZELBOR!.$$$')" || e2e_fail "no fill file on the image"
  echo "$listing" | grep -qE ' 1457152 ' || e2e_fail "fill file size: $listing"
  echo "$listing" | grep -qF ' 0 bytes free' || e2e_fail "free space left: $listing"
  mattrib -i "$1" '::?ZELBOR!.$$$' | grep -qF "SHR" || e2e_fail "fill file attributes"
  mcopy -n -i "$1" "::$2" "$E2E_DIR/back.txt" && cmp -s "$3" "$E2E_DIR/back.txt" ||
    e2e_fail "$2 changed"
  fsck.fat -n "$1" >/dev/null || e2e_fail "fsck.fat found problems"
}

# e2e_script_runs_strace: the script runs the program under strace itself.
# LeakSanitizer cannot work under a tracer; the sanitizer build's other
# checks still do.
e2e_script_runs_strace() {
  command -v strace >/dev/null || e2e_fail "strace is not installed"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

# e2e_traced_program STRACE-OPTION ...: from now on e2e_start runs the
# program under strace with these options.
e2e_traced_program() {
  command -v strace >/dev/null || e2e_fail "strace is not installed"
  # LeakSanitizer cannot work under a tracer; the sanitizer build's other
  # checks still do.
  e2e_wrap_program "ASAN_OPTIONS=\"\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0\"
export ASAN_OPTIONS
exec strace$(printf ' %q' "$@")"
}

# e2e_slow_program SECONDS [STRACE-OPTION ...]: from now on e2e_start runs
# the program with every write to its images delayed by SECONDS (strace
# fault injection), so that a fill takes long enough to do something while
# it runs. The options go to strace first (-I4, say).
e2e_slow_program() {
  local micros
  micros="$(awk -v s="$1" 'BEGIN { printf "%d", s * 1000000 }')"
  shift
  e2e_traced_program "$@" -f -qq -o /dev/null -e trace=pwrite64 -e inject=pwrite64:delay_exit="$micros"
}

# The pid of zelbor itself, wherever it runs in the pane (under strace, or
# as a shell's job, too): the first zelbor among the pane's descendants. A
# terminal's name alone would not do: another test's pane (or a chroot's
# own terminals) can carry the same name at the same moment.
e2e_zelbor_pid() {
  local pids children pid
  pids="$(e2e_pane_pid)"
  while [ -n "$pids" ]; do
    children=""
    for pid in $pids; do
      if [ "$(ps -o comm= -p "$pid" 2>/dev/null)" = zelbor ]; then
        echo "$pid"
        return 0
      fi
      children="$children $(pgrep -P "$pid" | tr '\n' ' ')"
    done
    pids="$(echo $children)"
  done
}

# e2e_stop_server: ends the tmux server and what runs in it, and waits until
# its socket name can be used again (at once it can fail), so that the test
# can start anew.
e2e_stop_server() {
  local i
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
  for ((i = 0; i < 100; i++)); do
    tmux -L "$E2E_SOCKET" has-session 2>/dev/null || break
    sleep 0.05
  done
  return 0
}

# e2e_new_floppy IMAGE SIZE: IMAGE formatted anew as an empty floppy of
# SIZE KB (160 ... 2880), the same bytes on every run.
e2e_new_floppy() {
  rm -f "$1"
  mformat -C -i "$1" -f "$2" -N 19940517 :: || e2e_fail "mformat failed"
}

# e2e_open_drive_menu: from the info screen on to the drive menu.
e2e_open_drive_menu() {
  e2e_wait_for_text "Orbelind's"
  e2e_keys Space
  e2e_wait_for_text "Funktionsauswahl:"
}

# e2e_start_fill: from the info screen on to drive A: and its highlighted
# operation, writing the protection; the fill begins.
e2e_start_fill() {
  e2e_open_drive_menu
  e2e_keys Enter
  e2e_wait_for_text "Schreiben Schutzfüllung"
  e2e_keys Enter
}

# e2e_end_at_drive_not_ready [WHAT]: from the info screen on to drive A:,
# which shows "Keine Diskette im Laufwerk !"; the message is put away and
# the drive menu's end, highlighted after it, chosen: the program must end
# with exit code 0. WHAT (the full screen) names the run in the failure.
e2e_end_at_drive_not_ready() {
  e2e_open_drive_menu
  e2e_keys Enter
  e2e_wait_for_text "Keine Diskette im Laufwerk !"
  e2e_keys Space
  sleep 0.3
  e2e_keys Enter
  e2e_wait_exit
  [ "$(e2e_exit_code)" = 0 ] ||
    e2e_fail "${1:-the full screen} ended with exit code $(e2e_exit_code) after drive A: was not ready"
}

# e2e_check_fill_removed IMAGE [WHAT]: an aborted fill left no fill file
# and a clean volume; WHAT starts the failure's text.
e2e_check_fill_removed() {
  local what="${2:+$2: }"
  mdir -a -i "$1" '::?ZELBOR!.$$$' >/dev/null 2>&1 && e2e_fail "${what}the partial fill file is still there"
  fsck.fat -n "$1" >/dev/null || e2e_fail "${what}fsck.fat found problems"
}

# e2e_highlighted ROW FIRST LAST: is that stretch of the row (columns
# 1-based) black on light grey, as a menu's highlighted item?
e2e_highlighted() {
  local want
  want="$(printf "%$(($3 - $2 + 1))s" "" | tr ' ' 7)"
  [ "$(e2e_colours "$1" bg | cut -c"$2"-"$3")" = "$want" ]
}

# e2e_wait_highlighted ROW FIRST LAST: until it is (3 s at most).
e2e_wait_highlighted() {
  local i
  for ((i = 0; i < 60; i++)); do
    e2e_highlighted "$@" && return 0
    sleep 0.05
  done
  e2e_fail "row $1 columns $2-$3 not highlighted"
}

# Job control: e2e_start_shell starts an interactive bash (prompt "shell$ ")
# instead of the program, and e2e_run_job [ARGS ...] types the command that
# runs the program as its job. A shell of its own writes the exit code for
# e2e_wait_exit: the interactive shell would go on as soon as the job
# stops, this one waits for its end; its trap keeps it alive through a
# SIGTERM sent to the whole job.
e2e_start_shell() {
  rm -f "$E2E_DIR/rc"
  tmux -u -L "$E2E_SOCKET" -f "$E2E_DIR/tmux.conf" new-session -d -s "$E2E_SESSION" -x 80 -y 25 -- \
    env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color PS1='shell$ ' \
    bash --norc --noprofile -i ||
    e2e_fail "tmux did not start"
  e2e_wait_for_text 'shell$'
}
e2e_run_job() {
  e2e_text "$(printf 'sh -c %q %q' 'trap : TERM; "$@"; echo $? > "$0"' "$E2E_DIR/rc")$(printf ' %q' "$E2E_PROGRAM" "$@")"
  e2e_keys Enter
}

# e2e_wait_stopped PID: until the process is stopped: T, or t for a program
# stopped under a tracer (the slowed writes).
e2e_wait_stopped() {
  local i
  for ((i = 0; i < 200; i++)); do
    case "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" in T | t) return 0 ;; esac
    sleep 0.05
  done
  e2e_fail "the program was not stopped"
}

# Floppy drives in a sysfs tree laid out as Linux lays it out (the folder
# of each block device under its device in devices/, linked from block/
# and class/block/).
# e2e_sysfs_block TREE FOLDER NAME SECTORS: the block device NAME at FOLDER
# (below devices/), of SECTORS 512-byte sectors.
e2e_sysfs_block() {
  local tree="$1" folder="$2" name="$3"
  mkdir -p "$tree/devices/$folder" "$tree/block" "$tree/class/block" || e2e_fail "mkdir failed"
  echo "$4" >"$tree/devices/$folder/size"
  echo 1 >"$tree/devices/$folder/removable"
  printf 'MAJOR=8\nMINOR=0\nDEVNAME=%s\nDEVTYPE=disk\n' "$name" >"$tree/devices/$folder/uevent"
  ln -s "../devices/$folder" "$tree/block/$name"
  ln -s "../../devices/$folder" "$tree/class/block/$name"
}
# e2e_sysfs_controller_drive TREE N: fdN of the floppy controller.
e2e_sysfs_controller_drive() {
  mkdir -p "$1/bus/platform/drivers/floppy" "$1/devices/platform/floppy.$2"
  ln -s ../../../bus/platform/drivers/floppy "$1/devices/platform/floppy.$2/driver"
  e2e_sysfs_block "$1" "platform/floppy.$2/block/fd$2" "fd$2" 8
}
# e2e_sysfs_usb TREE PORT SUBCLASS NAME SECTORS MANUFACTURER PRODUCT: a USB
# mass-storage device at PORT ("1-2") with an interface of SUBCLASS (04 a
# floppy drive, 06 a stick or card reader) and the SCSI disk NAME behind it.
e2e_sysfs_usb() {
  local usb="pci0000:00/0000:00:14.0/usb1/$2" scsi
  mkdir -p "$1/devices/$usb/$2:1.0" || e2e_fail "mkdir failed"
  echo 0644 >"$1/devices/$usb/idVendor"
  echo 0000 >"$1/devices/$usb/idProduct"
  echo "$6" >"$1/devices/$usb/manufacturer"
  echo "$7" >"$1/devices/$usb/product"
  echo 08 >"$1/devices/$usb/$2:1.0/bInterfaceClass"
  echo "$3" >"$1/devices/$usb/$2:1.0/bInterfaceSubClass"
  scsi="$usb/$2:1.0/host6/target6:0:0/6:0:0:0"
  mkdir -p "$1/devices/$scsi"
  echo "TEAC    " >"$1/devices/$scsi/vendor"
  echo "FD-05PUB        " >"$1/devices/$scsi/model"
  e2e_sysfs_block "$1" "$scsi/block/$4" "$4" "$5"
}
