#!/usr/bin/env bash
# Whether the display mode takes the window it is given for a preview, and
# which screen it stands for, followed as the window and its dialog change:
# read from the point size its test build says (the seam says it again
# whenever it changes). On an 800x480 Xvfb whose monitors are A, 640x480 at
# 0,0, and B, 160x120 at 640,0, a pane of 100x75 standing for A draws
# points of 6 x sqrt(100*75 / (640*480)) = 0.94 pixels, gathered into its
# pixels (GL's point size 1); standing for B, of 6 x sqrt(7500 / 19200) =
# 3.75, drawn 4 pixels across; taken for no preview, of 6.
#   small top-level   a 100x75 window of its own, a child of the root: 1
#   shrunk            a 600x450 top-level window, 6; shrunk to 100x75, 1
#   managed           a 400x300 window a window manager holds in its frame
#                     (its parent not the root, its WM_STATE set): 6, where a
#                     pane of that size standing for A would draw 3.75: 4
#   moved             a pane of 100x75 in a dialog over A, 1; the dialog
#                     moved over B, 4
#   1x1 monitor       the pane's middle on a 1x1 monitor, set where no other
#                     monitor is (a monitor smaller than the pane is no screen
#                     it is a pane of): it stands for the X screen, 800x480
#                     (0.84 pixels, gathered: 1), and its picture lights up
# usage: preview_follows.sh quillora_xscreensaver_seam quillora_dialog_window
set -u
hack=$1 dialog=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ "${3:-}" != --inner ]; then
  exec "$here/../../support/with-xvfb" 800x480 "$0" "$@" --inner
fi
. "$here/../../support/x-session.sh"
tmp=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# window ARGS...: a window of the dialog stand-in (which holds the server
# while the monitors are set); $pane is its id.
window() {
  "$dialog" "$@" >"$tmp/pane" &
  pids+=("$!")
  wait_until 60 grep -q '^0x' "$tmp/pane" || { fail "no window from $dialog $*"; return 1; }
  pane=$(cat "$tmp/pane")
}
# monitors: A and B as above (A takes the place of the server's own monitor).
monitors() {
  xrandr --setmonitor A 640/169x480/127+0+0 screen >/dev/null &&
    xrandr --setmonitor B 160/42x120/32+640+0 none >/dev/null || fail "xrandr could not set the monitors"
}
# show_in WINDOW: the display mode's test build drawing into it; $pid.
show_in() {
  : >"$tmp/err"
  "$hack" --window-id "$1" 2>"$tmp/err" &
  pid=$!
  pids+=("$pid")
}
last_size() { grep 'quillora test: point size' "$tmp/err" | tail -n1 | awk '{print $NF}'; }
size_is() { [ "$(last_size)" = "$1" ]; }
# expect_size SIZE WHAT: the point size it says comes to SIZE.
expect_size() {
  if wait_until 120 size_is "$1"; then echo "ok: $2: point size $1"
  else fail "$2: point size '$(last_size)', not $1 ($(grep -c 'point size' "$tmp/err") said; stderr: $(grep -v 'quillora test' "$tmp/err" | head -c 200))"; fi
}
end_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  pids=()
}

window 100x75 --alone && monitors && show_in "$pane" && expect_size 1 "small top-level window on A"
end_all

window 600x450 --alone && monitors && show_in "$pane" && expect_size 6 "600x450 top-level window"
xdotool windowsize "$pane" 100 75
expect_size 1 "the top-level window shrunk to 100x75 on A"
end_all

window 400x300 --managed && monitors && show_in "$pane" && expect_size 6 "400x300 window in a window manager's frame"
end_all

window 100x75 && monitors && show_in "$pane" && expect_size 1 "pane in a dialog over A"
dialog_window=$(xdotool search --name '^Preview dialog$' | head -n1)
xdotool windowmove "$dialog_window" 640 0
expect_size 4 "the dialog moved over B"
end_all

window 100x75 || exit 1
xrandr --setmonitor A 640/169x480/127+0+0 screen >/dev/null &&
  xrandr --setmonitor tiny 1/1x1/1+700+57 none >/dev/null || fail "xrandr could not set the monitors"
xdotool windowmove "$(xdotool search --name '^Preview dialog$' | head -n1)" 630 0  # the pane's middle at 700,57
show_in "$pane"
expect_size 1 "pane on a 1x1 monitor"
pane_lit() { import -window "$pane" "$tmp/pane.png" 2>/dev/null && awk -v m="$(convert "$tmp/pane.png" -colorspace gray -format '%[fx:maxima]' info: 2>/dev/null)" 'BEGIN { exit !(m > 0.2) }'; }
if wait_until "$frame_deadline" pane_lit; then echo "ok: the pane on a 1x1 monitor lights up"
else fail "the pane on a 1x1 monitor stays black"; fi
end_all

[ "$failures" = 0 ] && echo "preview follows: every check passed" || echo "preview follows: $failures check(s) failed"
exit $((failures > 0))
