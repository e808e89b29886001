#!/usr/bin/env bash
# same_as_other_build.sh OTHER_STILL THIS_STILL
# Stills drawn by the CPU drawer (each tool's choice on llvmpipe) by two
# builds of the same sources, at different optimisation levels: the same
# bytes, a full picture with several threads and one thread's worth (a small
# one) and a preview pane standing for a 1920x1080 screen (its light
# gathered).
set -u
other=$1
this=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for case in "640x360 4" "64x48 3" "152x112 6 --as-seen-on 1920x1080"; do
  set -- $case
  size=$1 at=$2; shift 2
  for build in other this; do
    program=$other
    [ "$build" = this ] && program=$this
    "$program" --seed 20240601 --seconds "$at" --size "$size" "$@" --output "$work/$build.png" 2>"$work/$build.log" ||
      { echo "FAIL: $build build, $case: $(tail -n 2 "$work/$build.log")"; failures=$((failures + 1)); continue 2; }
  done
  if cmp -s "$work/other.png" "$work/this.png"; then echo "ok: $case: the same bytes"
  else echo "FAIL: $case: the two builds' stills differ"; failures=$((failures + 1)); fi
done
exit $((failures > 0))
