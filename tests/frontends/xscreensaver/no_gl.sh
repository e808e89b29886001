#!/usr/bin/env bash
# An X server without GLX: one clear line and status 1, promptly, in every
# window mode.
# usage: no_gl.sh path/to/quillora-xscreensaver
set -u
hack=$1
here=$(cd "$(dirname "$0")" && pwd)
if [ "${2:-}" != --inner ]; then
  XVFB_ARGS="-extension GLX" "$here/../../support/with-xvfb" 320x240 "$0" "$hack" --inner
  exit
fi
failures=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT
for args in "" "--root" "--window-id $(xwininfo -root | awk '/Window id:/ {print $4}')"; do
  # shellcheck disable=SC2086
  timeout 10 "$hack" $args 2>"$err"; status=$?
  lines=$(wc -l <"$err")
  if [ "$status" = 1 ] && [ "$lines" = 1 ] && grep -q '^quillora-xscreensaver: .*GLX' "$err"; then
    echo "ok: '${args:-no window option}': $(cat "$err")"
  else
    echo "FAIL: '${args:-no window option}': status $status, $lines line(s): $(cat "$err")"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
