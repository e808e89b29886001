#!/usr/bin/env bash
# quillora-wayland's two ways of putting the CPU drawer's pictures on an
# output, side by side on a headless sway 1.7 (WLR_RENDERER=pixman: the
# client's EGL is Mesa's llvmpipe, so the program chooses the CPU drawer)
# with one output of 1920x1080, sway and the show both on 2 CPUs (taskset
# -c 0,1), as on a 2-core machine:
#   shm      quillora-wayland: each picture copied into a wl_shm buffer;
#   through-gl  quillora_wayland_through_gl: each uploaded as a texture to
#            llvmpipe, drawn as one quad and swapped (Mesa then copies the
#            back buffer into a wl_shm buffer of its own);
#   gl       for reference, the GL drawer on llvmpipe (QUILLORA_RENDERER=gl).
# For each, over SECONDS after a warm-up: frames a second (the mean of the
# program's --fps lines) and CPU seconds a second (utime and stime in /proc,
# every thread) of the child and of the whole program (parent and child),
# with the load average before and after; and the mean brightness of the
# output at the end against quillora-still's picture of the same seed and
# moment (the show's clock starts a little after the process: the moment is
# taken from the process's start, so the still is a fraction of a second
# late).
# Goals: >= 55 frames/s, <= 1.0 CPU s/s. The variants alternate ROUNDS times.
# usage: bench/wayland_bench.sh BUILD_DIR [SECONDS] [ROUNDS]   (as root, or as
# a user with a session of their own: sway refuses root)
set -u
bin=$(realpath "$1")/bin
seconds=${2:-10}
rounds=${3:-2}
here=$(cd "$(dirname "$0")/../tests/frontends/wayland" && pwd)
build=$bin
session_outputs=1 session_mode=1920x1080
. "$here/sway-session.sh"
for program in quillora-wayland quillora_wayland_through_gl; do
  [ -x "$bin/$program" ] || { echo "no $bin/$program: build the benchmarks (QUILLORA_BENCHMARKS=ON)"; exit 1; }
done
unset QUILLORA_RENDERER  # the program's own choice
start_session "$bin/quillora-wayland" "$bin/quillora_wayland_through_gl"
wait_until 30 output_is HEADLESS-1 1920 1080 || { echo "HEADLESS-1 is not 1920x1080"; exit 1; }
for pid in $(pgrep -u "$user" -x sway); do taskset -a -cp 0,1 "$pid" >/dev/null; done

load() { cut -d' ' -f1-3 /proc/loadavg; }
seed=20240601
mean_of() { convert "$1" -colorspace gray -format '%[fx:mean]' info: 2>/dev/null; }
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }

# measure NAME PROGRAM [ENV...]: one run, one line of figures.
measure() {
  local name=$1 program=$2 parent child before_load start_ticks end_ticks start_ms end_ms launched
  shift 2
  rm -f "$home/stderr"
  launched=$(now_ms)
  as_user env "$@" taskset -c 0,1 "$home/$program" --fps --seed "$seed" 2>"$home/stderr" &
  local pattern="^$home/$program --fps --seed $seed\$"
  wait_until 60 bash -c "pgrep -u '$user' -f '$pattern' >/dev/null" || { echo "$name: did not start"; return; }
  parent=$(pgrep -u "$user" -o -f "$pattern")
  wait_until 60 bash -c "[ \"\$(grep -c 'frames/s' '$home/stderr')\" -ge 3 ]" \
    || { echo "$name: no frame rate said: $(head -c 300 "$home/stderr")"; kill -TERM "$parent"; return; }
  child=$(pgrep -P "$parent" | head -n1)
  local lines_before
  lines_before=$(grep -c 'frames/s' "$home/stderr")
  before_load=$(load)
  local start_parent end_parent
  start_parent=$(cpu_ticks "$parent"); start_ticks=$(cpu_ticks "$child"); start_ms=$(now_ms)
  sleep "$seconds"
  end_parent=$(cpu_ticks "$parent"); end_ticks=$(cpu_ticks "$child"); end_ms=$(now_ms)
  local said at live still
  said=$(grep 'frames/s' "$home/stderr" | tail -n +$((lines_before + 1)))
  as_user grim -o HEADLESS-1 "$home/live.png"
  at=$(awk -v ms=$(( $(now_ms) - launched )) 'BEGIN { printf "%.3f", ms / 1000 }')
  kill -TERM "$parent"
  wait_until 10 bash -c "! pgrep -u '$user' -f '^$home/$program' >/dev/null"
  "$bin/quillora-still" --seed "$seed" --seconds "$at" --size 1920x1080 --trail 60 --output "$home/still.png" 2>/dev/null
  live=$(mean_of "$home/live.png") still=$(mean_of "$home/still.png")
  awk -v name="$name" -v t0="$start_ticks" -v t1="$end_ticks" -v p0="$start_parent" -v p1="$end_parent" \
    -v ms=$((end_ms - start_ms)) -v hz="$ticks" \
    -v l0="$before_load" -v l1="$(load)" -v drawer="$(tail -n1 <<<"$said" | sed 's/.*frame, //')" '
    { for (i = 1; i <= NF; ++i) { if ($(i + 1) == "frames/s,") { fps += $i; n++ } if ($(i + 1) == "ms") cpu += $i } }
    END { s = ms / 1000
          printf "%-11s %5.1f frames/s  %4.2f CPU s/s child, %4.2f whole  %5.1f ms of CPU a frame  (%s; load %s -> %s)\n",
          name, n ? fps / n : 0, (t1 - t0) / hz / s, (t1 - t0 + p1 - p0) / hz / s, n ? cpu / n : 0, drawer, l0, l1 }' <<<"$said"
  awk -v live="$live" -v still="$still" -v at="$at" 'BEGIN {
    printf "            mean brightness at %.1f s: %.4f, the still %.4f: %.2f of it\n", at, live, still, (still > 0 ? live / still : 0) }'
}

echo "quillora-wayland on a headless sway, one output of 1920x1080, sway and the show on CPUs 0 and 1;"
echo "$seconds s each, after 3 s of frames; goals: >= 55 frames/s, <= 1.0 CPU s/s"
for ((round = 1; round <= rounds; ++round)); do
  measure shm quillora-wayland
  measure through-gl quillora_wayland_through_gl
done
measure gl quillora-wayland QUILLORA_RENDERER=gl
