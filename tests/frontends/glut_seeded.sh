#!/usr/bin/env bash
# The screensaver seeded with N shows what `quillora-still --seed N` renders:
# the GLUT front end's start-up (window, cursor, start of the show, first
# reshape) and its step loop give the same pictures as the offscreen tool's.
# The screensaver runs as quillora_stepped, the same front end built on a
# test platform with the still tool's 60 Hz virtual clock and the seed taken
# from the environment; after 90 frames (1.5 s) its clock stops and the
# screen holds frame 90, which must match the still at 1.505 s, and differ
# widely from the still of seed N + 1.
# usage: glut_seeded.sh path/to/quillora_stepped path/to/quillora-still
set -u
stepped=$1
still=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/x-session.sh"

if [ "${3:-}" != --inner ]; then
  exec "$here/../support/with-xvfb" 1280x720 "$0" "$stepped" "$still" --inner
fi

tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
seed=20240601
frames=90
at=1.505
# Mesa rasterises a window's buffer and an offscreen one alike but for the odd
# edge pixel; a different seed, a different start-up order or a frame off
# changes most of the shells.
most_differing=200
fewest_differing_other=4000

"$still" --seed "$seed" --seconds "$at" --size 1280x720 --output "$tmp/still.png" 2>"$tmp/still.err" & still_pid=$!
"$still" --seed $((seed + 1)) --seconds "$at" --size 1280x720 --output "$tmp/other.png" 2>"$tmp/other.err" & other_pid=$!

xdotool mousemove 0 0
QUILLORA_TEST_SEED=$seed QUILLORA_TEST_FRAMES=$frames QUILLORA_TEST_DONE=$tmp/done "$stepped" 2>"$tmp/stderr" &
pid=$!
wait "$still_pid" || fail "quillora-still --seed $seed failed: $(cat "$tmp/still.err")"
wait "$other_pid" || fail "quillora-still --seed $((seed + 1)) failed: $(cat "$tmp/other.err")"
find_window "$pid" "$window_deadline" || { echo "FAIL: no window"; exit 1; }
# A path forced through the test seam must be the one taken.
if [ -n "${QUILLORA_TEST_PICTURE_PATH:-}" ]; then
  wait_until 60 grep -q "picture path $QUILLORA_TEST_PICTURE_PATH\$" "$tmp/stderr" ||
    fail "the picture path is not $QUILLORA_TEST_PICTURE_PATH: $(cat "$tmp/stderr")"
fi
wait_until 900 test -e "$tmp/done" || { echo "FAIL: frame $frames not drawn within 900 s"; exit 1; }

differing() { compare -metric AE "$1" "$2" null: 2>&1 >/dev/null | awk '{print int($1)}'; }
shows_still() {
  import -window root "$tmp/shot.png" 2>/dev/null
  diff=$(differing "$tmp/shot.png" "$tmp/still.png")
  [ "${diff:-999999999}" -le "$most_differing" ]
}
# The last frame may still be on its way to the server when the file appears.
wait_until 30 shows_still || fail "seed $seed, frame $frames: $diff pixels differ from quillora-still --seed $seed --seconds $at (at most $most_differing)"
other=$(differing "$tmp/shot.png" "$tmp/other.png")
[ "${other:-0}" -ge "$fewest_differing_other" ] || fail "the still of seed $((seed + 1)) differs in only $other pixels"
echo "seed $seed, frame $frames: $diff pixels differ from the still of the same seed, $other from seed $((seed + 1))"

end_with_input key "$pid"
[ "$status" = 0 ] || fail "a key press gave status $status"
[ "$status" = running ] || pid=
[ "$failures" = 0 ] && echo "seeded screensaver: every check passed" || echo "seeded screensaver: $failures check(s) failed"
exit $((failures > 0))
