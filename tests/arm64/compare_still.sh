#!/usr/bin/env bash
# compare_still.sh LINUX_STILL COMMAND...   (QUILLORA_RENDERER=gl: both drawn by llvmpipe)
# One still of the show, 25 s in with the last 4 frames drawn at 320x180,
# by the arm64 build's quillora-still (COMMAND...: under the emulator) and by
# the build for this machine (LINUX_STILL), compared.
#
# Where both draw with the project's own CPU drawer (what each chooses on
# llvmpipe), the picture is the same bytes. Where GL draws them
# (QUILLORA_RENDERER=gl: Mesa's llvmpipe), it is Mesa's arithmetic that
# places the points: Mesa is built for each CPU with that compiler's
# defaults, which on arm64 fuse multiply-adds, so a point within an ulp of a
# pixel's edge can land one pixel over, and blends round in their own ways.
# When this was written the two llvmpipe pictures differed in 7,767 of the
# 57,600 pixels (13 %), by 0.13 levels a channel on the mean and by at most
# 24 levels; the still of the frame before differs from this machine's in
# 27,340 pixels by 2.16 levels, another seed's by far more. So the bound
# holds the mean to 0.5 levels (under a quarter of one frame's change) and
# the pixels that differ to a quarter; the frame before and the other seed
# must fall outside it, so that the bound tells the moments apart.
set -u
linux=$1; shift
# "yes" where both stills are drawn by the project's own CPU drawer: then every byte must agree.
exact=yes
[ "${QUILLORA_RENDERER:-}" = gl ] && exact=no
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
common=(--size 320x180 --trail 4)
seed=20240601

"$@" --seed $seed --seconds 25 "${common[@]}" --output "$work/arm64.png" 2>"$work/arm64.log" &
arm64=$!
"$linux" --seed $seed --seconds 25 "${common[@]}" --output "$work/linux.png" 2>"$work/linux.log" &&
  "$linux" --seed $seed --seconds 24.99 "${common[@]}" --output "$work/before.png" 2>>"$work/linux.log" &&
  "$linux" --seed $((seed + 1)) --seconds 25 "${common[@]}" --output "$work/other.png" 2>>"$work/linux.log" ||
  fail "this machine's still: $(tail -n 3 "$work/linux.log")"
wait $arm64 || fail "the arm64 still: $(tail -n 3 "$work/arm64.log")"
[ "$failures" = 0 ] || exit 1

# differing A B: pixels that differ in any channel; mean A B: the mean
# absolute difference a channel, in levels of 255; lit A: pixels above 2 %.
differing() { compare -metric AE "$1" "$2" null: 2>&1; }
mean() { compare -metric MAE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\))/\1/' | awk '{printf "%.4f", $1 * 255}'; }
lit() { convert "$1" -colorspace gray -threshold 2% -format '%[fx:int(mean*w*h+0.5)]' info:; }
within() { awk -v d="$1" -v m="$2" 'BEGIN {exit !(d <= 57600 / 4 && m <= 0.5)}'; }

d=$(differing "$work/linux.png" "$work/arm64.png") m=$(mean "$work/linux.png" "$work/arm64.png")
echo "arm64 against this machine: $d pixels differ, mean difference $m levels; lit pixels $(lit "$work/arm64.png") and $(lit "$work/linux.png")"
if [ "$exact" = yes ]; then
  cmp -s "$work/linux.png" "$work/arm64.png" || fail "the arm64 still is not this machine's, byte for byte"
else
  [ "$(lit "$work/linux.png")" -ge 10000 ] || fail "this machine's still shows too little to compare: $(lit "$work/linux.png") lit pixels"
  within "$d" "$m" || fail "the arm64 still is outside the llvmpipe bound (a quarter of the pixels, 0.5 levels)"
  for control in before other; do
    cdiff=$(differing "$work/linux.png" "$work/$control.png") cmean=$(mean "$work/linux.png" "$work/$control.png")
    echo "the $control still against this machine's: $cdiff pixels differ, mean difference $cmean levels"
    within "$cdiff" "$cmean" && fail "the $control still is within the bound: it tells nothing apart"
  done
fi
[ "$failures" = 0 ] && echo "ok: the arm64 still is this machine's ($([ "$exact" = yes ] && echo "byte for byte" || echo "within the llvmpipe bound"))"
exit $((failures > 0))
