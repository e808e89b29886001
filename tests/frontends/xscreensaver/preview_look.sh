#!/usr/bin/env bash
# The display mode in a settings dialog's preview pane (a child of a window
# other than the root) shows the picture of the screen it stands for, scaled
# down: seeded, 240 frames (4 s) in, in panes of 300x169 and 152x112 on a
# 1920x1080 screen, its mean grey and saturated share are within 25 % of the
# 1920x1080 still of the same moment scaled to the pane.
# usage: preview_look.sh quillora_xscreensaver_stepped quillora_dialog_window quillora-still
set -u
hack=$1 dialog=$2 still=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ "${4:-}" != --inner ]; then
  exec "$here/../../support/with-xvfb" 1920x1080 "$0" "$@" --inner
fi
. "$here/../../support/x-session.sh"
. "$here/../../support/look.sh"
tmp=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
seed=20240601
frames=240
# Frame 240 is due at 4000 ms; the still's --trail draws only its last 60.
"$still" --seed $seed --seconds 4.005 --trail 60 --size 1920x1080 --output "$tmp/screen.png" 2>"$tmp/still.err" ||
  { echo "FAIL: quillora-still: $(cat "$tmp/still.err")"; exit 1; }

# seeded_in WINDOW-ARGS... : runs the display mode until its last frame; $pid is it.
seeded_in() {
  rm -f "$tmp/done"
  QUILLORA_TEST_SEED=$seed QUILLORA_TEST_FRAMES=$frames QUILLORA_TEST_DONE=$tmp/done "$hack" "$@" 2>"$tmp/err" &
  pid=$!
  pids+=("$pid")
  wait_until 900 test -e "$tmp/done" || { fail "frame $frames not drawn within 900 s: $(cat "$tmp/err")"; return 1; }
}

for size in 300x169 152x112; do
  "$dialog" "$size" >"$tmp/pane" &
  pids+=("$!")
  dialog_pid=$!
  wait_until 60 grep -q '^0x' "$tmp/pane" || { fail "no dialog window"; continue; }
  pane=$(cat "$tmp/pane")
  if seeded_in --window-id "$pane"; then
    # The last frame may still be on its way to the server when the file appears.
    shot_is_stable() {
      import -window "$pane" "$tmp/a.png" 2>/dev/null && import -window "$pane" "$tmp/shot-$size.png" 2>/dev/null &&
        cmp -s "$tmp/a.png" "$tmp/shot-$size.png"
    }
    wait_until 30 shot_is_stable
    looks_like "$tmp/screen.png" "$tmp/shot-$size.png" "the $size pane" || fail "the $size pane does not look like the screen"
  fi
  kill "$pid" "$dialog_pid" 2>/dev/null
  wait "$pid" "$dialog_pid" 2>/dev/null
done

[ "$failures" = 0 ] && echo "preview look: every check passed" || echo "preview look: $failures check(s) failed"
exit $((failures > 0))
