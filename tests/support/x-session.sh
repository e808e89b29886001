# Sourced by the scripts that drive the real screensaver on an X server.
# Every wait here polls a condition until a deadline; none is a fixed sleep.

title='Quillora screensaver v0.1 - Pellworth'

# Deadlines, in seconds, generous: a loaded machine running the sanitizer
# build may take several seconds a frame, and only a failure waits them out.
window_deadline=120   # for a window to appear, change size or go away
frame_deadline=300    # for the first frame on the screen
arming_deadline=600   # for the show to arm (26 frames where every call draws)
# For a process to be gone once its host has ended it. A signal ends it at
# once, but the kernel's teardown of its address space waits on every CPU
# its driver's threads ran on: with every CPU of a 15-CPU machine busy that
# took up to 2.9 s. Its window taken away, it ends at its next X request,
# once the frame in progress is done, which on a starved machine may itself
# take seconds.
signal_deadline=5
window_gone_deadline=10

# Milliseconds of the monotonic clock, for deadlines.
now_ms() { local t; read -r t _ </proc/uptime; echo $(( ${t%.*} * 1000 + 10#${t#*.} * 10 )); }

# wait_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds
# or SECONDS have passed; returns its last status.
wait_until() {
  local deadline=$(( $(now_ms) + $(awk -v s="$1" 'BEGIN { printf "%d", s * 1000 }') )); shift
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# find_window PID SECONDS: sets $wid to the show's window, waiting for it.
find_window() {
  wid=
  local deadline=$(( $(now_ms) + $2 * 1000 ))
  while [ -z "$wid" ]; do
    wid=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n1)
    [ -n "$wid" ] && return 0
    kill -0 "$1" 2>/dev/null || return 1
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# window_geometry WID: "W H X Y" of the window, as the server has it.
window_geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2}
    /Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print w, h, x, y}'
}
window_has_geometry() { [ "$(window_geometry "$1")" = "$2" ]; }

# brightest [FILE]: the brightest grey (0..1) on the whole screen now; the
# screenshot is kept in FILE when one is named.
brightest() {
  local shot=${1:-$tmp/brightest.png}
  import -window root "$shot" 2>/dev/null
  convert "$shot" -colorspace gray -format '%[fx:maxima]' info: 2>/dev/null
}
# screen_lit: the show has drawn (its points saturate a fifth of full scale).
screen_lit() { awk -v m="$(brightest)" 'BEGIN { exit !(m > 0.2) }'; }

# end_with_input KIND PID: sends one kind of input (key, special, click,
# move) and waits for process PID to end; sets $status to its exit status,
# or 'running', and $tries to the inputs sent. Input ends the show only once
# it has made 26 idle calls: at once on a quiet machine, only after its first
# 26 frames on a starved one, where every call draws. So the input is
# repeated every half second (the pointer to a new position each time) until
# the arming deadline.
end_with_input() {
  local kind=$1 pid=$2 deadline=$(( $(now_ms) + arming_deadline * 1000 ))
  status=running
  tries=0
  while [ "$(now_ms)" -lt "$deadline" ]; do
    tries=$((tries + 1))
    case $kind in
      key) xdotool key a ;;
      special) xdotool key F5 ;;
      click) xdotool click 1 ;;
      move) xdotool mousemove_relative 7 3 ;;
    esac
    if wait_until 0.5 gone "$pid"; then wait "$pid"; status=$?; return; fi
  done
}
gone() { ! kill -0 "$1" 2>/dev/null; }
