#!/usr/bin/env bash
# quillora-still --as-seen-on 1920x1080: a picture at 640x360, 300x169 (the
# preview panes of XScreenSaver and MATE) and 152x112 (Windows' preview) looks
# like the 1920x1080 still of the same moment scaled down, 4 s in and (the
# previews) 30 s in: mean grey and saturated share within 25 %. Without the
# option a small still is the one drawn for its own size, byte for byte as
# with --as-seen-on its own size, and blown out: nowhere near the bound.
# usage: as_seen_on.sh path/to/quillora-still
set -u
still=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/look.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# 4 s in, the last 60 frames drawn (--trail): the shells have grown to fill
# much of the screen, and a 1920x1080 still takes seconds.
moment=(--seed 20240601 --seconds 4 --trail 60)
draw() { "$still" "${moment[@]}" "$@" 2>>"$tmp/err" || fail "quillora-still $*: $(cat "$tmp/err")"; }

draw --size 1920x1080 --output "$tmp/screen.png"
for size in 640x360 300x169 152x112; do
  draw --size "$size" --as-seen-on 1920x1080 --output "$tmp/seen-$size.png"
  looks_like "$tmp/screen.png" "$tmp/seen-$size.png" "$size as seen on 1920x1080" || fail "$size does not look like the screen"
done

# 30 s in, the shells folded and their core saturated: where a preview pixel
# stands for a block of screen pixels partly white, partly dim, it must not
# come out white (one pixel holding the block's whole light did, +29 %).
moment=(--seed 20240601 --seconds 30 --trail 60)
draw --size 1920x1080 --output "$tmp/screen-30.png"
for size in 300x169 152x112; do
  draw --size "$size" --as-seen-on 1920x1080 --output "$tmp/seen-30-$size.png"
  looks_like "$tmp/screen-30.png" "$tmp/seen-30-$size.png" "$size as seen on 1920x1080, 30 s in" ||
    fail "$size does not look like the screen 30 s in"
done
moment=(--seed 20240601 --seconds 4 --trail 60)

draw --size 152x112 --output "$tmp/own-152x112.png"
looks_like "$tmp/screen.png" "$tmp/own-152x112.png" "152x112 for itself" &&
  fail "152x112 drawn for itself looks like the 1920x1080 screen: the bound tells nothing apart"
draw --size 640x360 --output "$tmp/own-640x360.png"
draw --size 640x360 --as-seen-on 640x360 --output "$tmp/self-640x360.png"
cmp -s "$tmp/own-640x360.png" "$tmp/self-640x360.png" || fail "--as-seen-on its own size changes the picture"

[ "$failures" = 0 ] && echo "as seen on: every check passed" || echo "as seen on: $failures check(s) failed"
exit $((failures > 0))
