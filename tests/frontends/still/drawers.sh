#!/usr/bin/env bash
# quillora-still drawn by the CPU drawer (QUILLORA_RENDERER=software) against
# the same still drawn by Mesa's llvmpipe (=gl), seed by seed and moment by
# moment: the mean absolute difference of every channel (% of full scale),
# the share of pixels more than 3 levels apart in any channel, and the
# pixels whose green is below 0.70 of the larger of red and blue (picture_diff
# says why only a drawer that rounds each point's colour first makes them).
#
# llvmpipe rounds each point's colour and alpha to 8 bits before blending; the
# CPU drawer rounds once, as GPUs and SwiftShader do. So the bound on their
# distance is llvmpipe's own distance from a renderer that rounds once, as
# measured against the web page on SwiftShader at seed 1, 12 s, 640x360:
# 0.30 % of full scale and 7.0 % of pixels. No pixel of the CPU drawer's may be
# of that impossible colour, and 25 s in the mean brightness of the two must
# be within 3 %.
#
# By default every still draws only its last 60 frames (--trail 60), which
# leaves every figure of the comparison as it is with the full render (the two
# drawers' trail stills differ from their full renders alike, by one level in
# pixels never lit before the trail): a few seconds of llvmpipe a still.
# With --full the stills are rendered from the start (tens of seconds of
# llvmpipe each): the table of docs/testing.md.
# usage: drawers.sh path/to/quillora-still path/to/picture_diff [--full]
set -u
still=$1 diff=$2
trail=(--trail 60)
[ "${3:-}" = --full ] && trail=()
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
bound_mean=0.30 bound_over3=7.0

# draw NAME DRAWER ARGS...: the still NAME-DRAWER.png
draw() {
  local name=$1 drawer=$2; shift 2
  QUILLORA_RENDERER=$drawer "$still" "$@" "${trail[@]}" --output "$tmp/$name-$drawer.png" 2>"$tmp/err" ||
    { fail "QUILLORA_RENDERER=$drawer quillora-still $*: $(cat "$tmp/err")"; return 1; }
}
# figure LINE NAME: one name=value of picture_diff's line
figure() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

# compare LABEL [--gathered] ARGS...: both drawers' stills of ARGS against the
# bounds. A preview's points below a pixel have their light gathered on the
# CPU for either drawer, by the same arithmetic, whose rounding of faint cells
# leaves a few dim pixels of that colour in both: --gathered leaves out the
# check of colours.
compare() {
  local label=$1 colours=1; shift
  [ "$1" = --gathered ] && { colours=0; shift; }
  draw case gl "$@" && draw case software "$@" || return
  local line
  line=$("$diff" "$tmp/case-gl.png" "$tmp/case-software.png") || { fail "$label: picture_diff failed"; return; }
  local mean over3 gl_magenta cpu_magenta
  mean=$(figure "$line" mean_abs_pct) over3=$(figure "$line" over3_pct)
  gl_magenta=$(figure "$line" magenta_a) cpu_magenta=$(figure "$line" magenta_b)
  echo "$label: mean difference $mean % of full scale, $over3 % of pixels more than 3 levels apart" \
    "(bound $bound_mean % and $bound_over3 %); magenta pixels: $gl_magenta by llvmpipe, $cpu_magenta by the CPU drawer"
  awk -v m="$mean" -v o="$over3" -v bm="$bound_mean" -v bo="$bound_over3" 'BEGIN { exit !(m <= bm && o <= bo) }' ||
    fail "$label: farther from llvmpipe than llvmpipe is from a renderer that rounds once"
  [ "$colours" = 0 ] || [ "$cpu_magenta" = 0 ] || fail "$label: the CPU drawer drew $cpu_magenta pixels of a colour no sum of the points' colours has"
}

compare "seed 1766361600 at 5 s, 640x360" --seed 1766361600 --seconds 5 --size 640x360
compare "seed 1766361600 at 12 s, 640x360" --seed 1766361600 --seconds 12.005 --size 640x360
compare "seed 1 at 12 s, 640x360" --seed 1 --seconds 12.005 --size 640x360
compare "seed 1766361600 at 12 s, 152x112 as seen on 1920x1080" --gathered --seed 1766361600 --seconds 12.005 --size 152x112 \
  --as-seen-on 1920x1080

# 25 s in: the same brightness.
if draw late gl --seed 1766361600 --seconds 25 --size 640x360 && draw late software --seed 1766361600 --seconds 25 --size 640x360; then
  line=$("$diff" "$tmp/late-gl.png" "$tmp/late-software.png")
  brightness=$(figure "$line" brightness_pct)
  echo "seed 1766361600 at 25 s, 640x360: mean level $(figure "$line" mean_b) % by the CPU drawer," \
    "$(figure "$line" mean_a) % by llvmpipe ($brightness %, bound 3 %)"
  awk -v b="$brightness" 'BEGIN { exit !(b <= 3 && b >= -3) }' || fail "25 s in, the brightness differs by $brightness %"
fi

[ "$failures" = 0 ] && echo "drawers: every check passed" || echo "drawers: $failures check(s) failed"
exit $((failures > 0))
