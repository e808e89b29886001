#!/usr/bin/env bash
# Both X programs draw points of 6 of the desktop's logical pixels: with
# Xft.dpi 192 in the resource database (xrdb), points of 12 pixels, read from
# GL state through the test seam; from 48 to 384 dpi (the scales 0.5 to 4
# that desktops use) 6 × dpi / 96; without the resource, 6, and with one
# beyond that range or not a number (10000, 1e300, 0, "high"), 6 and one
# line on stderr that says so. And the picture: quillora seeded
# (quillora_stepped) on a 3840x2160 screen at 192 dpi shows, 90 frames in,
# the picture of `quillora-still --size 3840x2160 --as-seen-on 1920x1080` of
# the same moment, and looks like the 1920x1080 still scaled up (mean grey
# and saturated share within 25 %). Without the resource the pictures are
# today's: the seeded front end against the still at 1280x720 is
# glut_seeded.sh.
# usage: x11_dpi.sh quillora_stepped quillora_xscreensaver_seam quillora-still quillora_seam
set -u
stepped=$1 hack=$2 still=$3 seam=$4
here=$(cd "$(dirname "$0")" && pwd)
if [ "${5:-}" != --inner ]; then
  # xrdb sets the resource database and leaves before the programs start; a
  # server that reset as it left would take the database with it (a
  # session's other clients keep it from resetting).
  XVFB_NORESET=1 "$here/../support/with-xvfb" 640x480 "$0" "$@" --inner table || exit 1
  XVFB_NORESET=1 exec "$here/../support/with-xvfb" 3840x2160 "$0" "$@" --inner picture
fi
. "$here/../support/x-session.sh"
. "$here/../support/look.sh"
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The size the program says it draws with (the seam says it once it has
# presented a frame).
said_size() { grep -m1 'quillora test: point size' "$tmp/err" | awk '{print $NF}'; }
# check_point_size RESOURCES SIZE SAYS PROGRAM: with the resource database
# RESOURCES, the program draws points of SIZE, and says on stderr (SAYS
# "says") or not ("quiet") that it did not take the resource.
check_point_size() {
  local resources=$1 want=$2 says=$3 program=$4 label
  label="$(basename "$program") with '${resources:-no resource}'"
  xrdb -remove 2>/dev/null
  [ -n "$resources" ] && printf '%s\n' "$resources" | xrdb -merge
  : >"$tmp/err"
  "$program" </dev/null 2>"$tmp/err" &
  pid=$!
  wait_until 300 grep -q 'point size' "$tmp/err"
  local got lines
  got=$(said_size)
  lines=$(grep -vc '^quillora test: ' "$tmp/err")
  [ "$got" = "$want" ] || fail "$label: point size '${got}', not $want"
  if [ "$says" = says ]; then
    [ "$lines" = 1 ] && grep -q "Xft.dpi '.*' is outside what desktops use (48 to 384 dpi): points are drawn at 96 dpi" "$tmp/err" ||
      fail "$label: $lines line(s) on stderr, not one about Xft.dpi: $(grep -v '^quillora test: ' "$tmp/err" | head -c 300)"
  else
    [ "$lines" = 0 ] || fail "$label: said $(grep -v '^quillora test: ' "$tmp/err" | head -c 300)"
  fi
  echo "$label: point size $got$([ "$lines" -gt 0 ] && echo ", said: $(grep -v '^quillora test: ' "$tmp/err")")"
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=
}

if [ "$6" = table ]; then
  for program in "$hack" "$seam"; do
    while IFS='|' read -r resources want says; do
      check_point_size "$resources" "$want" "$says" "$program"
    done <<'TABLE'
Xft.dpi: 192|12|quiet
Xft.dpi: 144|9|quiet
Xft.dpi: 48|3|quiet
Xft.dpi: 384|24|quiet
|6|quiet
Xft.dpi: 47.9|6|says
Xft.dpi: 385|6|says
Xft.dpi: 10000|6|says
Xft.dpi: 1e300|6|says
Xft.dpi: 0|6|says
Xft.dpi: -96|6|says
Xft.dpi: high|6|says
TABLE
  done
  [ "$failures" = 0 ] && echo "X11 dpi table: every check passed" || echo "X11 dpi table: $failures check(s) failed"
  exit $((failures > 0))
fi

seed=20240601
frames=90
at=1.505
"$still" --seed $seed --seconds $at --size 3840x2160 --as-seen-on 1920x1080 --output "$tmp/still4k.png" 2>"$tmp/s1" & s1=$!
"$still" --seed $seed --seconds $at --size 1920x1080 --output "$tmp/still.png" 2>"$tmp/s2" & s2=$!
xrdb -remove 2>/dev/null
echo 'Xft.dpi: 192' | xrdb -merge
xdotool mousemove 0 0
: >"$tmp/err"
QUILLORA_TEST_SEED=$seed QUILLORA_TEST_FRAMES=$frames QUILLORA_TEST_DONE=$tmp/done "$stepped" 2>"$tmp/err" &
pid=$!
wait "$s1" || fail "the 3840x2160 still failed: $(cat "$tmp/s1")"
wait "$s2" || fail "the 1920x1080 still failed: $(cat "$tmp/s2")"
wait_until 1200 test -e "$tmp/done" || { echo "FAIL: frame $frames not drawn within 1200 s"; exit 1; }
got=$(said_size)
[ "$got" = 12 ] && echo "quillora at 192 dpi: point size 12" || fail "quillora at 192 dpi: point size '$got', not 12"
# Mesa rasterises a window's buffer and an offscreen one alike but for the odd
# edge pixel (glut_seeded.sh allows 200 at 1280x720; here 9 times the pixels).
most_differing=1800
differing() { compare -metric AE "$1" "$2" null: 2>&1 >/dev/null | awk '{print int($1)}'; }
shows_still() {
  import -window root "$tmp/shot.png" 2>/dev/null
  diff=$(differing "$tmp/shot.png" "$tmp/still4k.png")
  [ "${diff:-999999999}" -le "$most_differing" ]
}
wait_until 60 shows_still || fail "at 192 dpi, frame $frames: $diff pixels differ from the still at 3840x2160 as seen on 1920x1080"
echo "at 192 dpi, frame $frames: ${diff:-?} pixels differ from the still at 3840x2160 as seen on 1920x1080"
looks_like "$tmp/still.png" "$tmp/shot.png" "3840x2160 at 192 dpi" || fail "the 3840x2160 picture at 192 dpi does not look like the 1920x1080 one"

[ "$failures" = 0 ] && echo "X11 dpi: every check passed" || echo "X11 dpi: $failures check(s) failed"
exit $((failures > 0))
