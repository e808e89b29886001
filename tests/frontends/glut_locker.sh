#!/usr/bin/env bash
# quillora as a locker program runs it: xss-lock and xautolock start it and
# end it with SIGTERM, which must end it promptly, while it starts up
# and while it draws; and xautolock's lock-now and unlock-now messages for
# real.
# usage: glut_locker.sh path/to/quillora sigterm|xautolock
set -u
bin=$1
mode=$2
here=$(cd "$(dirname "$0")" && pwd)
xvfb=$here/../support/with-xvfb
. "$here/../support/x-session.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ended PID: true once PID has ended, exited or a zombie not yet reaped
# (this script reaps its children only after the check).
ended() {
  case $(ps -o stat= -p "$1" 2>/dev/null) in "" | Z*) return 0 ;; esac
  return 1
}
# gone_within SECONDS PID: true once PID has ended before SECONDS have passed.
gone_within() { wait_until "$1" ended "$2"; }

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
      wait_until "$window_deadline" driver_loaded "$pid" || fail "start-up: the GL driver never loaded"
    else
      find_window "$pid" "$window_deadline" || fail "drawing: no window titled '$title'"
      wait_until "$frame_deadline" screen_lit || fail "drawing: the screen stayed black"
    fi
    kill -TERM "$pid"
    if gone_within "$signal_deadline" "$pid"; then
      echo "ok: SIGTERM during $phase ends it within $signal_deadline s"
    else
      fail "SIGTERM during $phase: still running after $signal_deadline s"
      kill -KILL "$pid"
    fi
    wait "$pid" 2>/dev/null
  done
}

# quillora_under PID: the quillora process under PID, following xautolock's
# shell ("sh -c locker") down to it; empty when there is none (yet).
quillora_under() {
  local pid
  pid=$(pgrep -P "$1" | head -n1)
  while [ -n "$pid" ] && [ "$(cat /proc/"$pid"/comm 2>/dev/null)" != quillora ]; do pid=$(pgrep -P "$pid" | head -n1); done
  echo "$pid"
}
has_quillora_under() { [ -n "$(quillora_under "$1")" ]; }
window_shown() { wid=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n1); [ -n "$wid" ]; }

# no_window: true once no window has quillora's title (the last run's window
# goes when the X server has seen its connection close).
no_window() { ! xdotool search --name "^${title}\$" >/dev/null 2>&1; }

# xautolock_message locknow|unlocknow: what `xautolock -locknow` and
# `xautolock -unlocknow` do, writing their message (5 or 6 in the root
# window's XAUTOLOCK_MESSAGE, 4 bytes of INTEGER) through xprop, which waits
# for the server's answer before it exits. xautolock's own client exits
# without waiting, and an X server that reaches a client only after it has
# gone discards its last requests: with 14 busy loops on two CPUs the
# server lost 20 of 20 such messages (0 of 20 when the client waits).
xautolock_message() {
  local code
  case $1 in locknow) code=5 ;; unlocknow) code=6 ;; esac
  xprop -root -f XAUTOLOCK_MESSAGE 8i -set XAUTOLOCK_MESSAGE "$code,0,0,0"
}

# xautolock starting it as its locker at once with lock-now; ended once by
# SIGTERM to quillora itself, and once by xautolock's unlock-now, whose
# SIGTERM goes to the locker's shell and so reaches quillora only when the
# shell has exec'd it (-locker 'exec quillora').
xautolock_run() {
  local locker daemon pid found
  for locker in "$bin" "exec $bin"; do
    wait_until "$window_deadline" no_window || fail "the last run's window never went"
    xautolock -time 10 -locker "$locker" -noclose 2>"$tmp/xautolock.err" &
    daemon=$!
    # A lock-now message sent while xautolock is still starting goes
    # unheard: it is repeated every second until the window shows (a running
    # locker is not started twice).
    found=no
    for _ in $(seq 1 30); do
      xautolock_message locknow
      wait_until 1 window_shown && { found=yes; break; }
    done
    if [ "$found" = yes ]; then
      echo "ok: -locker '$locker': xautolock's lock-now message started quillora"
      wait_until "$window_deadline" has_quillora_under "$daemon"
      pid=$(quillora_under "$daemon")
      if [ -z "$pid" ]; then
        fail "no quillora process under xautolock ($daemon)"
      elif [ "$locker" = "$bin" ]; then
        kill -TERM "$pid"
        gone_within "$signal_deadline" "$pid" && echo "ok: SIGTERM ends xautolock's quillora within $signal_deadline s" \
          || fail "xautolock's quillora still running $signal_deadline s after SIGTERM"
      else
        # xautolock reads and then deletes its message once a second, so one
        # that arrives between the two goes unheard: it is repeated
        # every second, for up to 20 s, until quillora has gone. How soon the
        # SIGTERM itself ends it is checked above and in "sigterm".
        found=no
        for _ in $(seq 1 20); do
          xautolock_message unlocknow
          gone_within 1 "$pid" && { found=yes; break; }
        done
        [ "$found" = yes ] && echo "ok: xautolock's unlock-now message ends it" \
          || fail "still running 20 s after the first unlock-now message"
      fi
      [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    else
      fail "-locker '$locker': no window titled '$title' within 30 s of the lock-now message; xautolock said: $(cat "$tmp/xautolock.err")"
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
