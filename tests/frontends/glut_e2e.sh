#!/usr/bin/env bash
# End to end: the real screensaver on its own Xvfb, driven by xdotool.
# usage: e2e.sh path/to/quillora
set -u
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
xvfb=$here/../support/with-xvfb
title='Quillora screensaver v0.1 - Pellworth'
. "$here/../support/end-with-input.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# start_saver: runs quillora in the background on $DISPLAY and waits for its window.
start_saver() {
  "$bin" some --switches /s 2>"$tmp/stderr" &
  pid=$!
  wid=$(timeout 10 xdotool search --sync --name "^${title}\$" | head -n1)
  [ -n "$wid" ] || { fail "no window titled '$title'"; return 1; }
}

# A run on a private 1280×720 server: window, picture, staying alive, one input.
one_run() {
  local input=$1
  start_saver || return
  geom=$(xwininfo -id "$wid")
  w=$(awk '/^  Width:/ {print $2}' <<<"$geom"); h=$(awk '/^  Height:/ {print $2}' <<<"$geom")
  x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geom"); y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geom")
  [ "$w $h $x $y" = "1280 720 0 0" ] || fail "$input: window is ${w}x${h} at $x,$y, not the whole 1280x720 screen"
  # The first frames come within a second on an idle machine; a loaded one
  # gets 20 s before the picture counts as black.
  for _ in $(seq 1 20); do
    sleep 1
    import -window root "$tmp/shot.png" 2>/dev/null
    max=$(convert "$tmp/shot.png" -colorspace gray -format '%[fx:maxima]' info: 2>/dev/null)
    awk -v m="${max:-0}" 'BEGIN { exit !(m > 0.2) }' && break
  done
  awk -v m="${max:-0}" 'BEGIN { exit !(m > 0.2) }' || fail "$input: picture is still black after 20 s (max $max)"
  kill -0 "$pid" 2>/dev/null || { fail "$input: ended without input"; return; }
  end_with_input "$input" "$pid"
  if [ "$status" = 0 ]; then
    echo "ok: $input ends it with status 0 (input sent $tries time(s))"
  else
    fail "$input: ended with status $status, not 0"
    [ "$status" = running ] && kill "$pid"
  fi
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ "${1:-}" != "" ] && [ "${2:-}" = "--inner" ]; then
  one_run "$3"
  exit $((failures > 0))
fi

for input in key special click move; do
  "$xvfb" 1280x720 "$0" "$bin" --inner "$input" || failures=$((failures + 1))
done

# No display at all: a clear message and a non-zero exit, promptly.
env -u DISPLAY timeout 10 "$bin" 2>"$tmp/nodisplay"; status=$?
{ [ "$status" != 0 ] && [ "$status" != 124 ] && grep -qi 'display' "$tmp/nodisplay"; } \
  || fail "without a display: status $status, message '$(cat "$tmp/nodisplay")'"
# A display without GL.
XVFB_ARGS="-extension GLX" "$xvfb" 640x480 timeout 10 "$bin" 2>"$tmp/nogl"; status=$?
{ [ "$status" != 0 ] && [ "$status" != 124 ] && [ -s "$tmp/nogl" ]; } \
  || fail "without GLX: status $status, message '$(cat "$tmp/nogl")'"
echo "no display: $(head -n1 "$tmp/nodisplay")"
echo "no GL: $(head -n1 "$tmp/nogl")"

[ "$failures" = 0 ] && echo "end to end: every check passed" || echo "end to end: $failures check(s) failed"
exit $((failures > 0))
