#!/usr/bin/env bash
# quillora as a locker program runs it: xss-lock and xautolock start it and
# end it with SIGTERM, which must end it within a second, while it starts up
# and while it draws; and xautolock -locknow / -unlocknow for real.
# usage: glut_locker.sh path/to/quillora sigterm|xautolock
set -u
bin=$1
mode=$2
here=$(cd "$(dirname "$0")" && pwd)
xvfb=$here/../support/with-xvfb
title='Quillora screensaver v0.1 - Pellworth'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# now_ms: the wall clock in milliseconds.
now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }

# gone_within SECONDS PID: true once PID has ended (exited, or a zombie not
# yet reaped) before SECONDS have passed, looking every 20 ms.
gone_within() {
  local end=$(($(now_ms) + $1 * 1000)) pid=$2 state
  for (( ; ; )); do
    state=$(ps -o stat= -p "$pid" 2>/dev/null)
    case $state in "" | Z*) return 0 ;; esac
    [ "$(now_ms)" -ge "$end" ] && return 1
    sleep 0.02
  done
}

# wait_for_window: sets $wid to quillora's window, waiting up to 20 s.
wait_for_window() {
  wid=$(timeout 20 xdotool search --sync --name "^${title}\$" 2>/dev/null | head -n1)
  [ -n "$wid" ]
}

# driver_loaded PID: the GL driver is mapped, so start-up is under way.
driver_loaded() { grep -q '_dri\.so' "/proc/$1/maps" 2>/dev/null; }

# SIGTERM once while it starts up (the driver loaded, the world being built)
# and once while it draws (its window on screen and lit).
sigterm_runs() {
  local phase pid
  for phase in start-up drawing; do
    "$bin" 2>/dev/null &
    pid=$!
    if [ "$phase" = start-up ]; then
      for _ in $(seq 1 1000); do driver_loaded "$pid" && break; sleep 0.01; done
      driver_loaded "$pid" || fail "start-up: the GL driver never loaded"
    else
      wait_for_window || fail "drawing: no window titled '$title'"
      for _ in $(seq 1 200); do
        import -window root "$tmp/shot.png" 2>/dev/null
        max=$(convert "$tmp/shot.png" -colorspace gray -format '%[fx:maxima]' info: 2>/dev/null)
        awk -v m="${max:-0}" 'BEGIN { exit !(m > 0.2) }' && break
        sleep 0.1
      done
    fi
    kill -TERM "$pid"
    if gone_within 1 "$pid"; then
      echo "ok: SIGTERM during $phase ends it within 1 s"
    else
      fail "SIGTERM during $phase: still running after 1 s"
      kill -KILL "$pid"
    fi
    wait "$pid" 2>/dev/null
  done
}

# quillora_under PID: the quillora process under PID, following xautolock's
# shell ("sh -c locker") down to it; waits up to 10 s for it.
quillora_under() {
  local pid
  for _ in $(seq 1 500); do
    pid=$(pgrep -P "$1" | head -n1)
    while [ -n "$pid" ] && [ "$(cat /proc/"$pid"/comm 2>/dev/null)" != quillora ]; do pid=$(pgrep -P "$pid" | head -n1); done
    [ -n "$pid" ] && break
    sleep 0.02
  done
  echo "$pid"
}

# no_window: true once no window has quillora's title (the last run's window
# goes when the X server has seen its connection close).
no_window() { ! xdotool search --name "^${title}\$" >/dev/null 2>&1; }

# xautolock starting it as its locker at once with -locknow; ended once by
# SIGTERM to quillora itself, and once by xautolock -unlocknow, whose
# SIGTERM goes to the locker's shell and so reaches quillora only when the
# shell has exec'd it (-locker 'exec quillora').
xautolock_run() {
  local locker daemon pid found
  for locker in "$bin" "exec $bin"; do
    for _ in $(seq 1 250); do no_window && break; sleep 0.02; done
    xautolock -time 10 -locker "$locker" -noclose 2>"$tmp/xautolock.err" &
    daemon=$!
    # -locknow fails until the running xautolock has announced itself, and
    # one sent while it is still starting can go unheard: it is repeated
    # every second until the window shows (a running locker is not started
    # twice).
    found=no
    for _ in $(seq 1 30); do
      xautolock -locknow 2>/dev/null
      for _ in $(seq 1 50); do
        wid=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n1)
        [ -n "$wid" ] && { found=yes; break 2; }
        sleep 0.02
      done
    done
    if [ "$found" = yes ]; then
      echo "ok: -locker '$locker': xautolock -locknow started quillora"
      pid=$(quillora_under "$daemon")
      if [ -z "$pid" ]; then
        fail "no quillora process under xautolock ($daemon)"
      elif [ "$locker" = "$bin" ]; then
        kill -TERM "$pid"
        gone_within 1 "$pid" && echo "ok: SIGTERM ends xautolock's quillora within 1 s" \
          || fail "xautolock's quillora still running 1 s after SIGTERM"
      else
        # xautolock acts on its messages in its own loop, and on a loaded
        # machine a -unlocknow can go unheard like a -locknow: it is repeated
        # every second, for up to 20 s, until quillora has gone. The 1 s from
        # the SIGTERM itself is checked above and in "sigterm".
        found=no
        for _ in $(seq 1 20); do
          xautolock -unlocknow
          gone_within 1 "$pid" && { found=yes; break; }
        done
        [ "$found" = yes ] && echo "ok: xautolock -unlocknow ends it" \
          || fail "still running 20 s after the first xautolock -unlocknow"
      fi
      [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    else
      fail "-locker '$locker': no window titled '$title' within 30 s of -locknow; xautolock said: $(cat "$tmp/xautolock.err")"
    fi
    kill -TERM "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
  done
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ "${3:-}" = --inner ]; then
  case $mode in
    sigterm) sigterm_runs ;;
    xautolock) xautolock_run ;;
  esac
  exit $((failures > 0))
fi
"$xvfb" 1280x720 "$0" "$bin" "$mode" --inner
