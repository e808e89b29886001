#!/usr/bin/env bash
# The real screensaver in hostile surroundings, each on its own Xvfb:
#   closed   started with standard input, output or error closed (as from cron
#            or a daemon), while Mesa writes to stderr: it must still show
#            and end with status 0 on a key press;
#   close    its window destroyed from outside (xdotool windowclose, a host
#            destroying it), ten times over: it must end quietly, status 0;
#   depth16  a 16-bit (5-6-5) display, where one point adds less than a step
#            of a channel: the picture must still appear and go on moving,
#            frame after frame; and where the GL has no framebuffer objects
#            either, one line and status 1;
#   starved  pinned to one CPU shared with two busy loops, so that every idle
#            call owes a step and draws: it must still fill the screen, show
#            and end on input;
#   stale    the root names a window manager's check window that has gone
#            (a window manager killed): freeglut's read of it fails with
#            BadWindow, an error about another client's window, which must
#            not end the show: it shows, says nothing, and a key ends it;
#            a live window manager's check window stays named;
#   flapping a window manager quitting and starting again without end: the
#            check window the root names is gone, or goes, as freeglut
#            reads it (BadWindow, another client's window, every start):
#            three starts, each shows, says nothing, and a key ends it;
#   nogl     a server without GLX, where freeglut can make no window: the
#            show in a plain window, full screen, drawn by the CPU drawer,
#            ended by a key; with the GL drawer asked for, one line and
#            status 1.
# usage: glut_hostile.sh path/to/quillora path/to/quillora_stale_wm_check
set -u
bin=$1
stale_wm_check=$2
here=$(cd "$(dirname "$0")" && pwd)
xvfb=$here/../support/with-xvfb
. "$here/../support/x-session.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d)
pid=
busy=()
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  for b in "${busy[@]}"; do kill "$b" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# shown WHAT: waits for the window, the full-screen switch and a lit screen.
shown() {
  find_window "$pid" "$window_deadline" || { fail "$1: no window"; return 1; }
  wait_until "$window_deadline" window_has_geometry "$wid" "1280 720 0 0" || fail "$1: window is $(window_geometry "$wid"), not full screen"
  wait_until "$frame_deadline" screen_lit || { fail "$1: picture still black after $frame_deadline s (brightest grey $(brightest))"; return 1; }
}

# ends_on_key WHAT: a key press (repeated until armed) ends it with status 0.
ends_on_key() {
  end_with_input key "$pid"
  if [ "$status" = 0 ]; then echo "ok: $1: a key ends it with status 0"; pid=
  else fail "$1: a key gave status $status, not 0"; fi
}

closed_run() {
  local which
  for which in stdin stdout stderr all; do
    # Mesa's own messages go to stderr; with stderr closed, the first file the
    # program opens (its X connection) would otherwise take descriptor 2.
    case $which in
      stdin) LIBGL_DEBUG=verbose MESA_DEBUG=1 "$bin" <&- 2>"$tmp/err" & ;;
      stdout) LIBGL_DEBUG=verbose MESA_DEBUG=1 "$bin" >&- 2>"$tmp/err" & ;;
      stderr) LIBGL_DEBUG=verbose MESA_DEBUG=1 "$bin" 2>&- & ;;
      all) LIBGL_DEBUG=verbose MESA_DEBUG=1 "$bin" <&- >&- 2>&- & ;;
    esac
    pid=$!
    shown "$which closed" || { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=; continue; }
    ends_on_key "$which closed"
  done
}

close_run() {
  local run ended=0
  for run in $(seq 1 10); do
    "$bin" 2>"$tmp/err" &
    pid=$!
    shown "close $run" || { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=; continue; }
    xdotool windowclose "$wid"
    if wait_until "$window_deadline" gone "$pid"; then
      wait "$pid"; status=$?; pid=
      [ "$status" = 0 ] || fail "close $run: status $status, not 0 (stderr: $(head -c 300 "$tmp/err"))"
      [ -s "$tmp/err" ] && fail "close $run: wrote on stderr: $(head -c 300 "$tmp/err")"
      [ "$status" = 0 ] && [ ! -s "$tmp/err" ] && ended=$((ended + 1))
    else
      fail "close $run: still running $window_deadline s after its window was destroyed"
    fi
  done
  echo "window destroyed from outside: $ended of 10 runs ended quietly with status 0"
}

# screen_moved: the screen's pixels differ from $last and are lit; $last
# becomes them.
screen_moved() {
  local now
  now=$(import -window root -depth 8 rgb:- 2>/dev/null | md5sum)
  [ "$now" != "$last" ] || return 1
  last=$now
  screen_lit
}

# depth16_shows DRAWER: on the 16-bit display with QUILLORA_RENDERER=DRAWER
# (empty: the program's own choice, its CPU drawer on Xvfb's llvmpipe) every
# frame is drawn into the 8-bit picture and shown: a first frame left
# standing, or frames drawn into the 16-bit buffer (which fades the picture
# to black), would not do.
depth16_shows() {
  local moved last= label="16-bit display, drawer ${1:-chosen}"
  QUILLORA_RENDERER=$1 "$bin" 2>"$tmp/err" &
  pid=$!
  shown "$label" || { echo "stderr: $(head -c 300 "$tmp/err")"; return; }
  echo "$label: brightest grey $(brightest)"
  # At least 8 changes, and for 4 s at least.
  moved=0
  watched=$(( $(now_ms) + 4000 ))
  while { [ "$moved" -lt 8 ] || [ "$(now_ms)" -lt "$watched" ]; } && wait_until "$frame_deadline" screen_moved; do
    moved=$((moved + 1))
  done
  if [ "$moved" -ge 8 ] && [ "$(now_ms)" -ge "$watched" ]; then echo "ok: $label: the picture changed $moved times in a row, lit every time"
  else fail "$label: after $moved lit change(s) the picture stood still or went dark (brightest grey $(brightest))"; fi
  ends_on_key "$label"
}

depth16_run() {
  depth16_shows gl
  depth16_shows ""
  # A GL without framebuffer objects (an older GL, the extension hidden):
  # nowhere for the GL drawer to build the picture, so one clear line and
  # status 1; the CPU drawer builds it in memory and needs none.
  QUILLORA_RENDERER=gl MESA_GL_VERSION_OVERRIDE=2.1 MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object \
    timeout 120 "$bin" 2>"$tmp/err"; status=$?
  if [ "$status" = 1 ] && [ "$(wc -l <"$tmp/err")" = 1 ] && grep -q 'fewer than 8 bits' "$tmp/err"; then
    echo "ok: 16-bit display, no framebuffer objects, GL drawer: $(cat "$tmp/err")"
  else
    fail "16-bit display, no framebuffer objects, GL drawer: status $status, stderr '$(head -c 300 "$tmp/err")'"
  fi
  MESA_GL_VERSION_OVERRIDE=2.1 MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object "$bin" 2>"$tmp/err" &
  pid=$!
  shown "16-bit display, no framebuffer objects, CPU drawer" && ends_on_key "16-bit display, no framebuffer objects, CPU drawer"
}

starved_run() {
  local cpu
  # The first CPU this test may use; the program and two busy loops share it.
  cpu=$(taskset -cp $$ | sed 's/.*: //; s/[-,].*//')
  for _ in 1 2; do taskset -c "$cpu" sh -c 'while :; do :; done' & busy+=($!); done
  taskset -c "$cpu" "$bin" 2>"$tmp/err" &
  pid=$!
  shown "starved on CPU $cpu" || return
  ends_on_key "starved on CPU $cpu"
  echo "starved: input sent $tries time(s) before it armed"
}

stale_run() {
  local check
  check=$("$stale_wm_check") || { fail "stale check window: cannot make one"; return; }
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "$check" || { fail "stale check window: the root does not name $check"; return; }
  xwininfo -id "$check" >/dev/null 2>&1 && { fail "stale check window: $check still exists"; return; }
  "$bin" 2>"$tmp/err" &
  pid=$!
  shown "stale check window $check" || { echo "stderr: $(head -c 300 "$tmp/err")"; wait "$pid" 2>/dev/null; pid=; return; }
  ends_on_key "stale check window $check"
  [ -s "$tmp/err" ] && fail "stale check window: wrote on stderr: $(head -c 300 "$tmp/err")"

  "$stale_wm_check" live >"$tmp/live" &
  local wm=$!
  wait_until "$window_deadline" test -s "$tmp/live" || { fail "live check window: none made"; kill "$wm"; return; }
  check=$(cat "$tmp/live")
  "$bin" 2>"$tmp/err" &
  pid=$!
  shown "live check window $check" && ends_on_key "live check window $check"
  if xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "$check"; then echo "ok: a live check window stays named on the root"
  else fail "live check window: the root no longer names $check"; fi
  kill "$wm"; wait "$wm" 2>/dev/null
}

nogl_run() {
  "$bin" 2>"$tmp/err" &
  pid=$!
  shown "no GLX" || { echo "stderr: $(head -c 300 "$tmp/err")"; return; }
  ends_on_key "no GLX"
  [ -s "$tmp/err" ] && fail "no GLX: wrote on stderr: $(head -c 300 "$tmp/err")"
  QUILLORA_RENDERER=gl timeout 60 "$bin" 2>"$tmp/err"; status=$?
  if [ "$status" = 1 ] && [ "$(wc -l <"$tmp/err")" = 1 ]; then echo "ok: no GLX, GL drawer asked for: $(cat "$tmp/err")"
  else fail "no GLX, GL drawer asked for: status $status, stderr '$(head -c 300 "$tmp/err")'"; fi
}

flapping_run() {
  local start flapper
  "$stale_wm_check" flap &
  flapper=$!
  for start in 1 2 3; do
    "$bin" 2>"$tmp/err" &
    pid=$!
    shown "flapping check window, start $start" || { echo "stderr: $(head -c 300 "$tmp/err")"; wait "$pid" 2>/dev/null; pid=; continue; }
    ends_on_key "flapping check window, start $start"
    [ -s "$tmp/err" ] && fail "flapping check window, start $start: wrote on stderr: $(head -c 300 "$tmp/err")"
  done
  kill "$flapper"; wait "$flapper" 2>/dev/null
}

case ${3:-} in
  --inner) "${4}_run"; exit $((failures > 0)) ;;
esac

"$xvfb" 1280x720 "$0" "$bin" "$stale_wm_check" --inner closed || failures=$((failures + 1))
"$xvfb" 1280x720 "$0" "$bin" "$stale_wm_check" --inner close || failures=$((failures + 1))
"$xvfb" 1280x720x16 "$0" "$bin" "$stale_wm_check" --inner depth16 || failures=$((failures + 1))
"$xvfb" 1280x720 "$0" "$bin" "$stale_wm_check" --inner starved || failures=$((failures + 1))
# The stale check window is made by a client that then leaves, as a killed
# window manager leaves it; in a session the other clients keep the server
# from resetting, which here would take the root's property with it.
XVFB_NORESET=1 "$xvfb" 1280x720 "$0" "$bin" "$stale_wm_check" --inner stale || failures=$((failures + 1))
"$xvfb" 1280x720 "$0" "$bin" "$stale_wm_check" --inner flapping || failures=$((failures + 1))
XVFB_ARGS="-extension GLX" "$xvfb" 1280x720 "$0" "$bin" "$stale_wm_check" --inner nogl || failures=$((failures + 1))

[ "$failures" = 0 ] && echo "hostile surroundings: every check passed" || echo "hostile surroundings: $failures check(s) failed"
exit $((failures > 0))
