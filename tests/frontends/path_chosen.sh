#!/usr/bin/env bash
# The path a front end chooses by itself on Xvfb's Mesa, as its test build
# (with the frame seam, nothing forced) says on stderr: in place where the
# window's configuration promises a copying swap and the swap is seen to keep
# the buffer, the kept picture elsewhere.
# usage: path_chosen.sh EXPECTED program [args...]
set -u
expected=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
if [ "${QUILLORA_PATH_INNER:-}" != 1 ]; then
  QUILLORA_PATH_INNER=1 exec "$here/../support/with-xvfb" 640x480 "$0" "$expected" "$@"
fi
. "$here/../support/x-session.sh"
tmp=$(mktemp -d)
unset QUILLORA_TEST_PICTURE_PATH
"$@" 2>"$tmp/stderr" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
wait_until "$frame_deadline" grep -q "picture path" "$tmp/stderr" || { echo "FAIL: no path said: $(cat "$tmp/stderr")"; exit 1; }
said=$(sed -n 's/^quillora test: picture path //p' "$tmp/stderr")
[ "$said" = "$expected" ] || { echo "FAIL: $* took the $said path, not $expected"; exit 1; }
echo "$*: $said"
