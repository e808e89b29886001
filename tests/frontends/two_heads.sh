#!/usr/bin/env bash
# The X programs on a desktop of two monitors of different sizes, 640x480 at
# 0,0 beside 800x600 at 640,0: each monitor shows the show centred on it at
# its own aspect, and the 640x120 below the left monitor, which no monitor
# shows, stays black.
#   two_heads.sh xinerama-root quillora-xscreensaver
#       --root on a two-head Xephyr (Xinerama; tests/support/with-two-heads):
#       each head, as its window on the host shows it, lit and centred.
#   two_heads.sh randr-root quillora-xscreensaver
#       --root on an Xvfb whose RandR monitors are set to the two heads while
#       it runs (from one monitor over the root): heads lit and centred, and
#       the strip black, read from the root itself; then the two heads swap
#       places, the root's size staying, and so do the shows.
#   two_heads.sh own-window quillora-xscreensaver
#       its own 1280x720 window on the two-head Xephyr, over all of the left
#       head and part of the right one: a show on each.
#   two_heads.sh glut quillora
#       the GLUT screensaver, full screen on the two-head Xephyr.
#   two_heads.sh randr-glut quillora
#       the GLUT screensaver full screen on the Xvfb whose RandR monitors
#       become the two heads while it runs (heard on its own connection),
#       then swap places.
#   two_heads.sh glut-seeded quillora_stepped quillora-still
#       the GLUT screensaver seeded, at frame 90: each head is what
#       quillora-still draws at that head's size at the same moment.
set -u
mode=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/x-session.sh"

if [ "${INNER:-}" != 1 ]; then
  export INNER=1
  case $mode in
    randr-*) exec "$here/../support/with-xvfb" 1440x600 "$0" "$@" ;;
    *) exec "$here/../support/with-two-heads" "$0" "$@" ;;
  esac
fi

tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "${KEEP_SHOT:-}" ] && cp "$tmp/shot.png" "$KEEP_SHOT"; rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
. "$here/../support/two-heads.sh"

case $mode in
  xinerama-root)
    "$2" --root 2>"$tmp/stderr" &
    pid=$!
    check_heads "--root on two heads"
    ;;
  randr-root | randr-glut)
    if [ "$mode" = randr-root ]; then "$2" --root 2>"$tmp/stderr" &
    else xdotool mousemove 0 0; "$2" 2>"$tmp/stderr" & fi
    pid=$!
    wait_until "$frame_deadline" screen_lit || fail "$mode never lit the screen"
    # One monitor, the root's, becomes two: the left one takes the screen's
    # output, the right one has none of its own.
    xrandr --setmonitor left 640/169x480/127+0+0 screen >/dev/null &&
      xrandr --setmonitor right 800/212x600/159+640+0 none >/dev/null || fail "xrandr could not set the monitors"
    check_heads "$mode after RandR's monitors changed to two heads"
    # The two swapped, left for right, the root's size as it was: no
    # ConfigureNotify of the root, only RandR's word that its monitors changed.
    # (A monitor's name cannot be set again while it is set.)
    xrandr --delmonitor left >/dev/null && xrandr --delmonitor right >/dev/null &&
      xrandr --setmonitor right 800/212x600/159+0+0 none >/dev/null &&
      xrandr --setmonitor left 640/169x480/127+800+0 screen >/dev/null || fail "xrandr could not swap the monitors"
    heads=("800x600+0+0" "640x480+800+0")
    strip=640x120+800+480
    check_heads "$mode after the two heads swapped places"
    ;;
  own-window)
    # Its own 1280x720 window at 0,0: all of the left head, and the left
    # 640x600 of the right one; each its own show (the window's part of the
    # right head, of another aspect than the head, is not compared with it).
    "$2" 2>"$tmp/stderr" &
    pid=$!
    heads=("640x480+0+0" "640x600+640+0")
    heads_alike() { alike=n/a; }
    check_heads "its own window over two heads"
    ;;
  glut)
    "$2" 2>"$tmp/stderr" &
    pid=$!
    find_window "$pid" "$window_deadline" || fail "no window"
    wait_until "$window_deadline" window_has_geometry "$wid" "1440 600 0 0" ||
      fail "the window is $(window_geometry "$wid") (W H X Y), not the whole root"
    check_heads "quillora full screen on two heads"
    ;;
  glut-seeded)
    stepped=$2 still=$3 seed=20240601 frames=90 at=1.505
    # As in glut_seeded.sh: a window's buffer and an offscreen one differ in
    # the odd edge pixel at most; a frame off or another seed moves most of
    # the shells.
    most_differing=200
    for i in 0 1; do
      "$still" --seed "$seed" --seconds "$at" --size "${heads[$i]%%+*}" --output "$tmp/still$i.png" 2>"$tmp/still$i.err" &
      still_pid[$i]=$!
    done
    xdotool mousemove 0 0
    QUILLORA_TEST_SEED=$seed QUILLORA_TEST_FRAMES=$frames QUILLORA_TEST_DONE=$tmp/done "$stepped" 2>"$tmp/stderr" &
    pid=$!
    for i in 0 1; do wait "${still_pid[$i]}" || fail "quillora-still at ${heads[$i]%%+*}: $(cat "$tmp/still$i.err")"; done
    wait_until 900 test -e "$tmp/done" || { echo "FAIL: frame $frames not drawn within 900 s"; exit 1; }
    differing() { compare -metric AE "$1" "$2" null: 2>&1 >/dev/null | awk '{print int($1)}'; }
    heads_show_stills() {
      shoot
      report=
      local ok=0 i
      for i in 0 1; do
        convert "$tmp/shot.png" -crop "${heads[$i]}" +repage "$tmp/head$i.png"
        d=$(differing "$tmp/head$i.png" "$tmp/still$i.png")
        report+=" head $i: ${d:-?} pixels differ from the still at ${heads[$i]%%+*};"
        [ "${d:-999999999}" -le "$most_differing" ] || ok=1
      done
      return $ok
    }
    # The last frame may still be on its way to the screen when the file appears.
    if wait_until 30 heads_show_stills; then echo "ok: seed $seed, frame $frames:$report"
    else fail "seed $seed, frame $frames (at most $most_differing each):$report"; fi
    ;;
  *) echo "usage: two_heads.sh xinerama-root|randr-root|randr-glut|own-window|glut|glut-seeded PROGRAM [STILL]" >&2; exit 2 ;;
esac

kill -0 "$pid" 2>/dev/null || fail "the program ended by itself: $(cat "$tmp/stderr")"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
[ "$failures" = 0 ] && echo "two heads, $mode: every check passed" || echo "two heads, $mode: $failures check(s) failed"
exit $((failures > 0))
