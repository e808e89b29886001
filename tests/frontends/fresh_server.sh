#!/usr/bin/env bash
# Start-up as the X server's only client, on servers that reset when their
# last client leaves (started without -noreset, as xinit, startx and kiosk
# sessions start theirs, and Xvfb by default): COUNT starts, each on a fresh
# 320x240 Xvfb, and every one must come up. A program that lets its last
# connection go for a moment while it starts (a short connection of its own
# closed before the toolkit opens its one) has the server reset under it,
# and the connection it opens next is hung up ("failed to open display",
# status 1). To give the server every chance to run in that moment, the
# server, the program and two busy loops share one CPU: so pinned, the
# program as it was failed 40 starts of 40, and 1 of 150 unpinned. And as a
# session script starts it, right after another client (xset) has left: a
# connection made as the server resets is dropped.
# Each start counts once the program is still running with its GL driver
# loaded (watched in /proc: a client of the test's own would keep the
# server from resetting) and its window has appeared.
# usage: fresh_server.sh COUNT PROGRAM [ARGS...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/x-session.sh"

if [ "${FRESH_SERVER_INNER:-}" = 1 ]; then
  shift
  driver_loaded() { grep -q '_dri\.so' "/proc/$1/maps" 2>/dev/null; }
  up_or_gone() { driver_loaded "$1" || gone "$1"; }
  err=$(mktemp)
  # As a session script starts it (xset s off; quillora): a client has just
  # left, and the server may be resetting as the program connects.
  xset s off
  "$@" 2>"$err" &
  pid=$!
  trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -f "$err"' EXIT
  wait_until "$window_deadline" up_or_gone "$pid"
  if gone "$pid"; then wait "$pid"; echo "ended with status $? as it started: $(head -c 300 "$err")"; exit 1; fi
  find_window "$pid" "$window_deadline" || { echo "no window titled '$title': $(head -c 300 "$err")"; exit 1; }
  exit 0
fi

count=$1; shift
cpu=$(taskset -cp $$ | sed 's/.*: //; s/[-,].*//')
busy=()
trap 'for b in "${busy[@]}"; do kill "$b" 2>/dev/null; done' EXIT
for _ in 1 2; do taskset -c "$cpu" sh -c 'while :; do :; done' & busy+=($!); done
failed=0
for start in $(seq 1 "$count"); do
  if ! said=$(FRESH_SERVER_INNER=1 taskset -c "$cpu" "$here/../support/with-xvfb" 320x240 "$0" "$count" "$@" 2>&1); then
    failed=$((failed + 1))
    echo "FAIL: start $start: ${said:-the server did not start}"
  fi
done
echo "$(basename "$1"): $((count - failed)) of $count starts on a fresh server came up ($failed failed; on CPU $cpu with two busy loops)"
exit $((failed > 0))
