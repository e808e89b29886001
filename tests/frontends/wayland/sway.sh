#!/usr/bin/env bash
# quillora-wayland on a real compositor: a headless sway with two outputs of
# 1280x720 (sway-session.sh), screenshots with grim, keys with wtype and the
# pointer with `swaymsg seat - cursor`. One case a run:
#   no-display   without a Wayland display, or with one that is not there:
#                one line naming what is missing, status 1 (no compositor);
#                so is a QUILLORA_RENDERER it does not know;
#   drawer       (one output) on llvmpipe the show draws with the CPU drawer
#                (as --fps says), its buffers attached again only once
#                released, its child keeping no GL driver threads;
#                QUILLORA_RENDERER=gl draws with GL; without EGL the CPU
#                drawer shows the show all the same;
#   layer-shell  both outputs covered, lit and moving; a key, and then a
#                pointer move, end it with status 0 on every output; SIGTERM
#                ends it all promptly, status 0; an output at scale 2 gets
#                a buffer of its physical size;
#   outputs-change  (in a sway nested in the headless one, whose outputs can
#                be removed) an output removed takes its show and leaves the
#                other; an output added gets its own; its compositor gone,
#                it ends with status 0;
#   child-dies   GL asked for without EGL, one line and status 1; a child killed
#                (SIGKILL, as the OOM killer does) or crashed
#                (SIGABRT): one line names its output and the signal, that
#                output's show starts again and the other goes on; the other
#                output's, killed six times in a row, is given up at its
#                sixth end within a minute (five restarts), its output left
#                to the desktop while the first stays covered; a key still
#                ends it with status 0;
#   stopped-child  with a child stopped (SIGSTOP), SIGTERM, SIGINT and SIGHUP
#                each continue it well within the parent's 1.5 s grace
#                before SIGKILL, and end every process within the signal
#                deadline, status 0;
#   keyboard-taken  with another client's window focused before it starts, and
#                with the window focused beneath it while it runs, a key
#                reaches the show, not the window, and ends it;
#   covered      (quillora_wayland_stepped, in the nested sway, its outputs
#                covered by a show on the first one) it draws nothing, and
#                its steps go on; uncovered, its picture is back;
#   arming       (quillora_wayland_slow, whose show arms only seconds after
#                its first picture) keys, clicks and moves before arming do
#                not end it; after arming they do, with status 0;
#   xdg-shell    (quillora_wayland_xdg, which ignores the layer shell) a
#                full-screen window on each output, covering it; a key ends
#                it, status 0;
#   seeded       (quillora_wayland_stepped, on the still tool's stepped clock,
#                seeded by --seed N, or by the clock with GL forced)
#                after 90 frames, the 1280x720 output shows what
#                `quillora-still --seed N --seconds 1.505` renders, and the
#                output at scale 2 (640x360 of 2x2 pixels) what it renders at
#                640x360 with each pixel doubled.
# usage: sway.sh CASE path/to/program [path/to/quillora-still]
# (covered: QUILLORA_OUTER_SHOW=path/to/quillora-wayland, the cover)
set -u
case_name=$1
program=$2
still=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
build=$(dirname "$program")
. "$here/sway-session.sh"
name=$(basename "$program")
# The pattern of the program's processes, parent and children, whatever
# their arguments (for pgrep -f).
processes() { echo "^$home/$name( .*)?\$"; }
# A shorter wait for input to end it, for trying a break of the input
# handling by hand; the suite keeps the shared one.
arming_deadline=${QUILLORA_TEST_ARMING_DEADLINE:-$arming_deadline}

# --- looking at the outputs -------------------------------------------------

# shot OUTPUT [FILE]: a screenshot of one output, kept in FILE (or
# $home/OUTPUT.png).
shot() { as_user grim -o "$1" "${2:-$home/$1.png}" 2>/dev/null; }
# The brightest grey on the output (0..1), and the pixels of the background
# colour (uncovered ones), from one screenshot.
measure() {
  shot "$1" || { echo "0 999999999"; return; }
  convert "$home/$1.png" -colorspace gray -format '%[fx:maxima] ' info: 2>/dev/null
  convert "$home/$1.png" -fill black +opaque "$background" -fill white -opaque "$background" -colorspace gray \
    -format '%[fx:int(mean*w*h+0.5)]\n' info: 2>/dev/null
}
# lit_and_covered OUTPUT: the show's points are on it (a fifth of full scale
# at least) and no pixel of the background shows.
lit_and_covered() {
  read -r brightest uncovered <<<"$(measure "$1")"
  awk -v m="${brightest:-0}" -v u="${uncovered:-1}" 'BEGIN { exit !(m > 0.2 && u == 0) }'
}
mean_of() { shot "$1" && convert "$home/$1.png" -colorspace gray -format '%[fx:mean]' -precision 9 info: 2>/dev/null; }
moving() { local a b; a=$(mean_of "$1"); b=$(mean_of "$1"); [ -n "$a" ] && [ "$a" != "$b" ]; }

output_gone() { ! output_is "$1"; }
# The empty desktop shows the cursor: pixels not of the background.
cursor_on_desktop() {
  shot HEADLESS-1 "$home/desktop.png"
  cursor_pixels=$(convert "$home/desktop.png" -fill black +opaque "$background" -fill white -opaque "$background" -negate \
    -colorspace gray -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null)
  [ "${cursor_pixels:-0}" -gt 20 ]
}

# --- the program --------------------------------------------------------------

# start_show [ENV...] [-- ARGUMENTS...]: runs the program as the session's
# user, its stderr and exit status kept; sets $show to the parent process's
# id.
start_show() {
  local environment=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do environment+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  expected_stderr_bytes=0
  rm -f "$home/status" "$home/stderr"
  as_user env "${environment[@]}" sh -c 'p=$0 err=$1 st=$2; shift 2; "$p" "$@" 2>"$err"; echo $? >"$st"' \
    "$home/$name" "$home/stderr" "$home/status" "$@" &
  show=
  wait_until "$window_deadline" find_show || { fail "no $name process"; return 1; }
}
find_show() {
  show=$(pgrep -u "$user" -o -f "$(processes)")
  [ -n "$show" ]
}
children() { pgrep -P "$show" -f "$(processes)" | wc -l; }
has_children() { [ "$(children)" = "$1" ]; }
newest_child() { pgrep -n -P "$show" -f "$(processes)"; }
ended() { [ -s "$home/status" ]; }
status() { cat "$home/status" 2>/dev/null; }
# No process of the program is left, parent or child.
all_gone() { ! pgrep -u "$user" -f "$(processes)" >/dev/null; }

# ends_with INPUT...: sends the input (a command run as the user) every half
# second until the show ends, for as long as it may take to arm; then it
# must have ended with status 0, every process of it gone.
ends_with() {
  local what="$*" deadline=$(( $(now_ms) + arming_deadline * 1000 ))
  tries=0
  until ended; do
    [ "$(now_ms)" -lt "$deadline" ] || { fail "$what: still running after $tries inputs"; return 1; }
    tries=$((tries + 1))
    as_user "$@" >/dev/null 2>&1
    wait_until 0.5 ended
  done
  [ "$(status)" = 0 ] || fail "$what: status $(status), stderr: $(head -c 300 "$home/stderr")"
  wait_until 5 all_gone || fail "$what: processes left after the end: $(pgrep -u "$user" -a -f "$name" | tr '\n' ' ')"
  local said
  # (The frame rate's lines, with --fps, are no complaint.)
  said=$(tail -c +$((${expected_stderr_bytes:-0} + 1)) "$home/stderr" | grep -v '^quillora-wayland: [^ ]*: [0-9.]* frames/s, ')
  [ -n "$said" ] && fail "$what: it complained: $(head -c 300 <<<"$said")"
  echo "ok: $what ended it with status 0 on every output ($tries input(s))"
}

# shows_on OUTPUT...: each output covered, lit and moving.
shows_on() {
  local output
  for output in "$@"; do
    if wait_until "$frame_deadline" lit_and_covered "$output"; then
      echo "ok: $output covered and lit"
    else
      fail "$output: brightest $brightest, $uncovered background pixels"
    fi
    wait_until 30 moving "$output" && echo "ok: $output moving" || fail "$output: the picture does not change"
  done
}

# --- the cases ----------------------------------------------------------------

case_no_display() {
  local line status
  for environment in "" "WAYLAND_DISPLAY=quillora-no-such-display XDG_RUNTIME_DIR=/tmp"; do
    line=$(env -i PATH="$PATH" $environment "$program" 2>&1 >/dev/null)
    status=$?
    if [ "$status" = 1 ] && [ "$(printf '%s\n' "$line" | wc -l)" = 1 ] && [[ $line == quillora-wayland:*display* ]]; then
      echo "ok: '${environment:-no WAYLAND_DISPLAY}': \"$line\", status 1"
    else
      fail "'${environment:-no WAYLAND_DISPLAY}': status $status, said: $line"
    fi
  done
  # A drawer it does not know is refused before any display is looked for.
  line=$(env -i PATH="$PATH" QUILLORA_RENDERER=vulkan "$program" 2>&1 >/dev/null)
  status=$?
  if [ "$status" = 1 ] && [ "$line" = "quillora-wayland: QUILLORA_RENDERER must be gl, software or empty" ]; then
    echo "ok: QUILLORA_RENDERER=vulkan: \"$line\", status 1"
  else
    fail "QUILLORA_RENDERER=vulkan: status $status, said: $line"
  fi
}

# rates_said DRAWER [OUTPUT...]: each output's show (HEADLESS-1 and
# HEADLESS-2 unless named) has said its frame rate on stderr (--fps), named
# by its output, as drawn by DRAWER (the line's end, a pattern: "GL
# renderer", "software renderer on [0-9]* threads").
rates_said() {
  local drawer=$1 output
  shift
  [ $# -gt 0 ] || set -- HEADLESS-1 HEADLESS-2
  for output in "$@"; do
    grep -q "^quillora-wayland: $output: [0-9.]* frames/s, [0-9.]* ms of CPU a frame, $drawer\$" "$home/stderr" || return 1
  done
}
# end_by_sigterm WHAT: SIGTERM ends every process, status 0.
end_by_sigterm() {
  kill -TERM "$show"
  wait_until "$signal_deadline" all_gone || fail "$1: processes left after SIGTERM"
  wait_until 5 ended
  [ "$(status)" = 0 ] || fail "$1: SIGTERM: status $(status)"
}

# buffers_reused_when_released: in the protocol trace on stderr
# (WAYLAND_DEBUG, one client's), how many buffers were attached and
# released, and how many attaches were of a buffer the compositor had not
# released since its last attach: "attached released early".
buffers_reused_when_released() {
  awk '
    function buffer() { match($0, /wl_buffer@[0-9]+/); return substr($0, RSTART, RLENGTH) }
    /create_buffer\(new id wl_buffer@/ { busy[buffer()] = 0 }
    / -> wl_surface@[0-9]+\.attach\(wl_buffer@/ { b = buffer(); if (busy[b]) early++; busy[b] = 1; attached++ }
    /\] wl_buffer@[0-9]+\.release\(\)/ { busy[buffer()] = 0; released++ }
    END { print attached + 0, released + 0, early + 0 }' "$home/stderr"
}

# Who draws. Sway's pixman renderer leaves its clients Mesa's llvmpipe, GL
# drawn on the CPU: the show chooses the CPU drawer, its pictures on wl_shm
# buffers, each attached again only once the compositor has released it,
# and lets the GL context that told it go, with the driver's threads, so
# that the child runs only its own thread and the drawer's.
# QUILLORA_RENDERER=gl forces GL. Without EGL at all (no vendor library for
# libglvnd to load: no EGL display) the CPU drawer shows the show the same
# way. On one output, so that the protocol trace is one child's.
case_drawer() {
  local session_outputs=1
  start_session "$program"
  local software="software renderer on [0-9]* threads\\?" threads child counted attached released early
  start_show WAYLAND_DEBUG=1 -- --fps || return
  wait_until "$frame_deadline" rates_said "$software" HEADLESS-1 \
    && echo "ok: on llvmpipe: $(grep -m1 'HEADLESS-1: ' "$home/stderr")" || fail "on llvmpipe: said $(head -c 300 "$home/stderr")"
  shows_on HEADLESS-1
  seen_through() { read -r attached released early <<<"$(buffers_reused_when_released)"; [ "$released" -ge 30 ]; }
  wait_until "$frame_deadline" seen_through
  if [ "$released" -ge 30 ] && [ "$early" = 0 ]; then
    echo "ok: $attached pictures attached, $released buffers released, none attached again before its release"
  else
    fail "$attached pictures attached, $released buffers released, $early attached again before their release"
  fi
  threads=$(sed -n 's/.*software renderer on \([0-9]*\) threads\?$/\1/p' "$home/stderr" | tail -n1)
  for child in $(child_ids); do
    counted=$(ls "/proc/$child/task" | wc -l)
    [ "$counted" = $((threads + 1)) ] && echo "ok: child $child has $counted threads: its own and the drawer's $threads" \
      || fail "child $child has $counted threads, not its own and the drawer's $threads: $(cat /proc/"$child"/task/*/comm | sort | uniq -c | tr '\n' ' ')"
  done
  end_by_sigterm "on llvmpipe"

  start_show QUILLORA_RENDERER=gl -- --fps || return
  wait_until "$frame_deadline" rates_said "GL renderer" HEADLESS-1 \
    && echo "ok: QUILLORA_RENDERER=gl: $(grep -m1 HEADLESS-1 "$home/stderr")" || fail "QUILLORA_RENDERER=gl: said $(head -c 300 "$home/stderr")"
  shows_on HEADLESS-1
  end_by_sigterm "QUILLORA_RENDERER=gl"

  start_show __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent -- --fps || return
  wait_until "$frame_deadline" rates_said "$software" HEADLESS-1 \
    && echo "ok: without EGL: $(grep -m1 HEADLESS-1 "$home/stderr")" || fail "without EGL: status $(status), said $(head -c 300 "$home/stderr")"
  shows_on HEADLESS-1
  ends_with wtype -s 400 a
}

case_layer_shell() {
  start_session "$program"
  start_show || return
  wait_until "$window_deadline" has_children 2 || fail "$(children) processes for 2 outputs"
  shows_on HEADLESS-1 HEADLESS-2
  ends_with wtype -s 400 a

  start_show || return
  shows_on HEADLESS-1 HEADLESS-2
  sway_says seat - cursor set 100 100
  ends_with swaymsg seat - cursor move 7 3

  start_show || return
  shows_on HEADLESS-1 HEADLESS-2
  local pids start took
  pids=$(pgrep -u "$user" -f "$(processes)" | tr '\n' ' ')
  start=$(now_ms)
  kill -TERM "$show"
  wait_until "$signal_deadline" all_gone
  took=$(( $(now_ms) - start ))
  if all_gone && [ "$took" -le $((signal_deadline * 1000)) ]; then echo "ok: SIGTERM ended every process ($pids) in $took ms"
  else fail "SIGTERM: after $took ms left: $(pgrep -u "$user" -a -f "$name" | tr '\n' ' ')"; fi
  wait_until 5 ended
  [ "$(status)" = 0 ] || fail "SIGTERM: status $(status)"

  # At scale 2: a buffer of 1280x720 (the output's physical size) with the
  # surface's buffer scale 2, for a surface of 640x360, and none of 640x360.
  # The other output is given another size, so that no other buffer is
  # 1280x720.
  sway_says output HEADLESS-1 scale 2
  sway_says output HEADLESS-2 resolution 800x600
  wait_until 30 output_is HEADLESS-2 800 600 || fail "HEADLESS-2 is not 800x600"
  start_show WAYLAND_DEBUG=1 || return
  shows_on HEADLESS-1
  local scaled
  scaled=$(grep -c 'set_buffer_scale(2)' "$home/stderr")
  if [ "$scaled" -ge 1 ] && grep -q 'configure([0-9]*, 640, 360)' "$home/stderr" \
    && grep -q 'create_buffer(new id wl_buffer@[0-9]*, 0, 1280, 720,' "$home/stderr" \
    && ! grep -q 'create_buffer(new id wl_buffer@[0-9]*, 0, 640, 360,' "$home/stderr"; then
    echo "ok: at scale 2, a 640x360 surface with buffers of 1280x720 and buffer scale 2"
  else
    fail "at scale 2: set_buffer_scale(2) $scaled time(s); $(grep -m3 -o 'configure([0-9]*, [0-9]*, [0-9]*)\|create_buffer([^)]*)' "$home/stderr" | tr '\n' ' ')"
  fi
  kill -TERM "$show"
  wait_until 5 all_gone
}

# In a nested sway, whose outputs can go: an output removed takes its show
# with it and leaves the other; one added gets a show of its own.
case_outputs_change() {
  start_session "$program"
  start_nested_session
  start_show || return
  wait_until "$window_deadline" has_children 2 || fail "$(children) shows for 2 outputs"
  shows_on WL-1 WL-2
  outer_says '[title="wlroots - WL-2"] kill'
  wait_until 30 output_gone WL-2 || fail "WL-2 was not removed"
  if wait_until "$window_deadline" has_children 1; then
    echo "ok: WL-2 removed: its show has gone"
  else
    fail "WL-2 removed: $(children) shows left"
  fi
  ended && fail "the show ended when an output went: status $(status), $(head -c 300 "$home/stderr")"
  shows_on WL-1
  sway_says create_output
  wait_until "$window_deadline" has_children 2 && echo "ok: an output added: a show of its own" \
    || fail "an output added: $(children) shows"
  shows_on "$(as_user swaymsg -t get_outputs -r | jq -r '.[] | select(.name != "WL-1") | .name' | head -n1)" WL-1

  # The compositor gone: the end of the show, status 0.
  kill -TERM "$(pgrep -u "$user" -f "sway -c $home/nested-config")"
  wait_until 30 ended || fail "the show still runs 30 s after its compositor went"
  [ "$(status)" = 0 ] && echo "ok: its compositor gone, it ended with status 0" \
    || fail "its compositor gone: status $(status), $(head -c 300 "$home/stderr")"
  wait_until 5 all_gone || fail "processes left after the compositor went"
}

# A child that dies is started again, up to five times within a minute. The
# newest child is the one started last: after a kill, the one started
# again, so the same output's show dies each time. A new child is told by
# its id, not in the list taken before the kill.
child_ids() { pgrep -P "$show" -f "$(processes)" | sort; }
# The child started since the ids BEFORE were listed, if any.
started_since() { comm -13 <(echo "$1") <(child_ids) | head -n1; }
started_since_or_given_up() { grep -q 'given up' "$home/stderr" || [ -n "$(started_since "$1")" ]; }
restarted_or_ended() { ended || [ -n "$(started_since "$1")" ]; }
case_child_dies() {
  start_session "$program"
  # With GL asked for and no EGL (no vendor library for libglvnd to load)
  # no show can start: that is said, once per output at most, and the end,
  # status 1, not a show started again and again.
  local without
  as_user timeout "$window_deadline" env QUILLORA_RENDERER=gl __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent "$home/$name" \
    2>"$home/stderr"
  without=$?
  if [ "$without" = 1 ] && [ "$(sort -u "$home/stderr" | wc -l)" = 1 ] \
    && grep -qx 'quillora-wayland: cannot start EGL on the Wayland display' "$home/stderr"; then
    echo "ok: GL asked for without EGL: \"$(head -n1 "$home/stderr")\", status 1"
  else
    fail "GL asked for without EGL: status $without, said: $(tr '\n' '|' <"$home/stderr")"
  fi
  wait_until 5 all_gone || fail "without EGL: processes left"
  start_show || return
  wait_until "$window_deadline" has_children 2 || fail "$(children) processes for 2 outputs"
  shows_on HEADLESS-1 HEADLESS-2
  local victim signal number line output before
  for signal in KILL ABRT; do
    victim=$(newest_child)
    before=$(child_ids)
    number=$(kill -l "$signal")
    kill -"$signal" "$victim"
    wait_until "$window_deadline" restarted_or_ended "$before"
    if ended || [ "$(children)" != 2 ]; then
      fail "SIG$signal: $(children) shows; status $(status), stderr: $(head -c 300 "$home/stderr")"
      return
    fi
    line=$(grep "SIG$signal" "$home/stderr")
    if [[ $line =~ ^quillora-wayland:\ the\ show\ on\ (HEADLESS-[12])\ was\ ended\ by\ signal\ $number\ \(SIG$signal\)\;\ starting\ it\ again$ ]]; then
      output=${BASH_REMATCH[1]}
      echo "ok: SIG$signal: \"$line\""
    else
      fail "SIG$signal: said \"$line\""
    fi
    shows_on HEADLESS-1 HEADLESS-2
  done
  # The other output's show, killed six times in a row (seconds, well
  # within a minute): its sixth end, with five restarts behind it, gives it
  # up. Its first victim is the oldest child, the one never started again;
  # each later one the newest.
  local first=$output kills=0
  output=HEADLESS-1
  [ "$first" = HEADLESS-1 ] && output=HEADLESS-2
  victim=$(pgrep -o -P "$show" -f "$(processes)")
  local began=$(now_ms)
  until grep -q 'given up' "$home/stderr" || [ "$kills" -ge 7 ]; do
    # Before the last kill its show draws again: a surface that maps takes
    # the keyboard, so the show given up is the one that has it, which the
    # show left must then take over.
    [ "$kills" = 5 ] && wait_until 30 lit_and_covered "$output"
    before=$(child_ids)
    kill -KILL "$victim"
    kills=$((kills + 1))
    wait_until "$window_deadline" started_since_or_given_up "$before"
    victim=$(started_since "$before")
  done
  local restarts gave_up
  restarts=$(grep -c "^quillora-wayland: the show on $output was ended by signal 9 (SIGKILL); starting it again$" "$home/stderr")
  gave_up=$(grep -c "^quillora-wayland: the show on $output was ended by signal 9 (SIGKILL), its 6th end within 60 s: given up, $output stays uncovered$" "$home/stderr")
  if [ "$kills" = 6 ] && [ "$restarts" = 5 ] && [ "$gave_up" = 1 ] && [ "$(wc -l <"$home/stderr")" = 8 ]; then
    echo "ok: $output given up at its sixth end, after 5 restarts, $(( $(now_ms) - began )) ms after its first"
  else
    fail "after $kills kills: $restarts restarts of $output, given up $gave_up time(s): $(tr '\n' '|' <"$home/stderr")"
  fi
  local other=$first
  wait_until "$window_deadline" has_children 1 || fail "given up: $(children) shows"
  ended && fail "it ended when an output was given up: status $(status)"
  uncovered_shows() { read -r brightest uncovered <<<"$(measure "$1")"; [ "${uncovered:-0}" -gt 100000 ]; }
  wait_until "$window_deadline" uncovered_shows "$output" && echo "ok: $output shows the desktop" \
    || fail "$output given up: only $uncovered of its pixels show the desktop"
  shows_on "$other"
  expected_stderr_bytes=$(stat -c %s "$home/stderr")
  ends_with wtype -s 400 a
}

# A stopped child would never act on SIGTERM: the end must not wait for it.
# The parent continues it with the SIGTERM, and it ends its own show; left
# stopped, only the SIGKILL at the end of the parent's 1.5 s grace would end
# it, which an end within the signal deadline allows too. So the child must
# be seen running again (or gone) well before the grace is out.
stopped() { [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = T ]; }
# ms_stopped_for PID: how many ms from now PID stays stopped (state T in
# /proc; gone is not stopped), looked at every 10 ms, for at most 5 s.
ms_stopped_for() {
  local start line state
  start=$(now_ms)
  while :; do
    line=
    read -r line 2>/dev/null <"/proc/$1/stat"
    state=${line##*) }
    [ "${state%% *}" = T ] && [ $(( $(now_ms) - start )) -lt 5000 ] || break
    sleep 0.01
  done
  echo $(( $(now_ms) - start ))
}
most_stopped_ms=1000
case_stopped_child() {
  start_session "$program"
  local signal victim pids start took stopped_ms
  for signal in TERM INT HUP; do
    start_show || return
    wait_until "$window_deadline" has_children 2 || fail "$(children) processes for 2 outputs"
    wait_until "$frame_deadline" lit_and_covered HEADLESS-1 && wait_until "$frame_deadline" lit_and_covered HEADLESS-2 \
      || fail "SIG$signal: the outputs are not covered"
    victim=$(newest_child)
    kill -STOP "$victim"
    wait_until 5 stopped "$victim" || fail "SIG$signal: the child $victim did not stop"
    pids=$(pgrep -u "$user" -f "$(processes)" | tr '\n' ' ')
    start=$(now_ms)
    kill -"$signal" "$show"
    stopped_ms=$(ms_stopped_for "$victim")
    if [ "$stopped_ms" -lt "$most_stopped_ms" ]; then
      echo "ok: SIG$signal: the stopped child $victim was continued within $stopped_ms ms"
    else
      fail "SIG$signal: the stopped child $victim was still stopped $stopped_ms ms later (at most $most_stopped_ms)"
    fi
    wait_until "$signal_deadline" all_gone
    took=$(( $(now_ms) - start ))
    if all_gone; then
      echo "ok: SIG$signal with a child stopped: every process ($pids) gone in $took ms"
    else
      fail "SIG$signal with a child stopped: after $took ms left: $(pgrep -u "$user" -a -f "$name" | tr '\n' ' ')"
      for pid in $(pgrep -u "$user" -f "$(processes)"); do kill -KILL "$pid"; done
    fi
    wait_until 5 ended
    [ "$(status)" = 0 ] || fail "SIG$signal with a child stopped: status $(status)"
  done
}

# The window is focused before the show starts; the show's surfaces take
# the keyboard from it. Then the window is focused again beneath a running
# show, by the compositor's focus command: the show takes the keyboard for
# itself alone, so sway hands it straight back. Either way a key ends the
# show and none reaches the window.
case_keyboard_taken() {
  start_session "$program" "$build/quillora_focused_window"
  as_user "$home/quillora_focused_window" </dev/null >"$home/window.out" 2>&1 &
  window_focused() {
    [ "$(as_user swaymsg -t get_tree -r | jq '[.. | objects | select(.app_id? == "quillora-test-window" and .focused == true)] | length')" = 1 ]
  }
  wait_until "$window_deadline" window_focused && grep -q focused "$home/window.out" \
    || { fail "the window is not focused: $(tr '\n' ' ' <"$home/window.out")"; return; }
  echo "ok: another client's window has the keyboard"
  start_show || return
  shows_on HEADLESS-1 HEADLESS-2
  keys_end_show "focused before the show"

  start_show || return
  shows_on HEADLESS-1 HEADLESS-2
  local told
  told=$(grep -c focused "$home/window.out")
  sway_says '[app_id="quillora-test-window"] focus'
  if wait_until 30 bash -c "[ \"\$(grep -c focused '$home/window.out')\" -gt $told ]"; then
    echo "ok: the window focused beneath the show (it was told so)"
  else
    fail "the window was never focused beneath the show: the check below cannot fail"
  fi
  keys_end_show "focused beneath the show"
}

# keys_end_show WHAT: a key at a time while both shows run, until one ends:
# then the show has ended with status 0 and the window has seen no key. A
# key sent after the end would go to the window, focused again, by right.
# The show's surfaces go before its processes do, so the window's getting
# the keyboard back says the end too: on a loaded machine a key sent in
# between reached the window. (The session's keyboard is bound already, so
# wtype needs no wait before its key.)
keys_end_show() {
  local focused_with_shows keys_before
  focused_with_shows=$(grep -c focused "$home/window.out")
  keys_before=$(grep -c key "$home/window.out")
  refocused() { [ "$(grep -c focused "$home/window.out")" -gt "$focused_with_shows" ]; }
  local deadline=$(( $(now_ms) + arming_deadline * 1000 )) tries=0
  while has_children 2 && ! ended && ! refocused && [ "$(now_ms)" -lt "$deadline" ]; do
    as_user wtype a >/dev/null 2>&1
    tries=$((tries + 1))
    wait_until 0.5 bash -c "[ -s '$home/status' ] || [ \"\$(pgrep -P $show | wc -l)\" != 2 ] ||
      [ \"\$(grep -c focused '$home/window.out')\" -gt $focused_with_shows ]"
  done
  wait_until "$window_deadline" ended
  if [ "$(status)" = 0 ] && [ "$(grep -c key "$home/window.out")" = "$keys_before" ]; then
    echo "ok: window $1: $tries key(s) went to the show, none to the window; it ended with status 0"
  else
    fail "window $1: after $tries key(s): status $(status); the window saw: $(tr '\n' ' ' <"$home/window.out")"
  fi
  wait_until 5 all_gone || fail "window $1: processes left after the end"
}

outer_run() {
  if [ "$user" = "$(id -un)" ]; then env -i PATH="$PATH" "${outer[@]}" "$@" 2>/dev/null
  else runuser -u "$user" -- env -i PATH="$PATH" "${outer[@]}" "$@" 2>/dev/null; fi
}

# Covered: the nested sway's windows under a show on the first sway's
# overlay. The nested sway gets no frames asked for, so neither does the show
# inside it (on the stepped clock, whose frames come as fast as they are
# made), which then draws nothing and only steps: its 60,000 frames pass in
# seconds, where drawing them would take minutes even for the CPU drawer
# (3 ms a 1280x720 frame here on 8 threads; 18 s for 6,000). A show that went
# on drawing, or stuck in a buffer swap, would not get there in 30 s. The
# sanitizer build only steps in 12-40 s on two loaded processors and draws
# far slower still: it waits QUILLORA_COVERED_SECONDS, 90.
case_covered() {
  start_session "$program" "$QUILLORA_OUTER_SHOW"
  start_nested_session
  start_show QUILLORA_TEST_SEED=7 QUILLORA_TEST_FRAMES=60000 QUILLORA_TEST_DONE=$home/done || return
  wait_until "$window_deadline" has_children 2 || fail "$(children) shows for 2 outputs"
  shows_on WL-1
  [ -e "$home/done" ] && fail "frame 60000 came before the cover: the check below cannot fail"
  outer_run "$home/$(basename "$QUILLORA_OUTER_SHOW")" &
  local start=$(now_ms)
  local seconds=${QUILLORA_COVERED_SECONDS:-30}
  if wait_until "$seconds" test -e "$home/done"; then
    echo "ok: covered, it stepped on to frame 60000 without drawing, in $(( $(now_ms) - start )) ms"
  else
    fail "covered: frame 60000 not reached in $seconds s"
  fi
  kill -TERM "$(pgrep -u "$user" -o -f "^$home/$(basename "$QUILLORA_OUTER_SHOW")\$")"
  wait_until 30 lit_and_covered WL-1 && echo "ok: uncovered, its picture is back" || fail "uncovered: WL-1 $brightest, $uncovered"
  ended && fail "the show ended while covered: status $(status)"
  ends_with wtype -s 400 a
}

case_arming() {
  start_session "$program"
  start_show || return
  shows_on HEADLESS-1
  local sent=0
  # Every kind of input, at once after the picture appears: seconds before
  # the show arms.
  sway_says seat - cursor set 200 200
  as_user wtype -s 400 a && sent=$((sent + 1))
  sway_says seat - cursor move 9 4 && sent=$((sent + 1))
  sway_says seat - cursor press button1 && sway_says seat - cursor release button1 && sent=$((sent + 1))
  if wait_until 1 ended; then
    fail "input before arming ended it: status $(status)"
  else
    echo "ok: $sent kinds of input before arming did not end it"
  fi
  ends_with swaymsg seat - cursor press button1
}

# The show's windows, full screen, one on each output.
two_full_screen_windows() {
  windows=$(as_user swaymsg -t get_tree -r | jq -r '[.. | objects | select(.type? == "output") | .name as $output
    | .. | objects | select(.app_id? == "quillora" and .fullscreen_mode == 1 and .name == "Quillora screensaver v0.1 - Pellworth")
    | "\($output):\(.rect.width)x\(.rect.height)"] | sort | join(" ")')
  [ "$windows" = "HEADLESS-1:1280x720 HEADLESS-2:1280x720" ]
}

case_xdg_shell() {
  start_session "$program"
  start_show || return
  wait_until "$window_deadline" has_children 2 || fail "$(children) processes for 2 outputs"
  if wait_until "$window_deadline" two_full_screen_windows; then
    echo "ok: two full-screen windows: $windows"
  else
    fail "the windows: $windows"
  fi
  shows_on HEADLESS-1 HEADLESS-2
  ends_with wtype -s 400 a
}

case_seeded() {
  local seed=20240601 frames=90 at=1.505
  # The CPU drawer's pictures are the same bytes wherever it draws: on
  # llvmpipe both programs choose it, and the output shows the still's
  # bytes exactly. With GL forced on both (QUILLORA_RENDERER=gl), Mesa
  # rasterises a window's buffer and an offscreen one alike but for the odd
  # edge pixel. A different seed or a frame off changes most of the shells.
  # At scale 2 the points are placed to the physical pixel, not to the
  # doubled one, so their edges move by a pixel: compared by the mean
  # difference instead, against that of the other seed.
  # The seed comes from --seed N (the stepped clock's own, with no
  # QUILLORA_TEST_SEED, is 0); with GL forced, from the clock, as the wall
  # clock's would.
  local most_differing=0 fewest_differing_other=4000 drawer="the CPU drawer" seeding=(-- --seed "$seed")
  [ "${QUILLORA_RENDERER:-}" = gl ] && most_differing=200 drawer=GL seeding=(QUILLORA_TEST_SEED="$seed")
  start_session "$program"
  "$still" --seed "$seed" --seconds "$at" --size 1280x720 --output "$home/still.png" 2>"$home/still.err" || fail "quillora-still: $(cat "$home/still.err")"
  "$still" --seed $((seed + 1)) --seconds "$at" --size 1280x720 --output "$home/other.png" 2>/dev/null
  "$still" --seed "$seed" --seconds "$at" --size 640x360 --output "$home/still-small.png" 2>/dev/null
  "$still" --seed $((seed + 1)) --seconds "$at" --size 640x360 --output "$home/other-small.png" 2>/dev/null
  chmod 644 "$home"/*.png
  sway_says output HEADLESS-2 scale 2
  # The pointer in the middle of HEADLESS-1, where the desktop shows it: the
  # show is to hide it there.
  sway_says seat - cursor set 640 360
  wait_until 30 cursor_on_desktop || fail "no cursor to be seen on the desktop: the cursor check below cannot fail"
  start_show QUILLORA_TEST_FRAMES=$frames QUILLORA_TEST_DONE=$home/done "${seeding[@]}" || return
  wait_until 900 test -e "$home/done" || { fail "frame $frames not drawn within 900 s"; return; }
  differing() { compare -metric AE "$1" "$2" null: 2>&1 >/dev/null | awk '{print int($1)}'; }
  shows_still() {
    shot HEADLESS-1
    diff=$(differing "$home/HEADLESS-1.png" "$home/still.png")
    [ "${diff:-999999999}" -le "$most_differing" ]
  }
  # Each output's child draws its own frames: the last may still be on its way.
  wait_until 60 shows_still || fail "HEADLESS-1, seed $seed, frame $frames: $diff pixels differ from the still (at most $most_differing)"
  other=$(differing "$home/HEADLESS-1.png" "$home/other.png")
  [ "${other:-0}" -ge "$fewest_differing_other" ] || fail "the still of seed $((seed + 1)) differs in only $other pixels"
  echo "HEADLESS-1, $drawer: $diff pixels differ from the still of seed $seed (at most $most_differing), $other from seed $((seed + 1))"
  # Where the cursor is, the screen shows the still's pixels: no cursor.
  local under_cursor
  under_cursor=$(compare -metric AE "$home/HEADLESS-1.png[32x32+640+360]" "$home/still.png[32x32+640+360]" null: 2>&1 \
    >/dev/null | awk '{print int($1)}')
  if [ "${under_cursor:-999}" -le 4 ]; then
    echo "ok: no cursor over the show ($under_cursor of the 32x32 pixels under it differ from the still; $cursor_pixels of the desktop's were the cursor's)"
  else
    fail "the cursor shows over the show: $under_cursor of the 32x32 pixels under it differ from the still"
  fi

  convert "$home/still-small.png" -sample 200% "$home/still-doubled.png"
  convert "$home/other-small.png" -sample 200% "$home/other-doubled.png"
  mean_difference() { compare -metric MAE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\))/\1/'; }
  shows_doubled() {
    shot HEADLESS-2
    near=$(mean_difference "$home/HEADLESS-2.png" "$home/still-doubled.png")
    far=$(mean_difference "$home/HEADLESS-2.png" "$home/other-doubled.png")
    unscaled=$(mean_difference "$home/HEADLESS-2.png" "$home/still.png")
    awk -v n="$near" -v f="$far" -v u="$unscaled" 'BEGIN { exit !(n * 4 < f && n * 4 < u) }'
  }
  wait_until 60 shows_doubled \
    || fail "HEADLESS-2 at scale 2: mean difference $near from the doubled still, $far from the other seed's, $unscaled from the unscaled still"
  echo "HEADLESS-2 at scale 2: mean difference $near from the doubled still of seed $seed, $far from seed $((seed + 1)), $unscaled from the 1280x720 still"
  ends_with wtype -s 400 a
}

case $case_name in
  no-display) case_no_display ;;
  drawer) case_drawer ;;
  layer-shell) case_layer_shell ;;
  outputs-change) case_outputs_change ;;
  child-dies) case_child_dies ;;
  stopped-child) case_stopped_child ;;
  keyboard-taken) case_keyboard_taken ;;
  covered) case_covered ;;
  arming) case_arming ;;
  xdg-shell) case_xdg_shell ;;
  seeded) case_seeded ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac
[ "$failures" = 0 ] && echo "$case_name: every check passed" || echo "$case_name: $failures check(s) failed"
exit $((failures > 0))
