#!/usr/bin/env bash
# Both X programs draw points of 6 of the desktop's logical pixels: with
# Xft.dpi 192 in the resource database (xrdb), points of 12 pixels, read from
# GL state through the test seam; without the resource, or with one that is
# not a number, of 6. And the picture: quillora seeded (quillora_stepped) on a
# 3840x2160 screen at 192 dpi shows, 90 frames in, the picture of
# `quillora-still --size 3840x2160 --as-seen-on 1920x1080` of the same moment,
# and looks like the 1920x1080 still scaled up (mean grey and saturated share
# within 25 %). Without the resource the pictures are today's: the seeded
# front end against the still at 1280x720 is glut_seeded.sh.
# usage: x11_dpi.sh quillora_stepped quillora_xscreensaver_seam quillora-still quillora_seam
set -u
stepped=$1 hack=$2 still=$3 seam=$4
here=$(cd "$(dirname "$0")" && pwd)
if [ "${5:-}" != --inner ]; then
  # xrdb sets the resource database and leaves before the programs start; a
  # server that reset as it left would take the database with it (a
  # session's other clients keep it from resetting).
  XVFB_NORESET=1 exec "$here/../support/with-xvfb" 3840x2160 "$0" "$@" --inner
fi
. "$here/../support/x-session.sh"
. "$here/../support/look.sh"
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# point_size_with RESOURCES PROGRAM [ARGS]: the size the program says it draws with.
said_size() { grep -m1 'quillora test: point size' "$tmp/err" | awk '{print $NF}'; }
check_point_size() {
  local resources=$1 want=$2; shift 2
  xrdb -remove 2>/dev/null
  [ -n "$resources" ] && printf '%s\n' "$resources" | xrdb -merge
  : >"$tmp/err"
  QUILLORA_TEST_STATUS=$tmp/status "$@" 2>"$tmp/err" &
  pid=$!
  wait_until 300 grep -q 'point size' "$tmp/err"
  local got; got=$(said_size)
  [ "$got" = "$want" ] && echo "$(basename "$1") with '${resources:-no resource}': point size $got" ||
    fail "$(basename "$1") with '${resources:-no resource}': point size '${got}', not $want"
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=
}
for program in "$hack" "$seam"; do
  check_point_size 'Xft.dpi: 192' 12 "$program"
  check_point_size 'Xft.dpi: 144' 9 "$program"
  check_point_size '' 6 "$program"
  check_point_size 'Xft.dpi: high' 6 "$program"
done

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
