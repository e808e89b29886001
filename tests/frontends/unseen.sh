#!/usr/bin/env bash
# A window nobody can see gets no frames, and the show steps on all the same:
# the program (a test build of quillora or quillora-xscreensaver with the
# frame seam, tests/support/frame_seam.cpp, which reports its step and swap
# counts) runs in its window on a 640x480 Xvfb; the window is unmapped, then
# mapped again, then covered entirely by another window, then uncovered,
# then marked minimised in its _NET_WM_STATE and unmarked, and last unmapped
# and destroyed, which must end it quietly.
# While unseen the swap count must not move while the step count does; once
# seen again it must draw again. The picture's path is forced to PATH (kept
# or in-place, by the GL drawer; software, the CPU drawer) and must be the
# one the program says it took.
# usage: unseen.sh path/to/program kept|in-place|software path/to/quillora_wm_state
set -u
program=$1
path=$2
wm_state=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/x-session.sh"

if [ "${4:-}" != --inner ]; then
  exec "$here/../support/with-xvfb" 640x480 "$0" "$program" "$path" "$wm_state" --inner
fi

tmp=$(mktemp -d)
pid=
cover=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$cover" ] && kill "$cover" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# steps and swaps: the counts the program wrote before its last rest.
read_status() { read -r steps swaps taken <"$tmp/status" 2>/dev/null; [ -n "${swaps:-}" ]; }
swaps_beyond() { read_status && [ "$swaps" -gt "$1" ]; }
steps_beyond() { read_status && [ "$steps" -gt "$1" ]; }

drawer=gl
[ "$path" = software ] && drawer=software
QUILLORA_RENDERER=$drawer QUILLORA_TEST_PICTURE_PATH=$path QUILLORA_TEST_STATUS=$tmp/status "$program" 2>"$tmp/stderr" &
pid=$!
find_window "$pid" "$window_deadline" || { echo "FAIL: no window"; cat "$tmp/stderr"; exit 1; }
wait_until "$frame_deadline" swaps_beyond 3 || { echo "FAIL: no frames drawn"; cat "$tmp/stderr"; exit 1; }
grep -q "picture path $path\$" "$tmp/stderr" || fail "the program did not take the $path path: $(cat "$tmp/stderr")"
[ "$taken" = "$path" ] || fail "the status says the path is $taken"

# unseen WHAT: with the window just made unseen, a frame already on its way
# may still be swapped; after a few steps more the swap count must stand
# still while a second's worth of steps (60) goes by.
unseen() {
  read_status
  wait_until "$window_deadline" steps_beyond $((steps + 5)) || { fail "$1: the steps stopped"; return; }
  local held=$swaps at=$steps
  wait_until "$window_deadline" steps_beyond $((at + 60)) || { fail "$1: the steps stopped (at $steps)"; return; }
  read_status
  [ "$swaps" = "$held" ] || fail "$1: $((swaps - held)) frames drawn in $((steps - at)) steps"
  echo "$1: steps $at -> $steps, swaps held at $held"
}

# seen_again WHAT: frames come back once the window can be seen.
seen_again() {
  read_status
  local from=$swaps start
  start=$(now_ms)
  wait_until "$frame_deadline" swaps_beyond "$from" || { fail "$1: no frame drawn after it"; return; }
  echo "$1: drawing again after $(( $(now_ms) - start )) ms"
}

xdotool windowunmap "$wid"
unseen "unmapped"
xdotool windowmap "$wid"
seen_again "mapped again"

# A window of its own over the whole screen, on top of everything: the
# show's window is entirely covered (VisibilityFullyObscured).
xmessage -geometry 800x600+0+0 -title quillora-cover cover &
cover=$!
wait_until "$window_deadline" sh -c 'xdotool search --name "^quillora-cover$" >/dev/null' || fail "no covering window"
unseen "covered"
kill "$cover"; wait "$cover" 2>/dev/null; cover=
seen_again "uncovered"

# Minimised by a window manager that keeps the window mapped (a compositing
# one, under which the server reports no window as covered): it says so in
# the window's _NET_WM_STATE, set here as such a window manager sets it,
# among the window's other states; taken away, frames come back.
"$wm_state" "$wid" _NET_WM_STATE_ABOVE _NET_WM_STATE_HIDDEN
unseen "marked hidden (_NET_WM_STATE_HIDDEN)"
"$wm_state" "$wid" _NET_WM_STATE_ABOVE
seen_again "no longer marked hidden"

# Destroyed while nobody can see it (a host closing its window): with no
# frame swapped, it must still notice and end quietly with status 0.
xdotool windowunmap "$wid"
unseen "unmapped before its destruction"
xdotool windowclose "$wid"
if wait_until "$window_deadline" gone "$pid"; then
  wait "$pid"; status=$?
  [ "$status" = 0 ] || fail "destroyed while unmapped: status $status, not 0"
  echo "destroyed while unmapped: ended with status $status"
else
  fail "destroyed while unmapped: still running $window_deadline s later"
  kill -TERM "$pid"
fi
pid=
[ "$failures" = 0 ] && echo "unseen ($path): every check passed" || echo "unseen ($path): $failures check(s) failed"
exit $((failures > 0))
