#!/usr/bin/env bash
# End to end: the real quillora.scr under wine on its own Xvfb, driven by
# xdotool and by scr_host (a Win32 stand-in for the Screen Saver Settings
# dialog).
# usage: scr_e2e.sh PREFIX QUILLORA_SCR SCR_HOST_EXE SCENARIO
#   show      /s covers the screen with its title and lights it; input while it
#             starts does not end it; a key, a click, pointer movement, WM_CLOSE do (status 0);
#             a second /s ends at once
#   preview   /p HWND and /p:HWND in scr_host's window; the desktop as the parent
#             lights the screen; bad handles end quietly with status 1
#   dialogs   /c, no argument, /c:HWND: a box, no show, status 0 when closed;
#             /a: status 0; unknown switches: a box and status 1
#   nogl      a display without GLX: /s draws with the CPU drawer, which needs no
#             GL; QUILLORA_RENDERER=gl there: a box that says so, status 1
#   drawer    the tests' build says who draws: by itself on wine's llvmpipe the
#             CPU drawer, its pictures put on the window; QUILLORA_RENDERER=gl the
#             GL drawer, =software the CPU drawer with no GL asked; each lights the
#             screen; any other value: a box that says what it must be, status 1
#   fps       /s /fps, and /s with HKCU\Software\Quillora's ShowFrameRate set to 1:
#             white glyphs in the bottom-left corner and the frame rate on stderr;
#             with ShowFrameRate 0: neither
#   session   in a wine virtual desktop of 640x480: /s ends with status 0 when it
#             loses activation and when the session ends; SC_SCREENSAVE neither
#             ends nor restarts it; after a display mode change to 800x600 it
#             covers the new screen and lights its new part
#   dpi       the tests' build (quillora-probe.scr) draws points of 6 pixels at
#             wine's LogPixels 96, of 9 after WM_DPICHANGED to 144 dpi, and of 12
#             at 192, full screen and in a preview; the preview stands for the
#             monitor its parent is on
#   look      the tests' stepped build (quillora-stepped.scr, seeded, on the
#             still tool's clock) in scr_host's panes of 152x112 and 300x169 on a
#             1920x1080 screen: 240 frames (4 s) in, the picture it keeps of its
#             last frame has a mean grey and saturated share within 25 % of the
#             1920x1080 still of the same moment (QUILLORA_STILL) scaled to the pane,
#             and is, byte for byte, the still of the pane's size as seen on the
#             screen (both drawn by the CPU drawer; the GL drawer's, forced, only
#             looks like the screen); /s full screen 90 frames in is the
#             1920x1080 still of its moment, byte for byte
#   depth16   /s on a 16-bit screen lights it, and the picture keeps changing,
#             drawn by the CPU drawer and by GL (QUILLORA_RENDERER=gl: offscreen)
#   nofbo     the same screen with an OpenGL without framebuffer objects: the GL
#             drawer (QUILLORA_RENDERER=gl) has a box that says why nothing can be
#             drawn, status 1; the CPU drawer, chosen by itself, needs none and draws
#   twoheads  /s on a two-head X server (tests/support/with-two-heads), wine
#             listing its heads through Xinerama: the tests' build reads both
#             monitors, each at the point scale of its DPI (96 and 144), and
#             each head shows the show lit and centred
#   installer quillora-setup.exe /S (QUILLORA_SETUP) installs quillora.scr into
#             System32, names it in SCRNSAVE.EXE and registers its uninstaller;
#             the installed /s lights the screen; uninstall.exe /S leaves nothing
#             of it (its user's HKCU\Software\Quillora neither), and
#             SCRNSAVE.EXE only while it named Quillora
#   in_use    the same while the installed quillora.scr runs as a preview: the
#             uninstaller and the installer end it and remove or replace the file;
#             while another program holds the file, each reports status 3010 and
#             leaves the change to the restart, which makes it
#   restarts  installs and uninstalls in turn, some while the file is held, then
#             wine's restart: an uninstall left to the restart, then an install
#             once the file is let go (status 0, quillora.scr there after the
#             restart); an upgrade left to the restart, then an uninstall (the
#             waiting file and its rename gone, nothing back after the restart)
#   pages     quillora-setup.exe as a user clicks through it: every page titled
#             "Quillora Setup" or "Quillora Uninstall" with every text whole, the
#             licence page shows the MIT licence, the finish pages show Quillora's
#             picture (QUILLORA_SETUP_BITMAP), the finish page's ticked box starts
#             control.exe desk.cpl,,@screensaver (a stand-in that records it:
#             QUILLORA_RECORDER); the uninstaller's page names System32 and its own
#             folder; both programs declare DPI awareness; and clicked through
#             while another program holds quillora.scr: status 3010, and the last
#             page says the new file waits for the restart, still offers the
#             settings, ticked, and offers no restart. QUILLORA_SHOTS, if set,
#             names a folder that keeps the pages' screenshots
# Every scenario boots PREFIX afresh on its own server and stops its wineserver
# at the end.
set -u
prefix=$1 scr=$2 host=$3 scenario=$4
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
title='Quillora screensaver v0.1 - Pellworth'
size=640x480
# The X server: the show's screen, but bigger where a wine virtual desktop
# must have room to grow, and 16 bits deep for the display of that depth.
case $scenario in
  session) screen=1024x768 ;;
  depth16 | nofbo) screen=${size}x16 ;;
  look) screen=1920x1080 ;;
  *) screen=$size ;;
esac

if [ "${5:-}" != --inner ]; then
  "$support/wine-run" "$prefix" --fresh || exit 1
  if [ "$scenario" = twoheads ]; then "$support/with-two-heads" "$0" "$@" --inner
  else XVFB_ARGS="${XVFB_ARGS:-+extension GLX}" "$support/with-xvfb" $screen "$0" "$@" --inner; fi
  status=$?
  "$support/wine-run" "$prefix" --stop
  rm -rf "$prefix"
  exit $status
fi

. "$support/x-session.sh"
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
run() { "$support/wine-run" "$prefix" "$@"; }
winpath() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); p=${p//\//\\}; echo "Z:$p"; }

# wait_for CONDITION-COMMAND SECONDS [INTERVAL]: polls every INTERVAL (0.1 s)
# until the command succeeds.
wait_for() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -le $deadline ]; do
    eval "$1" && return 0
    sleep "${3:-0.1}"
  done
  return 1
}

window_of() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
# Also a window not yet mapped: the show's window exists from before the
# world build, while its input is not yet looked at.
any_window_of() { xdotool search --name "^$1\$" 2>/dev/null | head -n1; }

lit() {
  import -window root "$tmp/shot.png" 2>/dev/null || return 1
  max=$(convert "$tmp/shot.png" -colorspace gray -format '%[fx:maxima]' info: 2>/dev/null)
  awk -v m="${max:-0}" 'BEGIN { exit !(m > 0.2) }'
}

# start_scr ARGS...: quillora.scr in the background; $pid.
start_scr() {
  run "$scr" "$@" >"$tmp/out" 2>&1 &
  pid=$!
  pids+=("$pid")
}

# finish PID SECONDS: waits for PID to end; $status is its exit status or 'running'.
finish() {
  status=running
  wait_for "! kill -0 $1 2>/dev/null" "$2" && { wait "$1"; status=$?; }
}

# The show on the whole screen: window, title, picture, and how it ends.
show_window() {
  wid=""
  wait_for 'wid=$(any_window_of "$title"); [ -n "$wid" ]' 60 0.02 || { fail "no window titled '$title'"; return 1; }
}

show_geometry() {
  local geom w h x y
  geom=$(xwininfo -id "$wid")
  w=$(awk '/^  Width:/ {print $2}' <<<"$geom"); h=$(awk '/^  Height:/ {print $2}' <<<"$geom")
  x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geom"); y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geom")
  [ "$w"x"$h $x $y" = "$size 0 0" ] && pass "the window titled '$title' covers the $size screen" \
    || fail "window is ${w}x${h} at $x,$y, not the whole $size screen"
}

show_ends_with() {  # show_ends_with INPUT
  local input=$1 early="without input"
  start_scr /s
  show_window || return
  # Input before the show has armed is ignored, but the show arms within
  # milliseconds of its first idle call when nothing holds it back, so input
  # sent while it starts may well come after that: the rule is tested on the
  # show itself (tests/show/input_test.cpp) and through quillora.
  [ "$input" = key ] && show_geometry
  wait_for lit 30 && pass "$input run: the screen is lit" || fail "$input run: the screen stays black (max $max)"
  kill -0 "$pid" 2>/dev/null && pass "$input run: still running $early" \
    || { fail "$input run: ended before its input"; return; }
  if [ "$input" = second ]; then
    run "$scr" /S >/dev/null 2>&1 & second=$!
    pids+=("$second")
    finish "$second" 30
    [ "$status" = 0 ] && kill -0 "$pid" 2>/dev/null && pass "a second /s ends at once with status 0, the first runs on" \
      || fail "a second /s: status $status"
    input=close
  fi
  if [ "$input" = close ]; then
    run "$host" close "$title" >/dev/null
    finish "$pid" 30
  else
    end_with_input "$input" "$pid"
  fi
  [ "$status" = 0 ] && pass "$input ends the show with status 0" || fail "$input: status $status, not 0"
}

scenario_show() {
  show_ends_with key
  show_ends_with click
  show_ends_with move
  show_ends_with second
}

scenario_preview() {
  local way
  for way in space colon; do
    run "$host" preview "$(winpath "$scr")" $way | tr -d '\r' | sed "s/^/$way: /" | tee "$tmp/host"
    grep -q '^[a-z]*: FAIL' "$tmp/host" && failures=$((failures + 1))
    grep -q ': ok: the preview ends' "$tmp/host" || { grep -q FAIL "$tmp/host" || fail "$way: scr_host did not finish"; }
  done
  # Wine shows no other process's child window on the screen; the desktop
  # window as the parent puts the preview on it, so the drawing can be seen.
  desktop=$(run "$host" desktop | tr -d '\r')
  start_scr /p "$desktop"
  wait_for lit 60 && pass "a preview in the desktop window lights the screen" || fail "the desktop preview stays black (max $max)"
  kill -0 "$pid" 2>/dev/null && pass "the desktop preview runs until it is stopped" || fail "the desktop preview ended by itself"
  # Real input over it, for longer than the show takes to arm: it never ends.
  local round deadline=$((SECONDS + 8))
  for ((round = 0; SECONDS < deadline; round++)); do
    xdotool mousemove $((20 + round * 13 % 600)) $((20 + round * 7 % 440)) click 1 click 3 key a Escape 2>/dev/null
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && pass "pointer motion, clicks and keys over the desktop preview leave it running ($round rounds)" \
    || fail "input over the desktop preview ended it (after $round rounds)"
  kill "$pid" 2>/dev/null
  for bad in "/p" "/p:" "/p 0" "/p 123456789" "/p:notanumber"; do
    # shellcheck disable=SC2086
    timeout 60 "$support/wine-run" "$prefix" "$scr" $bad >/dev/null 2>&1
    status=$?
    [ "$status" = 1 ] && pass "'$bad' ends quietly with status 1" || fail "'$bad': status $status, not 1"
  done
}

# dialog_closes_with_return EXPECTED ARGS...: a box titled Quillora, no show
# window, and Return ends it with the expected status.
dialog_closes_with_return() {
  local expected=$1; shift
  start_scr "$@"
  box=""
  wait_for 'box=$(window_of Quillora); [ -n "$box" ]' 60 || { fail "'$*': no dialog"; kill "$pid"; return; }
  [ -z "$(window_of "$title")" ] && pass "'$*': a dialog and no show window" || fail "'$*': a show window appeared"
  if [ -n "${box_says:-}" ]; then
    run "$host" boxtext Quillora | tr -d '\r' >"$tmp/boxtext"
    grep -qF "$box_says" "$tmp/boxtext" && pass "'$*': the box says '$box_says'" \
      || fail "'$*': the box says '$(tr '\n' ' ' <"$tmp/boxtext")', not '$box_says'"
  fi
  status=running
  for _ in $(seq 1 20); do
    xdotool windowfocus "$box" 2>/dev/null
    xdotool key Return
    finish "$pid" 2
    [ "$status" != running ] && break
  done
  [ "$status" = "$expected" ] && pass "'$*': Return closes it with status $expected" \
    || fail "'$*': status $status, not $expected"
  kill "$pid" 2>/dev/null
}

scenario_dialogs() {
  dialog_closes_with_return 0 /c
  dialog_closes_with_return 0
  dialog_closes_with_return 1 /x
  run "$host" settings "$(winpath "$scr")" | tr -d '\r' | tee "$tmp/host"
  grep -q FAIL "$tmp/host" && failures=$((failures + 1))
  grep -q 'ok: closing the box' "$tmp/host" || { grep -q FAIL "$tmp/host" || fail "scr_host settings did not finish"; }
  timeout 60 "$support/wine-run" "$prefix" "$scr" /a >/dev/null 2>&1
  status=$?
  [ "$status" = 0 ] && pass "/a ends with status 0" || fail "/a: status $status"
}

# The show's window, found through Win32 (in a virtual desktop it is no X
# window of its own): true once it covers the virtual screen.
covers_screen() { run "$host" covers "$title" >"$tmp/covers" 2>&1; }

# drawn_in GEOMETRY: that part of the screen (WxH+X+Y) holds the show's
# picture: lit, uneven (the desktop's background is one flat colour) and
# changing from one screenshot to the next.
drawn_in() {
  import -window root "$tmp/before.png" 2>/dev/null || return 1
  sleep 0.3
  import -window root "$tmp/after.png" 2>/dev/null || return 1
  local strip="-crop $1 +repage"
  # shellcheck disable=SC2086
  read -r max spread < <(convert "$tmp/after.png" $strip -colorspace gray \
    -format '%[fx:maxima] %[fx:standard_deviation]' info: 2>/dev/null)
  # shellcheck disable=SC2086
  changed=$(convert "$tmp/before.png" $strip "$tmp/after.png" $strip -compose difference -composite \
    -colorspace gray -format '%[fx:maxima]' info: 2>/dev/null)
  awk -v m="${max:-0}" -v s="${spread:-0}" -v c="${changed:-0}" 'BEGIN { exit !(m > 0.2 && s > 0.03 && c > 0) }'
}

# draws_show: the show's window is visible, no box is (a box that says why
# nothing can be drawn lights the screen too), and the screen changes as the
# show does.
draws_show() {
  [ -n "$(window_of "$title")" ] && [ -z "$(window_of Quillora)" ] && drawn_in "$size+0+0"
}

# session_start: /s, lit, covering the screen.
session_start() {
  start_scr /s
  wait_for lit 60 || { fail "$1: the screen stays black (max $max)"; return 1; }
  wait_for covers_screen 30 || { fail "$1: the show does not cover the screen: $(tr -d '\r' <"$tmp/covers")"; return 1; }
}

# session_ends_with MESSAGE: the message posted to the lit show ends it with status 0.
session_ends_with() {
  session_start "$1" || { stop_show; return; }
  run "$host" post "$title" "$1" >/dev/null
  finish "$pid" 30
  [ "$status" = 0 ] && pass "$1 ends the show with status 0" || fail "$1: status $status, not 0"
  stop_show
}

# stop_show: a show that a failed check left running goes, so that the next
# one is not refused as a second show.
stop_show() {
  kill -0 "$pid" 2>/dev/null || return 0
  run "$host" close "$title" >/dev/null 2>&1
  finish "$pid" 30
  kill "$pid" 2>/dev/null
}

scenario_session() {
  run reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  run reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 640x480 /f >/dev/null 2>&1
  session_ends_with deactivate
  session_ends_with queryendsession
  session_ends_with endsession

  # SC_SCREENSAVE: this is the screensaver already. A start from it would
  # be a second process (which the first's token ends at once) or a new
  # window; neither may happen, and the show goes on.
  session_start screensave || { stop_show; return; }
  run "$host" post "$title" screensave >/dev/null
  local started=$SECONDS
  wait_for "! kill -0 $pid 2>/dev/null" 5
  kill -0 "$pid" 2>/dev/null && pass "screensave: still running $((SECONDS - started)) s after SC_SCREENSAVE" \
    || fail "screensave: SC_SCREENSAVE ended the show"

  # A display mode change: the new screen covered, its new part lit.
  run "$host" mode 800 600 | tr -d '\r'
  wait_for covers_screen 30 && pass "after the mode change the show covers the 800x600 screen" \
    || fail "after the mode change: $(tr -d '\r' <"$tmp/covers")"
  wait_for "drawn_in 160x600+640+0" 60 && pass "the show draws on the screen's new part right of 640" \
    || fail "the screen's new part is not the show's (max $max, spread $spread, changed by $changed)"
  kill -0 "$pid" 2>/dev/null && pass "the show runs on after the mode change" || fail "the mode change ended the show"
  run "$host" post "$title" deactivate >/dev/null
  finish "$pid" 30
  [ "$status" = 0 ] || fail "the show did not end after the mode change test: status $status"
  stop_show
}

# The tests' build of quillora.scr reports the GL point size it sets.
probe=$(dirname "$scr")/quillora-probe.scr

# start_probe ARGS...: the tests' build started with ARGS, what it says in
# $tmp/probe (emptied first: the background job's own redirection may come
# after the first look), its pid in $pid.
start_probe() {
  : >"$tmp/probe"
  run "$probe" "$@" >>"$tmp/probe" 2>&1 &
  pid=$!
  pids+=("$pid")
}

# point_size_at DPI EXPECTED [MESSAGE AFTER]: with wine's LogPixels at DPI,
# the full-screen show draws points of EXPECTED pixels; after the session
# message MESSAGE (scr_host post), of AFTER pixels.
point_size_at() {
  run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  "$support/wine-run" "$prefix" --stop  # the system DPI is read when wine starts
  start_probe /s
  wait_for "grep -q 'point size' $tmp/probe" 60
  local said
  said=$(grep -m1 'point size' "$tmp/probe" | tr -d '\r')
  [ "$said" = "point size $2 at $1 dpi" ] && pass "at LogPixels $1: $said" \
    || fail "at LogPixels $1 the show says '$said', not 'point size $2 at $1 dpi'"
  wait_for lit 60 || fail "at LogPixels $1 the screen stays black (max $max)"
  if [ -n "${3:-}" ]; then
    run "$host" post "$title" "$3" >/dev/null
    wait_for "[ \$(grep -c 'point size' $tmp/probe) -ge 2 ]" 30
    said=$(grep 'point size' "$tmp/probe" | sed -n 2p | tr -d '\r')
    [ "$said" = "point size $4 at ${3#dpi} dpi" ] && pass "after $3: $said" \
      || fail "after $3 the show says '$said', not 'point size $4 at ${3#dpi} dpi'"
  fi
  run "$host" close "$title" >/dev/null
  finish "$pid" 30
  [ "$status" = 0 ] || fail "at LogPixels $1: status $status after WM_CLOSE"
}

scenario_dpi() {
  point_size_at 96 6 dpi144 9
  point_size_at 192 12
  # The preview draws at its parent's scale.
  desktop=$(run "$host" desktop | tr -d '\r')
  start_probe /p "$desktop"
  wait_for "grep -q 'point size' $tmp/probe" 60
  said=$(grep -m1 'point size' "$tmp/probe" | tr -d '\r')
  [ "$said" = "point size 12 at 192 dpi" ] && pass "the preview at LogPixels 192: $said" \
    || fail "the preview at LogPixels 192 says '$said', not 'point size 12 at 192 dpi'"
  # It stands for the monitor its dialog is on: the screen's $size.
  said=$(grep -m1 'preview stands for' "$tmp/probe" | tr -d '\r')
  [ "$said" = "preview stands for $size" ] && pass "the preview: $said" \
    || fail "the preview says '$said', not 'preview stands for $size'"
  kill "$pid" 2>/dev/null
}

# same_picture KEPT STILL LABEL: the two pictures differ in no pixel.
same_picture() {
  local differ
  differ=$(compare -metric AE "$1" "$2" null: 2>&1)
  [ "$differ" = 0 ] && pass "$3: the picture is the still's, byte for byte" \
    || fail "$3: ${differ:-?} pixels differ from the still's"
}

# The preview stands for the 1920x1080 monitor its pane is on: its picture
# is that monitor's, scaled down to the pane. Drawn by the CPU drawer (on
# wine's llvmpipe, by itself), it is the still tool's picture of the pane's
# size as seen on that screen, byte for byte; and the show full screen is
# the still of the screen's size.
scenario_look() {
  . "$support/look.sh"
  local seed=20240601 frames=240 size w h pane kept
  # Frame 240 is due at 4000 ms; the still's --trail draws only its last 60.
  "$QUILLORA_STILL" --seed $seed --seconds 4.005 --trail 60 --size 1920x1080 --output "$tmp/screen.png" 2>"$tmp/still.err" ||
    { fail "quillora-still: $(cat "$tmp/still.err")"; return; }
  # Frame 90 of the full screen is due at 1500 ms; every frame drawn.
  "$QUILLORA_STILL" --seed $seed --seconds 1.505 --size 1920x1080 --output "$tmp/full.png" 2>"$tmp/still.err" ||
    { fail "quillora-still: $(cat "$tmp/still.err")"; return; }
  xdotool mousemove 0 0  # where the show finds the pointer: no movement
  QUILLORA_TEST_SEED=$seed QUILLORA_TEST_FRAMES=90 QUILLORA_TEST_PICTURE=$(winpath "$tmp/full.ppm") start_scr /s
  if wait_for "test -e $tmp/full.ppm" 300 0.2; then
    same_picture "$tmp/full.ppm" "$tmp/full.png" "/s, frame 90"
  else
    fail "/s: frame 90 not kept within 300 s: $(tr -d '\r' <"$tmp/out")"
  fi
  stop_show
  # The CPU drawer's previews are the still's, byte for byte; the GL
  # drawer's (forced) only look like the screen: llvmpipe rounds otherwise.
  local drawer
  for drawer in cpu:152x112 cpu:300x169 gl:152x112; do
    size=${drawer#*:} drawer=${drawer%:*}
    [ "$drawer" = cpu ] && { "$QUILLORA_STILL" --seed $seed --seconds 4.005 --size "$size" --as-seen-on 1920x1080 \
      --output "$tmp/pane-$size.png" 2>"$tmp/still.err" || fail "quillora-still --size $size: $(cat "$tmp/still.err")"; }
    w=${size%x*} h=${size#*x}
    run "$host" pane "$w" "$h" >"$tmp/pane" 2>&1 &
    local host_pid=$!
    pids+=("$host_pid")
    wait_for "grep -q '^[0-9]' $tmp/pane" 60 || { fail "$size: no pane: $(cat "$tmp/pane")"; kill "$host_pid"; continue; }
    pane=$(head -n1 "$tmp/pane" | tr -d '\r')
    rm -f "$tmp/preview-$size.ppm"
    QUILLORA_RENDERER=${drawer/cpu/} QUILLORA_TEST_SEED=$seed QUILLORA_TEST_FRAMES=$frames \
      QUILLORA_TEST_PICTURE=$(winpath "$tmp/preview-$size.ppm") start_scr /p "$pane"
    if wait_for "test -e $tmp/preview-$size.ppm" 300 0.2; then
      kept=$(identify -format '%wx%h' "$tmp/preview-$size.ppm" 2>/dev/null)
      [ "$kept" = "$size" ] || fail "the $size preview kept a picture of '$kept'"
      looks_like "$tmp/screen.png" "$tmp/preview-$size.ppm" "the $size preview, $drawer" &&
        pass "the $size preview, $drawer, looks like the screen" || fail "the $size preview, $drawer, does not look like the screen"
      [ "$drawer" = cpu ] && same_picture "$tmp/preview-$size.ppm" "$tmp/pane-$size.png" "the $size preview"
    else
      fail "$size, $drawer: frame $frames not kept within 300 s: $(tr -d '\r' <"$tmp/out")"
    fi
    kill "$pid" "$host_pid" 2>/dev/null
    wait "$pid" "$host_pid" 2>/dev/null
  done
}

# A 16-bit screen: the CPU drawer's picture, put on the window by GDI, and
# the GL drawer's, drawn offscreen in 8 bits, each light it and keep moving.
scenario_depth16() {
  local drawer
  for drawer in cpu gl; do
    QUILLORA_RENDERER=${drawer/cpu/} start_scr /s
    wait_for lit 60 && pass "16 bits, $drawer: the screen is lit" || fail "16 bits, $drawer: the screen stays black (max $max)"
    wait_for "drawn_in $size+0+0" 30 && pass "16 bits, $drawer: the picture keeps changing" \
      || fail "16 bits, $drawer: the picture is not the show's (max $max, spread $spread, changed by $changed)"
    run "$host" close "$title" >/dev/null
    finish "$pid" 30
    [ "$status" = 0 ] && pass "16 bits, $drawer: WM_CLOSE ends it with status 0" || fail "16 bits, $drawer: status $status after WM_CLOSE"
    stop_show
  done
}

# probe_drawer SAYS LABEL: the tests' build, started /s with the caller's
# QUILLORA_RENDERER, says it draws as SAYS and draws the show.
probe_drawer() {
  start_probe /s
  wait_for "grep -q '^drawer' $tmp/probe" 60
  local said
  said=$(grep -m1 '^drawer' "$tmp/probe" | tr -d '\r')
  [[ "$said" == "drawer "$1 ]] && pass "$2: $said" || fail "$2: the show says '$said', not 'drawer $1'"
  wait_for draws_show 60 && pass "$2: the show is drawn" \
    || fail "$2: the show is not drawn (max $max, spread $spread, changed by $changed)"
  stop_show
}

# Wine's opengl32 is the host's Mesa, so its GL_RENDERER is llvmpipe's here,
# as "GDI Generic" is on a Windows without a display driver.
scenario_drawer() {
  QUILLORA_RENDERER='' probe_drawer "software to the window, GL_RENDERER 'llvmpipe*" "chosen by itself on llvmpipe"
  QUILLORA_RENDERER=gl probe_drawer "gl, GL_RENDERER 'llvmpipe*" "QUILLORA_RENDERER=gl"
  QUILLORA_RENDERER=software probe_drawer "software to the window, GL_RENDERER '(none)'" "QUILLORA_RENDERER=software"
  QUILLORA_RENDERER=opengl box_says="QUILLORA_RENDERER must be gl, software or empty" dialog_closes_with_return 1 /s
}

# steady_white: of four screenshots a second apart, the pixels pure white in
# every one, in the rows of the bottom-left corner where the frame rate is
# drawn ($text, the 20 bottom rows of the first 160 columns) and in as many
# rows above them ($above). The frame rate's glyphs stay where they are (its
# " fps" alone is 35 cells of 2 x 2 pixels); the show's own white, its
# brightest core, moves with the camera.
steady_white() {
  local k
  for k in 1 2 3 4; do
    import -window root "$tmp/steady-$k.png" 2>/dev/null || return 1
    convert "$tmp/steady-$k.png" -crop 160x40+0+$((${size#*x} - 40)) +repage -fill black +opaque white "$tmp/steady-$k.png"
    [ $k = 4 ] || sleep 1
  done
  convert "$tmp"/steady-[1-4].png -evaluate-sequence min "$tmp/steady.png"
  text=$(convert "$tmp/steady.png" -crop 160x20+0+20 +repage -colorspace gray -format '%[fx:round(mean * w * h)]' info:)
  above=$(convert "$tmp/steady.png" -crop 160x20+0+0 +repage -colorspace gray -format '%[fx:round(mean * w * h)]' info:)
}

# shows_rate LABEL ARGS...: /s ARGS lights the screen, draws steady white
# glyphs in its corner and says its rate on stderr.
shows_rate() {
  local label=$1; shift
  start_scr "$@"
  wait_for lit 60 || fail "$label: the screen stays black (max $max)"
  wait_for 'steady_white && [ "${text:-0}" -ge 100 ] && [ "${above:-1}" = 0 ]' 30 &&
    pass "$label: $text steady white pixels where the rate is drawn, none above" ||
    fail "$label: ${text:-no} steady white pixels where the rate is drawn, ${above:-?} above"
  wait_for "grep -q '^quillora.scr: [0-9.]* frames/s, ' $tmp/out" 30 && pass "$label: $(grep -m1 'frames/s' "$tmp/out" | tr -d '\r')" \
    || fail "$label: no frame rate on stderr: $(tr -d '\r' <"$tmp/out")"
  stop_show
}

scenario_fps() {
  local key='HKCU\Software\Quillora'
  shows_rate "/s /fps" /s /fps
  run reg add "$key" /v ShowFrameRate /t REG_DWORD /d 1 /f >/dev/null 2>&1
  shows_rate "ShowFrameRate 1" /s
  run reg add "$key" /v ShowFrameRate /t REG_DWORD /d 0 /f >/dev/null 2>&1
  start_scr /s
  wait_for lit 60 || fail "ShowFrameRate 0: the screen stays black (max $max)"
  # Nothing to wait for: the runs above drew and said their rates within a
  # second or two; here the three seconds of screenshots show neither.
  steady_white
  [ "${text:-1}" = 0 ] && ! grep -q 'frames/s' "$tmp/out" && pass "ShowFrameRate 0: no rate drawn or said" \
    || fail "ShowFrameRate 0: ${text:-?} steady white pixels where the rate is drawn, stderr '$(tr -d '\r' <"$tmp/out")'"
  stop_show
}

# The installer, as a user runs it: quillora-setup.exe (QUILLORA_SETUP) /S.
setup=${QUILLORA_SETUP:-}
system32=$prefix/drive_c/windows/system32
uninstaller=$prefix/drive_c/Program\ Files/Quillora/uninstall.exe
desktop_key='HKCU\Control Panel\Desktop'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillora'

# reg_value KEY NAME: prints the value's data; false when there is none.
reg_value() {
  local out
  out=$(run reg query "$1" /v "$2" 2>/dev/null | tr -d '\r') || return 1
  awk -v n="$2" '$1 == n { sub(/^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]+/, ""); print; found = 1 } END { exit !found }' <<<"$out"
}

install_quietly() {
  timeout 120 "$support/wine-run" "$prefix" "$setup" /S >/dev/null 2>&1
  status=$?
  [ "$status" = 0 ] || fail "quillora-setup.exe /S: status $status"
}

# uninstall_quietly: the uninstaller /S hands over to a copy of itself and
# returns; what it removes is waited for.
nothing_left() {
  [ ! -e "$system32/quillora.scr" ] && [ ! -e "$uninstaller" ] && [ ! -e "$(dirname "$uninstaller")" ] &&
    ! reg_value "$uninstall_key" DisplayName >/dev/null
}
uninstall_quietly() {
  run 'C:\Program Files\Quillora\uninstall.exe' /S >/dev/null 2>&1
  wait_for nothing_left 60 && pass "uninstall.exe /S removes quillora.scr, itself, its folder and the uninstall entry" \
    || fail "after uninstall.exe /S: $(ls "$system32/quillora.scr" "$uninstaller" 2>&1 | tr '\n' ' ') $(reg_value "$uninstall_key" DisplayName)"
}

# installed_preview: the installed quillora.scr in the desktop window, lit; $pid.
installed_preview() {
  desktop=$(run "$host" desktop | tr -d '\r')
  run 'C:\windows\system32\quillora.scr' /p "$desktop" >/dev/null 2>&1 &
  pid=$!
  pids+=("$pid")
  wait_for lit 60 && pass "$1: the installed quillora.scr runs as a preview" || fail "$1: the preview stays black (max $max)"
}

# hold_saver: another program (scr_host) holds System32's quillora.scr open,
# sharing nothing; $holder, the process itself (wine-run execs wine, which
# becomes the program), so that ending it lets go of the file.
hold_saver() {
  "$support/wine-run" "$prefix" "$host" hold 'C:\windows\system32\quillora.scr' >"$tmp/hold" 2>&1 &
  holder=$!
  pids+=("$holder")
  wait_for "grep -q 'ok: held' $tmp/hold" 60 || fail "scr_host could not hold quillora.scr: $(tr -d '\r' <"$tmp/hold")"
}

session_manager='HKLM\System\CurrentControlSet\Control\Session Manager'
# The files to be renamed or deleted at the restart (also the uninstaller's
# temporary copy of itself, always).
pending() { reg_value "$session_manager" PendingFileRenameOperations 2>/dev/null; }

# The restart that makes the changes left to it (wine's, as Windows' own
# does them: PendingFileRenameOperations).
restart_windows() {
  "$support/wine-run" "$prefix" --stop
  timeout 120 "$support/wine-run" "$prefix" wineboot -r >/dev/null 2>&1
}

scenario_in_use() {
  [ -n "$setup" ] || { fail "QUILLORA_SETUP names no installer"; return; }
  # The uninstaller while the preview runs.
  install_quietly
  installed_preview uninstall
  uninstall_quietly
  finish "$pid" 30
  [ "$status" != running ] && pass "the uninstaller ended the preview" || fail "the preview runs on after the uninstall"
  [[ "$(pending)" != *quillora.scr* ]] || fail "quillora.scr is left to the restart: $(pending)"

  # An upgrade while the old version's preview runs: the tests' build stands
  # for the old version, a different file.
  install_quietly
  cp "$probe" "$system32/quillora.scr"
  installed_preview upgrade
  install_quietly
  cmp -s "$scr" "$system32/quillora.scr" && pass "the installer replaced the running old quillora.scr" \
    || fail "the installer left the old quillora.scr in place"
  finish "$pid" 30
  [ "$status" != running ] && pass "the installer ended the old preview" || fail "the old preview runs on after the install"
  [[ "$(pending)" != *quillora.scr* ]] || fail "quillora.scr is left to the restart: $(pending)"

  # Another program holds the file: nothing can end it, so the restart
  # replaces the old file, and the installer says so in its status.
  cp "$probe" "$system32/quillora.scr"
  hold_saver
  status=$(timeout 120 "$support/wine-run" "$prefix" "$host" exec "\"$(winpath "$setup")\" /S" | tr -d '\r')
  [ "$status" = "status 3010" ] && pass "held: the installer ends with status 3010 (restart needed)" \
    || fail "held: the installer's status is $status, not 3010"
  [[ "$(pending)" == *quillora.scr.new*quillora.scr* ]] && pass "held: the new file takes the old one's place at the restart" \
    || fail "held: no rename left to the restart: '$(pending)'"
  kill "$holder"
  restart_windows
  cmp -s "$scr" "$system32/quillora.scr" && [ ! -e "$system32/quillora.scr.new" ] &&
    pass "held: after the restart quillora.scr is the new one" || fail "held: after the restart quillora.scr is not the new one"

  # And the uninstaller, run where it is (_?=, unquoted and last, as it
  # must be) so that its status is its own.
  hold_saver
  status=$(timeout 120 "$support/wine-run" "$prefix" "$host" exec \
    '"C:\Program Files\Quillora\uninstall.exe" /S _?=C:\Program Files\Quillora' | tr -d '\r')
  [ "$status" = "status 3010" ] && pass "held: the uninstaller ends with status 3010 (restart needed)" \
    || fail "held: the uninstaller's status is $status, not 3010"
  [[ "$(pending)" == *quillora.scr* ]] && pass "held: quillora.scr is removed at the restart" \
    || fail "held: its removal is not left to the restart: '$(pending)'"
  reg_value "$uninstall_key" DisplayName >/dev/null && fail "held: the uninstall entry is left" \
    || pass "held: the uninstall entry is gone"
  kill "$holder"
  restart_windows
  [ ! -e "$system32/quillora.scr" ] && pass "held: after the restart quillora.scr is gone" \
    || fail "held: after the restart quillora.scr is still there"
}

# run_status COMMAND_LINE: runs it through scr_host (whose status is the
# program's whole exit code) and sets $status to it.
run_status() {
  status=$(timeout 120 "$support/wine-run" "$prefix" "$host" exec "$1" | tr -d '\r')
  status=${status#status }
}
setup_status() { run_status "\"$(winpath "$setup")\" /S"; }
uninstall_status() { run_status '"C:\Program Files\Quillora\uninstall.exe" /S _?=C:\Program Files\Quillora'; }

# Installs and uninstalls in turn, some while another program holds
# quillora.scr, then the restart: it leaves what the last of them promised,
# whatever an earlier one left to it.
scenario_restarts() {
  [ -n "$setup" ] || { fail "QUILLORA_SETUP names no installer"; return; }
  # An uninstall that leaves the deletion to the restart, the holder letting
  # go, an install: the install needs no restart and takes the deletion back.
  install_quietly
  hold_saver
  uninstall_status
  [ "$status" = 3010 ] || fail "uninstall, held: status $status, not 3010"
  kill "$holder"
  wait "$holder" 2>/dev/null
  setup_status
  [ "$status" = 0 ] && pass "uninstall held, let go, install: the install ends with status 0" \
    || fail "uninstall held, let go, install: the install's status is $status, not 0"
  [[ "$(pending)" != *quillora.scr* ]] && pass "uninstall held, let go, install: nothing of quillora.scr is left to the restart" \
    || fail "uninstall held, let go, install: the restart would still change quillora.scr: '$(pending)'"
  restart_windows
  local chosen
  chosen=$(reg_value "$desktop_key" SCRNSAVE.EXE)
  cmp -s "$scr" "$system32/quillora.scr" && reg_value "$uninstall_key" DisplayName >/dev/null &&
    [ "${chosen,,}" = 'c:\windows\system32\quillora.scr' ] &&
    pass "uninstall held, let go, install, restart: quillora.scr is there, named by the uninstall entry and SCRNSAVE.EXE" ||
    fail "uninstall held, let go, install, restart: quillora.scr $(ls "$system32/quillora.scr" 2>&1), the entry '$(reg_value "$uninstall_key" DisplayName)', SCRNSAVE.EXE '$chosen'"

  # An upgrade that waits for the restart (the old file held, the new one
  # beside it as quillora.scr.new), then an uninstall: the waiting file goes,
  # and its rename with it, so that the restart brings nothing back.
  cp "$probe" "$system32/quillora.scr"
  hold_saver
  setup_status
  [ "$status" = 3010 ] && [ -e "$system32/quillora.scr.new" ] && [[ "$(pending)" == *quillora.scr.new* ]] ||
    fail "upgrade held: status $status, quillora.scr.new $(ls "$system32/quillora.scr.new" 2>&1), pending '$(pending)'"
  uninstall_status
  [ "$status" = 3010 ] || fail "upgrade held, uninstall: status $status, not 3010"
  [ ! -e "$system32/quillora.scr.new" ] && [[ "$(pending)" != *quillora.scr.new* ]] &&
    pass "upgrade held, uninstall: the waiting quillora.scr.new and its rename are gone" ||
    fail "upgrade held, uninstall: quillora.scr.new $(ls "$system32/quillora.scr.new" 2>&1), pending '$(pending)'"
  kill "$holder"
  wait "$holder" 2>/dev/null
  restart_windows
  [ ! -e "$system32/quillora.scr" ] && [ ! -e "$system32/quillora.scr.new" ] && ! reg_value "$uninstall_key" DisplayName >/dev/null &&
    pass "upgrade held, uninstall, restart: nothing of Quillora comes back" ||
    fail "upgrade held, uninstall, restart: $(ls "$system32"/quillora.scr* 2>&1 | tr '\n' ' ') entry '$(reg_value "$uninstall_key" DisplayName)'"
}

scenario_installer() {
  [ -n "$setup" ] || { fail "QUILLORA_SETUP names no installer"; return; }
  install_quietly
  cmp -s "$scr" "$system32/quillora.scr" && pass "/S puts quillora.scr into System32" || fail "no quillora.scr in System32"
  local chosen
  chosen=$(reg_value "$desktop_key" SCRNSAVE.EXE)
  [ "${chosen,,}" = 'c:\windows\system32\quillora.scr' ] && pass "SCRNSAVE.EXE names it: $chosen" \
    || fail "SCRNSAVE.EXE is '$chosen'"
  local name version command
  name=$(reg_value "$uninstall_key" DisplayName)
  version=$(reg_value "$uninstall_key" DisplayVersion)
  command=$(reg_value "$uninstall_key" UninstallString)
  [ "$name" = "Quillora screensaver" ] && [ "$version" = "${QUILLORA_VERSION:-}" ] && [ -e "$uninstaller" ] &&
    [ "$command" = '"C:\Program Files\Quillora\uninstall.exe"' ] &&
    pass "the installed-programs entry: '$name' $version, $command" \
    || fail "the installed-programs entry: '$name' '$version' '$command'"

  # The installed file is the screensaver.
  run 'C:\windows\system32\quillora.scr' /s >/dev/null 2>&1 &
  pid=$!
  pids+=("$pid")
  wait_for lit 60 && pass "the installed quillora.scr /s lights the screen" || fail "the installed /s stays black (max $max)"
  run "$host" close "$title" >/dev/null
  finish "$pid" 30
  [ "$status" = 0 ] || fail "the installed /s: status $status after WM_CLOSE"

  run reg add 'HKCU\Software\Quillora' /v ShowFrameRate /t REG_DWORD /d 1 /f >/dev/null 2>&1
  uninstall_quietly
  reg_value "$desktop_key" SCRNSAVE.EXE >/dev/null && fail "SCRNSAVE.EXE is left: $(reg_value "$desktop_key" SCRNSAVE.EXE)" \
    || pass "SCRNSAVE.EXE that named it is gone"
  run reg query 'HKCU\Software\Quillora' >/dev/null 2>&1 && fail "HKCU\Software\Quillora is left" \
    || pass "the user's setting of the frame rate, HKCU\Software\Quillora, is gone"

  # The choice goes with it whatever its case, and stays when it names
  # another screensaver.
  local value
  for value in 'C:\WINDOWS\SYSTEM32\QUILLORA.SCR' 'C:\windows\system32\other.scr'; do
    install_quietly
    run reg add "$desktop_key" /v SCRNSAVE.EXE /d "$value" /f >/dev/null 2>&1
    uninstall_quietly
    chosen=$(reg_value "$desktop_key" SCRNSAVE.EXE)
    case $value in
      *QUILLORA*) [ -z "$chosen" ] && pass "SCRNSAVE.EXE '$value' goes too" || fail "SCRNSAVE.EXE '$value' is left" ;;
      *) [ "$chosen" = "$value" ] && pass "SCRNSAVE.EXE '$value' stays" || fail "SCRNSAVE.EXE '$value' became '$chosen'" ;;
    esac
  done
}

# page_says TITLE TEXT [SECONDS]: the window titled TITLE shows TEXT (any
# case) somewhere on its page, within SECONDS (30); its texts in $tmp/page.
page_says() {
  wait_for "run \"\$host\" boxtext \"$1\" 2>/dev/null | tr -d '\r' >\"\$tmp/page\"; grep -qiF \"$2\" \"\$tmp/page\"" "${3:-30}" 0.3
}

# next_page TITLE: clicks the page's default button (Next, Install, Finish,
# Uninstall, Close: ID 1).
next_page() { run "$host" press "$1" 1 >/dev/null || fail "$1: no button to go on with"; }

# declares_dpi_aware EXE: its manifest says so.
declares_dpi_aware() { wrestool -x --raw --type=24 --name=1 "$1" | grep -Eq '<dpiAware( [^>]*)?>true</dpiAware>'; }

# shoot NAME: a screenshot of the whole screen, $tmp/NAME.png; also kept in
# QUILLORA_SHOTS, where that names a folder, for a person to look at.
shoot() {
  import -window root "$tmp/$1.png" 2>/dev/null || return 1
  [ -n "${QUILLORA_SHOTS:-}" ] && mkdir -p "$QUILLORA_SHOTS" && cp "$tmp/$1.png" "$QUILLORA_SHOTS/$scenario-$1.png"
  return 0
}

# page_whole TITLE NAME: the page now shown is the window titled exactly
# TITLE (no space after it), and every label, button and box on it shows its
# text whole (scr_host page: its controls in $tmp/controls); shot as NAME.
page_whole() {
  run "$host" page "$1" 2>/dev/null | tr -d '\r' >"$tmp/controls"
  shoot "$2"
  if [ ! -s "$tmp/controls" ]; then
    fail "$2: no window titled '$1'; the titles: $(xdotool search --name . getwindowname %@ 2>/dev/null | sed "s/.*/'&'/" | sort -u | tr '\n' ' ')"
    return 1
  fi
  if grep -q '^[a-z]* [-0-9,]* [0-9x]* [a-z-]* CUT ' "$tmp/controls"; then
    fail "$2: text cut on the page: $(grep ' CUT ' "$tmp/controls" | tr '\n' '|')"
    return 1
  fi
  pass "$2: the window is titled '$1', every text on its page whole"
}

# shows_bitmap NAME: the finish page's picture (its place from the last
# page_whole, stretched there to fit) is the build's (QUILLORA_SETUP_BITMAP):
# that part of NAME's screenshot, scaled back to the bitmap's size, within an
# RMS of 0.05 of it (NSIS's own picture, blue on white, is 0.33 away).
shows_bitmap() {
  local place at size size_bmp rmse
  place=$(awk '$1 == "picture" { split($3, s, "x"); if (s[2] > 100) { print $2, $3; exit } }' "$tmp/controls")
  [ -n "$place" ] || { fail "$1: no picture on the page"; return; }
  at=${place% *} size=${place#* }
  size_bmp=$(identify -format '%wx%h' "$QUILLORA_SETUP_BITMAP")
  rmse=$(convert "$tmp/$1.png" -crop "$size+${at%,*}+${at#*,}" +repage -resize "$size_bmp!" "$tmp/picture.png" &&
    compare -metric RMSE "$QUILLORA_SETUP_BITMAP" "$tmp/picture.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
  awk -v r="${rmse:-1}" 'BEGIN { exit !(r <= 0.05) }' && pass "$1: the page shows Quillora's picture ($size at $at, RMS $rmse)" \
    || fail "$1: the picture at $at ($size) is not the build's bitmap (RMS ${rmse:-none})"
}

# finish_page_offers_settings NAME WORDS: the finish page says WORDS, offers
# "Open Screen Saver Settings", ticked, and no restart of Windows.
finish_page_offers_settings() {
  grep -qF "$2" "$tmp/controls" && pass "$1: the finish page says '$2'" \
    || fail "$1: the finish page does not say '$2': $(tr '\n' '|' <"$tmp/controls")"
  grep -qx 'checkbox [-0-9,]* [0-9x]* checked fits Open Screen Saver Settings' "$tmp/controls" &&
    pass "$1: 'Open Screen Saver Settings' is offered, ticked" || fail "$1: no ticked 'Open Screen Saver Settings'"
  ! grep -q '^radio ' "$tmp/controls" && ! grep -qi 'reboot' "$tmp/controls" &&
    pass "$1: nothing on the page restarts Windows" || fail "$1: the page offers a restart: $(grep -i '^radio\|reboot' "$tmp/controls" | tr '\n' '|')"
}

# control_started_with_settings NAME: Finish with the box ticked started
# control.exe's stand-in (which writes down its command line) as
# control.exe desk.cpl,,@screensaver.
control_started_with_settings() {
  local said
  wait_for "[ -s '$record' ]" 30
  said=$(tr -d '\r' <"$record" 2>/dev/null)
  [ "${said,,}" = '"c:\windows\system32\control.exe" desk.cpl,,@screensaver' ] &&
    pass "$1: Finish with the box ticked starts $said" || fail "$1: Finish started '$said', not control.exe desk.cpl,,@screensaver"
  rm -f "$record"
}

scenario_pages() {
  [ -n "$setup" ] && [ -n "${QUILLORA_RECORDER:-}" ] && [ -n "${QUILLORA_SETUP_BITMAP:-}" ] ||
    { fail "QUILLORA_SETUP, QUILLORA_RECORDER or QUILLORA_SETUP_BITMAP is not set"; return; }
  # control.exe's stand-in writes down how it was started.
  cp "$QUILLORA_RECORDER" "$system32/control.exe"
  run reg add 'HKCU\Software\Wine\DllOverrides' /v control.exe /d native /f >/dev/null 2>&1
  record="$prefix/drive_c/control-command.txt"
  local setup_title="Quillora Setup" un_title="Quillora Uninstall"
  QUILLORA_RECORD_TO='C:\control-command.txt' run "$setup" >/dev/null 2>&1 &
  local setup_pid=$!
  pids+=("$setup_pid")
  if page_says "$setup_title" "Permission is hereby granted, free of charge" 60 && grep -qx "MIT License" "$tmp/page" &&
    grep -qF "Copyright 2026 the Quillora developers" "$tmp/page"; then
    pass "the first page shows the MIT licence"
  else
    fail "no licence page: $(tr '\n' '|' <"$tmp/page")"
  fi
  page_whole "$setup_title" licence
  next_page "$setup_title"
  page_says "$setup_title" "Choose Components" || fail "no components page after the licence"
  page_whole "$setup_title" components
  next_page "$setup_title"
  page_says "$setup_title" "Open Screen Saver Settings" 60 || fail "no finish page: $(tr '\n' '|' <"$tmp/page")"
  page_whole "$setup_title" finish && shows_bitmap finish
  finish_page_offers_settings finish "Quillora ${QUILLORA_VERSION:-} is installed: Screen Saver Settings lists it as Quillora."
  next_page "$setup_title"
  finish "$setup_pid" 60
  [ "$status" = 0 ] || fail "the installer's status after Finish: $status"
  control_started_with_settings finish
  declares_dpi_aware "$uninstaller" && pass "the installed uninstaller declares DPI awareness" \
    || fail "the installed uninstaller declares no DPI awareness"

  # The uninstaller hands over to a copy of itself, whose pages these are.
  run 'C:\Program Files\Quillora\uninstall.exe' >/dev/null 2>&1 &
  pids+=("$!")
  if page_says "$un_title" 'quillora.scr, will be removed from C:\windows\system32,' 60 &&
    sed 's/\\$//' "$tmp/page" | grep -qiFx 'C:\Program Files\Quillora'; then
    pass "the uninstaller's page names System32 for quillora.scr and its own folder"
  else
    fail "the uninstaller's page says: $(tr '\n' '|' <"$tmp/page")"
  fi
  page_whole "$un_title" uninstall
  next_page "$un_title"
  page_says "$un_title" "Completing Quillora Uninstall" 60 || fail "the uninstaller did not complete: $(tr '\n' '|' <"$tmp/page")"
  page_whole "$un_title" uninstalled && shows_bitmap uninstalled
  grep -qF 'Quillora is removed: quillora.scr from C:\windows\system32' "$tmp/controls" ||
    fail "the uninstaller's last page says: $(tr '\n' '|' <"$tmp/controls")"
  next_page "$un_title"
  wait_for nothing_left 60 && pass "the uninstaller's pages remove everything" \
    || fail "after the uninstaller's pages: $(ls "$system32/quillora.scr" "$uninstaller" 2>&1 | tr '\n' ' ')"

  # Clicked through while another program holds the old quillora.scr: the
  # new one waits for the restart, and the last page says so, still offers
  # the settings, and restarts nothing; the installer's status is 3010.
  install_quietly
  cp "$probe" "$system32/quillora.scr"
  hold_saver
  QUILLORA_RECORD_TO='C:\control-command.txt' run "$host" exec "\"$(winpath "$setup")\"" >"$tmp/held-status" 2>&1 &
  pids+=("$!")
  page_says "$setup_title" "Permission is hereby granted" 60 || fail "held: no licence page"
  next_page "$setup_title"
  page_says "$setup_title" "Choose Components" || fail "held: no components page"
  next_page "$setup_title"
  page_says "$setup_title" "Open Screen Saver Settings" 60 || fail "held: no finish page: $(tr '\n' '|' <"$tmp/page")"
  page_whole "$setup_title" held-finish && shows_bitmap held-finish
  finish_page_offers_settings held-finish "the new one takes its place when Windows next restarts"
  next_page "$setup_title"
  wait_for "grep -q '^status' '$tmp/held-status'" 60
  [ "$(tr -d '\r' <"$tmp/held-status")" = "status 3010" ] && pass "held: the installer ends with status 3010 (restart needed)" \
    || fail "held: the installer's status: $(tr -d '\r' <"$tmp/held-status")"
  control_started_with_settings held-finish
  kill -0 "$holder" 2>/dev/null && [[ "$(pending)" == *quillora.scr.new*quillora.scr* ]] &&
    pass "held: after Finish the session goes on, the new file still waiting for the restart" \
    || fail "held: after Finish the holder is gone or the rename was made: '$(pending)'"
}

# A display without GLX: the CPU drawer needs no GL and draws; the GL
# drawer, forced, says in a box that there is none and ends with status 1.
scenario_nogl() {
  start_scr /s
  wait_for draws_show 60 && pass "no GL: /s draws the show all the same" \
    || fail "no GL: the show is not drawn (max $max, spread $spread, changed by $changed)"
  stop_show
  QUILLORA_RENDERER=gl box_says="this display offers no OpenGL" dialog_closes_with_return 1 /s
}

# A 16-bit display whose OpenGL has no framebuffer objects (Mesa told to
# offer GL 2.1 without them): for the GL drawer neither the window nor an
# offscreen picture can hold the picture, and the box says so; the CPU
# drawer keeps its picture in memory and draws.
scenario_nofbo() {
  export MESA_GL_VERSION_OVERRIDE=2.1 MESA_EXTENSION_OVERRIDE="-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object"
  QUILLORA_RENDERER=gl box_says="fewer than 8 bits per colour channel" dialog_closes_with_return 1 /s
  start_scr /s
  wait_for draws_show 60 && pass "no framebuffer objects: the CPU drawer draws the show on the 16-bit screen" \
    || fail "no framebuffer objects: the CPU drawer's show is not drawn (max $max, spread $spread, changed by $changed)"
  stop_show
}

# two_heads_at DPI SCALE: /s reads both heads, each at the point scale of
# its DPI (wine gives every monitor the system's, LogPixels), and with
# CHECK_HEADS set each head shows the show lit and centred.
two_heads_at() {
  run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  "$support/wine-run" "$prefix" --stop  # the registry is read when wine starts
  start_probe /s
  wait_for "[ \$(grep -c '^monitor' $tmp/probe) -ge 2 ]" 60
  local said
  said=$(grep '^monitor' "$tmp/probe" | tr -d '\r' | head -n2 | paste -sd ';')
  [ "$said" = "monitor 0: 640x480 at 0,0, point scale $2;monitor 1: 800x600 at 640,0, point scale $2" ] &&
    pass "at LogPixels $1 the show reads both monitors: $said" ||
    fail "at LogPixels $1 the monitors read: '$said' ($(tr -d '\r' <"$tmp/probe"))"
  [ -n "${CHECK_HEADS:-}" ] && check_heads "/s on two heads"
  run "$host" close "$title" >/dev/null
  finish "$pid" 30
  [ "$status" = 0 ] || fail "two heads at LogPixels $1: status $status after WM_CLOSE"
}

# Wine lists RandR's monitors where it may: the two-head Xephyr's RandR knows
# only its first head, so it is told to take Xinerama's heads (as the X
# programs do there themselves).
scenario_twoheads() {
  . "$support/two-heads.sh"
  run reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N /f >/dev/null 2>&1
  CHECK_HEADS=1 two_heads_at 96 1
  two_heads_at 144 1.5
}

"scenario_$scenario"
"$support/wine-run" "$prefix" --stop  # before the X server goes
[ "$failures" = 0 ] && echo "$scenario: every check passed" || echo "$scenario: $failures check(s) failed"
exit $((failures > 0))
