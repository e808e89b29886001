#!/usr/bin/env bash
# quillora's window destroyed from outside (xdotool windowclose, as a host
# destroys it) at the moments when it is busiest with its driver: 0.16-0.22 s
# after the window appears (the full-screen switch and the first frames), and
# 1-2 s in (drawing, presenting). 100 runs, on four private X servers side by
# side, with two busy loops loading the machine; every run must end quietly,
# with status 0 and nothing on stderr, never by a signal.
# usage: window_destroyed.sh path/to/quillora [RUNS]
set -u
bin=$1
runs=${2:-100}
workers=4
here=$(cd "$(dirname "$0")" && pwd)
xvfb=$here/../support/with-xvfb
. "$here/../support/x-session.sh"

# worker FIRST COUNT: runs FIRST..FIRST+COUNT-1 on this server, one line each:
# "quiet", "crash STATUS ..." or "fault ...".
worker() {
  local first=$1 count=$2 run delay pid status err
  err=$(mktemp)
  for run in $(seq "$first" $((first + count - 1))); do
    # Every fourth run 1-2 s in, the others 0.16-0.22 s after the window
    # appears; spread evenly over each range.
    if [ $((run % 4)) = 3 ]; then delay=$(awk -v r="$run" 'BEGIN { printf "%.3f", 1 + (r * 0.377) % 1 }')
    else delay=$(awk -v r="$run" 'BEGIN { printf "%.3f", 0.16 + (r * 0.0131) % 0.06 }'); fi
    "$bin" 2>"$err" &
    pid=$!
    if ! find_window "$pid" "$window_deadline"; then
      wait "$pid"; echo "fault run $run: no window (status $?, stderr: $(head -c 200 "$err"))"; continue
    fi
    # The moment of the destruction is what this test chooses, not a wait
    # for anything.
    sleep "$delay"
    xdotool windowclose "$wid" 2>/dev/null
    if ! wait_until "$window_deadline" gone "$pid"; then
      kill -9 "$pid"; wait "$pid" 2>/dev/null
      echo "fault run $run ($delay s): still running $window_deadline s after its window was destroyed"; continue
    fi
    wait "$pid"; status=$?
    if [ "$status" -ge 128 ]; then echo "crash run $run ($delay s): status $status, stderr: $(head -c 300 "$err")"
    elif [ "$status" != 0 ] || [ -s "$err" ]; then echo "fault run $run ($delay s): status $status, stderr: $(head -c 300 "$err")"
    else echo quiet; fi
  done
  rm -f "$err"
}

case ${2:-} in
  --inner) worker "$3" "$4"; exit 0 ;;
esac

tmp=$(mktemp -d)
busy=()
servers=()
cleanup() {
  for p in "${busy[@]}" "${servers[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
for _ in 1 2; do sh -c 'while :; do :; done' & busy+=($!); done

share=$(( (runs + workers - 1) / workers ))
started=$SECONDS
for w in $(seq 0 $((workers - 1))); do
  first=$((w * share + 1))
  count=$(( first + share - 1 <= runs ? share : runs - first + 1 ))
  [ "$count" -gt 0 ] || continue
  "$xvfb" 1280x720 "$0" "$bin" --inner "$first" "$count" >"$tmp/worker$w" 2>&1 &
  servers+=($!)
done
wait "${servers[@]}"

cat "$tmp"/worker* | grep -v -x quiet
quiet=$(cat "$tmp"/worker* | grep -c -x quiet)
crashes=$(cat "$tmp"/worker* | grep -c '^crash')
faults=$(( runs - quiet - crashes ))
echo "window destroyed from outside: $quiet of $runs runs ended quietly with status 0, $crashes by a signal, $faults otherwise ($((SECONDS - started)) s)"
[ "$quiet" = "$runs" ]
