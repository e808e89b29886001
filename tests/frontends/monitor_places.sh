#!/usr/bin/env bash
# One show for each place on the glass, on an Xvfb whose RandR monitors
# `xrandr --setmonitor` sets before the program starts: the program seeded
# (a stepped build), and at frame 60 each place is what quillora-still draws
# at that place's size at the same moment (0 pixels differ for quillora); a
# show drawn twice over a place (superposed: a second core, or the first one
# off centre) differed there in 718 to 2,504 pixels.
#   cut-in-two      a 1280x480 screen, its own monitor beside the halves
#                   640x480+0+0 and 640x480+640+0 that --setmonitor adds:
#                   each half its show, the screen's own none.
#   mirrored        a 1280x720 panel mirrored on an 800x600 projector at its
#                   top-left corner: the panel's show alone, over the screen.
#   beyond-the-root 640x480+0+0 beside 1000x600+640+0, which reaches 200
#                   pixels past the 1440x600 root: the left monitor's show,
#                   and one on the right one's 800x600 on the root.
#   too-many        18 monitors of 80x80 in a row on a 1440x600 root: one
#                   line on stderr, said once, that 2 are left black.
# usage: monitor_places.sh MODE PROGRAM_STEPPED [PROGRAM_ARGS...] -- STILL
set -u
mode=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/x-session.sh"

if [ "${MONITOR_PLACES_INNER:-}" != 1 ]; then
  case $mode in
    cut-in-two) size=1280x480 ;;
    mirrored) size=1280x720 ;;
    *) size=1440x600 ;;
  esac
  # xrandr sets the monitors and leaves before the program starts: a server
  # that reset as it left would forget them (a session's other clients keep
  # it from resetting).
  MONITOR_PLACES_INNER=1 XVFB_NORESET=1 exec "$here/../support/with-xvfb" "$size" "$0" "$mode" "$@"
fi

program=()
while [ "$1" != -- ]; do program+=("$1"); shift; done
shift
still=$1
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
seed=20240601
frames=60
at=1.005
# As in glut_seeded.sh: a window's buffer and an offscreen one differ in the
# odd edge pixel at most. The display mode on the root differs from the
# still by more (214 pixels at 640x480 with no monitors set, 475 at
# 1280x720): for it, 0.1 % of the place's pixels.
most_differing=200
case $(basename "${program[0]}") in *xscreensaver*) most_differing=share ;; esac
bound() {
  local size=$1
  if [ "$most_differing" = share ]; then echo $(( ${size%%x*} * ${size#*x} / 1000 )); else echo "$most_differing"; fi
}

# monitor NAME WxH+X+Y [OUTPUT]: a monitor of that place, given the screen's
# output (which takes the server's own monitor's place) or none.
monitor() {
  local w=${2%%x*} rest=${2#*x}
  local h=${rest%%+*} at=${rest#*+}
  xrandr --setmonitor "$1" "$w/$((w / 4))x$h/$((h / 4))+${at%%+*}+${at#*+}" "${3:-none}" >/dev/null ||
    fail "xrandr could not set monitor $1 to $2"
}

case $mode in
  cut-in-two) monitor left 640x480+0+0; monitor right 640x480+640+0; places=(640x480+0+0 640x480+640+0) ;;
  mirrored) monitor projector 800x600+0+0; places=(1280x720+0+0) ;;
  beyond-the-root) monitor left 640x480+0+0 screen; monitor right 1000x600+640+0; places=(640x480+0+0 800x600+640+0) ;;
  too-many)
    monitor m0 80x80+0+0 screen
    for i in $(seq 1 17); do monitor "m$i" "80x80+$((i * 80))+0"; done
    places=()
    frames=3 ;;  # the line is said as the show starts
esac
echo "monitors: $(xrandr --listmonitors | tail -n +2 | awk '{print $3}' | tr '\n' ' ')"

declare -A still_of
for place in "${places[@]}"; do
  size=${place%%+*}
  [ -n "${still_of[$size]:-}" ] && continue
  still_of[$size]=$tmp/still-$size.png
  "$still" --seed "$seed" --seconds "$at" --size "$size" --output "${still_of[$size]}" 2>"$tmp/still.err" ||
    fail "quillora-still at $size: $(cat "$tmp/still.err")"
done

xdotool mousemove 0 0
QUILLORA_TEST_SEED=$seed QUILLORA_TEST_FRAMES=$frames QUILLORA_TEST_DONE=$tmp/done "${program[@]}" 2>"$tmp/stderr" &
pid=$!
wait_until 900 test -e "$tmp/done" || { echo "FAIL: frame $frames not drawn within 900 s: $(cat "$tmp/stderr")"; exit 1; }

differing() { compare -metric AE "$1" "$2" null: 2>&1 >/dev/null | awk '{print int($1)}'; }
places_show_stills() {
  import -window root "$tmp/shot.png" 2>/dev/null
  report=
  local ok=0 place d
  for place in "${places[@]}"; do
    convert "$tmp/shot.png" -crop "$place" +repage "$tmp/place.png"
    d=$(differing "$tmp/place.png" "${still_of[${place%%+*}]}")
    report+=" $place: ${d:-?} pixels differ from the still at ${place%%+*} (at most $(bound "${place%%+*}"));"
    [ "${d:-999999999}" -le "$(bound "${place%%+*}")" ] || ok=1
  done
  return $ok
}
if [ "${#places[@]}" -gt 0 ]; then
  # The last frame may still be on its way to the server when the file appears.
  if wait_until 30 places_show_stills; then echo "ok: $mode, seed $seed, frame $frames:$report"
  else fail "$mode, seed $seed, frame $frames:$report"; fi
fi

if [ "$mode" = too-many ]; then
  said=$(grep -c 'monitors at most' "$tmp/stderr")
  if [ "$said" = 1 ] && grep -q 'drawn on 16 monitors at most; 2 more are left black' "$tmp/stderr"; then
    echo "ok: too-many: $(grep 'monitors at most' "$tmp/stderr")"
  else fail "too-many: said $said time(s): $(head -c 300 "$tmp/stderr")"; fi
fi

kill -0 "$pid" 2>/dev/null || fail "the program ended by itself: $(cat "$tmp/stderr")"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
[ "$failures" = 0 ] && echo "monitor places, $mode: every check passed" || echo "monitor places, $mode: $failures check(s) failed"
exit $((failures > 0))
