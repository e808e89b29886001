#!/usr/bin/env bash
# quillora.ico reads as a shape at every size: each image has transparent
# corners (alpha 0), an opaque middle, and a bright core on black: its middle
# (the central eighth of its side, at least a pixel) at least 5 times as
# bright as the ring just inside its rim (from 0.7 to 0.9 of its radius).
# And the core is cropped tight and stands out: at least an eighth of the
# opaque disc is bright (grey 0.6 and above: at 16 pixels some 25 pixels, a
# blob of 5x5 with its rays, where fewer make a dot) and at least a quarter
# of it is black (grey 0.15 and below), the ground the shape is seen on.
# usage: check_icon.sh quillora.ico
set -u
ico=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
icotool -x -o "$tmp" "$ico" || { echo "FAIL: icotool cannot read $ico"; exit 1; }
for png in "$tmp"/*.png; do
  size=$(identify -format '%w' "$png")
  last=$((size - 1)) half=$((size / 2))
  for corner in "0,0" "$last,0" "0,$last" "$last,$last"; do
    alpha=$(convert "$png" -format "%[fx:p{$corner}.a]" info:)
    [ "$alpha" = 0 ] || fail "${size}px: corner $corner has alpha $alpha"
  done
  alpha=$(convert "$png" -format "%[fx:p{$half,$half}.a]" info:)
  [ "$alpha" = 1 ] || fail "${size}px: the middle has alpha $alpha"
  core=$(awk -v s="$size" 'BEGIN { c = int(s / 8); if (c < 1) c = 1; print c }')
  off=$(( (size - core) / 2 ))
  middle=$(convert "$png" -alpha off -crop "${core}x${core}+${off}+${off}" -colorspace gray -format '%[fx:mean]' info:)
  ring=$(convert "$png" -alpha off \( -size "${size}x${size}" xc:black -fill white \
           -draw "circle $half,$half $half,$(awk -v s="$size" 'BEGIN { print int(s / 2 - 0.9 * s / 2) }')" \
           -fill black -draw "circle $half,$half $half,$(awk -v s="$size" 'BEGIN { print int(s / 2 - 0.7 * s / 2) }')" \) \
           -compose multiply -composite -colorspace gray -format '%[fx:mean]' info:)
  # The ring's mean over the whole picture, to its own mean over its area.
  share=$(convert -size "${size}x${size}" xc:black -fill white \
           -draw "circle $half,$half $half,$(awk -v s="$size" 'BEGIN { print int(s / 2 - 0.9 * s / 2) }')" \
           -fill black -draw "circle $half,$half $half,$(awk -v s="$size" 'BEGIN { print int(s / 2 - 0.7 * s / 2) }')" \
           -colorspace gray -format '%[fx:mean]' info:)
  awk -v m="$middle" -v r="$ring" -v a="$share" -v s="$size" 'BEGIN {
    ring = a > 0 ? r / a : 0
    printf "%dpx: middle %.3f, rim ring %.3f\n", s, m, ring
    exit !(m >= 5 * ring && m >= 0.5) }' || fail "${size}px: the core does not stand out from the rim"
  convert "$png" -alpha extract -threshold 50% "$tmp/disc.png"
  read -r disc bright dark < <(echo "$(convert "$tmp/disc.png" -format '%[fx:mean]' info:)" \
    "$(convert "$png" -alpha off -colorspace gray -threshold 60% "$tmp/disc.png" -compose multiply -composite -format '%[fx:mean]' info:)" \
    "$(convert "$png" -alpha off -colorspace gray -negate -threshold 85% "$tmp/disc.png" -compose multiply -composite -format '%[fx:mean]' info:)")
  awk -v d="$disc" -v b="$bright" -v k="$dark" -v s="$size" 'BEGIN {
    printf "%dpx: bright %.0f %% of the disc, black %.0f %%\n", s, 100 * b / d, 100 * k / d
    exit !(b >= d / 8 && k >= d / 4) }' || fail "${size}px: the core is no shape on black (too little of it bright, or too little black)"
done
[ "$failures" = 0 ] && echo "icon: every check passed" || echo "icon: $failures check(s) failed"
exit $((failures > 0))
