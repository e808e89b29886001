#!/usr/bin/env bash
# End to end: the real screensaver on its own 1920×1080 Xvfb (a screen larger
# than its first 1280×720 window), driven by xdotool: the window covers the
# screen, the cursor is hidden over it, a picture appears, and each kind of
# input ends it with status 0; so does a drag begun before it armed. Then
# the failures it must report: no display, no GL.
# usage: glut_e2e.sh path/to/quillora path/to/cursor_probe
set -u
bin=$1
probe=$2
here=$(cd "$(dirname "$0")" && pwd)
xvfb=$here/../support/with-xvfb
. "$here/../support/x-session.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
screen="1920 1080 0 0"

# start_saver: runs quillora in the background and waits for its window, its
# switch to full screen and its first frame.
start_saver() {
  "$bin" 2>"$tmp/stderr" &
  pid=$!
  find_window "$pid" "$window_deadline" || { fail "$what: no window titled '$title'"; return 1; }
  wait_until "$window_deadline" window_has_geometry "$wid" "$screen" \
    || fail "$what: window is $(window_geometry "$wid") (W H X Y), not the whole screen ($screen)"
  wait_until "$frame_deadline" screen_lit || { fail "$what: picture is still black after $frame_deadline s (max $(brightest))"; return 1; }
}

# A run on a private server: window, cursor, picture, staying alive, one input.
one_run() {
  what=$1
  # The server's own cursor is visible before the show starts: the probe
  # would notice a cursor that is merely not there.
  read -r _ before < <("$probe")
  [ "${before:-0}" -gt 0 ] || fail "$what: the probe sees no cursor before the show ($before opaque pixels)"
  start_saver || return
  read -r cursor opaque < <("$probe")
  [ "$opaque" = 0 ] || fail "$what: cursor over the show is $cursor with $opaque opaque pixels, not hidden"
  kill -0 "$pid" 2>/dev/null || { fail "$what: ended without input"; return; }
  end_with_input "$what" "$pid"
  if [ "$status" = 0 ]; then
    echo "ok: $what ends it with status 0 (input sent $tries time(s))"
  else
    fail "$what: ended with status $status, not 0"
    [ "$status" = running ] && kill "$pid"
  fi
}

# A drag: button 1 goes down before the program even starts and stays down,
# so the program never sees the press; moving the pointer after arming
# reports motion with a button held, which must end the show like any move.
drag_run() {
  what=drag
  xdotool mousemove 200 200 mousedown 1
  start_saver || { xdotool mouseup 1; return; }
  end_with_input move "$pid"
  xdotool mouseup 1
  if [ "$status" = 0 ]; then
    echo "ok: a drag ends it with status 0 (moves sent $tries time(s))"
  else
    fail "drag: ended with status $status, not 0"
    [ "$status" = running ] && kill "$pid"
  fi
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ "${3:-}" = "--inner" ]; then
  if [ "$4" = drag ]; then drag_run; else one_run "$4"; fi
  exit $((failures > 0))
fi

for input in key special click move drag; do
  "$xvfb" 1920x1080 "$0" "$bin" "$probe" --inner "$input" || failures=$((failures + 1))
done

# No display at all: a clear message and a non-zero exit, promptly.
env -u DISPLAY timeout 60 "$bin" 2>"$tmp/nodisplay"; status=$?
{ [ "$status" != 0 ] && [ "$status" != 124 ] && grep -qi 'display' "$tmp/nodisplay"; } \
  || fail "without a display: status $status, message '$(cat "$tmp/nodisplay")'"
# A display without GL, where the GL drawer is asked for (the show itself
# runs there: glut_hostile.sh's nogl case).
XVFB_ARGS="-extension GLX" QUILLORA_RENDERER=gl "$xvfb" 640x480 timeout 60 "$bin" 2>"$tmp/nogl"; status=$?
{ [ "$status" != 0 ] && [ "$status" != 124 ] && [ -s "$tmp/nogl" ]; } \
  || fail "without GLX, GL asked for: status $status, message '$(cat "$tmp/nogl")'"
echo "no display: $(head -n1 "$tmp/nodisplay")"
echo "no GL, GL asked for: $(head -n1 "$tmp/nogl")"

[ "$failures" = 0 ] && echo "end to end: every check passed" || echo "end to end: $failures check(s) failed"
exit $((failures > 0))
