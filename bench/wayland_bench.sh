#!/usr/bin/env bash
# quillora-wayland's two ways of putting the CPU drawer's pictures on an
# output, side by side on a headless sway 1.7 (WLR_RENDERER=pixman: the
# client's EGL is Mesa's llvmpipe, so the program chooses the CPU drawer)
# with one output of 1920x1080, sway and the show both on 2 CPUs (taskset
# -c 0,1), as on a 2-core machine:
#   shm      quillora-wayland: each picture copied into a wl_shm buffer;
#   through-gl  quillora_wayland_through_gl: each uploaded as a texture to
#            llvmpipe, drawn as one quad and swapped (Mesa then copies the
#            back buffer into a wl_shm buffer of its own).
# For each, over SECONDS after a warm-up: frames a second (the mean of the
# program's --fps lines) and the child's CPU seconds a second (its utime and
# stime in /proc, every thread), with the load average before and after.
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
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }

# measure NAME PROGRAM: one run, one line of figures.
measure() {
  local name=$1 program=$2 parent child before_load start_ticks end_ticks start_ms end_ms
  rm -f "$home/stderr"
  as_user taskset -c 0,1 "$home/$program" --fps 2>"$home/stderr" &
  wait_until 60 bash -c "pgrep -u '$user' -f '^$home/$program --fps\$' >/dev/null" || { echo "$name: did not start"; return; }
  parent=$(pgrep -u "$user" -o -f "^$home/$program --fps\$")
  wait_until 60 bash -c "[ \"\$(grep -c 'frames/s' '$home/stderr')\" -ge 3 ]" \
    || { echo "$name: no frame rate said: $(head -c 300 "$home/stderr")"; kill -TERM "$parent"; return; }
  child=$(pgrep -P "$parent" | head -n1)
  local lines_before
  lines_before=$(grep -c 'frames/s' "$home/stderr")
  before_load=$(load)
  start_ticks=$(cpu_ticks "$child"); start_ms=$(now_ms)
  sleep "$seconds"
  end_ticks=$(cpu_ticks "$child"); end_ms=$(now_ms)
  local said
  said=$(grep 'frames/s' "$home/stderr" | tail -n +$((lines_before + 1)))
  kill -TERM "$parent"
  wait_until 10 bash -c "! pgrep -u '$user' -f '^$home/$program' >/dev/null"
  awk -v name="$name" -v t0="$start_ticks" -v t1="$end_ticks" -v ms=$((end_ms - start_ms)) -v hz="$ticks" \
    -v l0="$before_load" -v l1="$(load)" -v drawer="$(tail -n1 <<<"$said" | sed 's/.*frame, //')" '
    { for (i = 1; i <= NF; ++i) { if ($(i + 1) == "frames/s,") { fps += $i; n++ } if ($(i + 1) == "ms") cpu += $i } }
    END { printf "%-11s %6.1f frames/s  %5.2f CPU s/s (child)  %5.1f ms of CPU a frame  (%s; load %s -> %s)\n",
          name, n ? fps / n : 0, (t1 - t0) / hz / (ms / 1000), n ? cpu / n : 0, drawer, l0, l1 }' <<<"$said"
}

echo "quillora-wayland on a headless sway, one output of 1920x1080, sway and the show on CPUs 0 and 1;"
echo "$seconds s each, after 3 s of frames; goals: >= 55 frames/s, <= 1.0 CPU s/s"
for ((round = 1; round <= rounds; ++round)); do
  measure shm quillora-wayland
  measure through-gl quillora_wayland_through_gl
done
