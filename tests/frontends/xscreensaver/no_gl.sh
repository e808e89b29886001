#!/usr/bin/env bash
# An X server without GLX: the display mode shows the show all the same, in
# every window mode, drawn by its CPU drawer and put straight on the window,
# and ends at once on SIGTERM; with the GL drawer asked for
# (QUILLORA_RENDERER=gl), one clear line and status 1, promptly.
# usage: no_gl.sh path/to/quillora-xscreensaver
set -u
hack=$1
here=$(cd "$(dirname "$0")" && pwd)
if [ "${2:-}" != --inner ]; then
  XVFB_ARGS="-extension GLX" "$here/../../support/with-xvfb" 320x240 "$0" "$hack" --inner
  exit
fi
. "$here/../../support/x-session.sh"
failures=0
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
for args in "" "--root" "--window-id $root"; do
  what=${args:-no window option}
  # shellcheck disable=SC2086
  "$hack" $args 2>"$tmp/err" &
  pid=$!
  if wait_until "$frame_deadline" screen_lit; then
    kill -TERM "$pid"
    wait_until "$signal_deadline" gone "$pid"; gone "$pid" && ended=yes || ended=no
    if [ "$ended" = yes ] && [ ! -s "$tmp/err" ]; then echo "ok: '$what': the show drawn without GL, ended by SIGTERM"
    else echo "FAIL: '$what': ended $ended on SIGTERM, stderr: $(cat "$tmp/err")"; failures=$((failures + 1)); fi
  else
    echo "FAIL: '$what': nothing drawn (brightest grey $(brightest)), stderr: $(cat "$tmp/err")"
    failures=$((failures + 1))
  fi
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=
  # The last show's light is still on the root: black again for the next.
  xsetroot -solid black
  # shellcheck disable=SC2086
  QUILLORA_RENDERER=gl timeout 10 "$hack" $args 2>"$tmp/err"; status=$?
  lines=$(wc -l <"$tmp/err")
  if [ "$status" = 1 ] && [ "$lines" = 1 ] && grep -q '^quillora-xscreensaver: .*GLX' "$tmp/err"; then
    echo "ok: '$what', GL asked for: $(cat "$tmp/err")"
  else
    echo "FAIL: '$what', GL asked for: status $status, $lines line(s): $(cat "$tmp/err")"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
