#!/usr/bin/env bash
# Window faults: the running screensaver's window is resized 30 times, to
# ordinary, odd, tiny and oversized shapes, on its own 1280×720 Xvfb. It must
# stay alive, raise no GL error (Mesa reports each one on stderr when
# MESA_DEBUG is set), still draw a picture afterwards, and end with status 0
# on a key press. The resizes start only once the program has switched to
# full screen and drawn its first frame (its own switch would otherwise land
# among them), and each size is seen on the server before the next is asked.
# usage: resize.sh path/to/quillora
set -u
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/x-session.sh"

if [ "${2:-}" != --inner ]; then
  exec "$here/../support/with-xvfb" 1280x720 "$0" "$bin" --inner
fi

tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The window opens at the origin under the pointer; with the pointer at (0, 0)
# no crossing or motion report can carry a new position and end the run.
xdotool mousemove 0 0
MESA_DEBUG=1 "$bin" 2>"$tmp/stderr" &
pid=$!
find_window "$pid" "$window_deadline" || { echo "FAIL: no window"; exit 1; }
# The first frame comes after the full-screen switch, which the program asks
# for before its first frame; once it is on the screen, the switch is done.
wait_until "$frame_deadline" screen_lit || { echo "FAIL: no first frame within $frame_deadline s"; exit 1; }
window_has_geometry "$wid" "1280 720 0 0" || fail "window is $(window_geometry "$wid") before the resizes, not full screen"

sizes=(1x1 17x913 640x480 2x2 1280x720 913x17 1x720 1280x1 3x5 1024x768
       800x600 1x1 1919x1079 7x7 1280x720 2560x1440 333x777 64x64 1x2 720x1280
       4096x2160 100x1 5x3 1279x719 1281x721 31x31 999x1 1x999 640x360 1280x720)
for size in "${sizes[@]}"; do
  xdotool windowsize "$wid" "${size%x*}" "${size#*x}"
  wait_until "$window_deadline" window_has_geometry "$wid" "${size%x*} ${size#*x} 0 0" \
    || fail "window is $(window_geometry "$wid"), not the $size asked for"
  kill -0 "$pid" 2>/dev/null || { fail "not running after the resize to $size"; break; }
done
echo "resized ${#sizes[@]} times"

if kill -0 "$pid" 2>/dev/null; then
  window_has_geometry "$wid" "1280 720 0 0" || fail "window is $(window_geometry "$wid") after the last resize, not 1280x720"
  # The last resize restarts the picture from black; a frame lights it again.
  wait_until "$frame_deadline" screen_lit || fail "picture is black after the resizes (brightest grey $(brightest))"
  echo "picture after the resizes: brightest grey $(brightest)"
  end_with_input key "$pid"
  [ "$status" = 0 ] || fail "a key press ended it with status $status, not 0"
  echo "key press: status $status"
  [ "$status" = running ] || pid=
fi

if grep -E 'Mesa: User error|GL_INVALID|GL_OUT_OF_MEMORY' "$tmp/stderr" >"$tmp/glerrors"; then
  fail "GL errors: $(sort -u "$tmp/glerrors" | head -n5 | tr '\n' ';')"
fi
[ -s "$tmp/stderr" ] && { echo "stderr:"; head -n20 "$tmp/stderr"; }

[ "$failures" = 0 ] && echo "resizes: every check passed" || echo "resizes: $failures check(s) failed"
exit $((failures > 0))
