#!/usr/bin/env bash
# quillora-xscreensaver under the real XScreenSaver daemon, on its own Xvfb:
# a ~/.xscreensaver that selects only Quillora, xscreensaver-command
# -activate -> the screen shows the shells and the hack runs; -deactivate ->
# the hack is gone promptly; xscreensaver-settings -> its preview pane
# shows them, and closing it ends the preview. The daemon runs no display modes as root, so
# run as root the test makes a throwaway user for it (and removes it).
# usage: daemon.sh path/to/quillora-xscreensaver
set -u
hack=$1
here=$(cd "$(dirname "$0")" && pwd)
xvfb=$here/../../support/with-xvfb
skip() { echo "SKIP: $*"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

. "$here/../../support/x-session.sh"  # wait_until, signal_deadline, window_gone_deadline

# The share of lit pixels on the whole screen, in per mille.
lit_per_mille() {
  import -window root "$home/shot.png" 2>/dev/null || { echo 0; return; }
  convert "$home/shot.png" -colorspace gray -threshold 18% -format '%[fx:int(mean*1000)]' info: 2>/dev/null || echo 0
}
screen_lit() { [ "$(lit_per_mille)" -ge 5 ]; }
# The screen's mean brightness, to 9 digits: a moving picture changes it
# (a message left on the screen would not).
screen_mean() { import -window root "$home/shot.png" 2>/dev/null && convert "$home/shot.png" -colorspace gray -format '%[fx:mean]' -precision 9 info: 2>/dev/null; }
screen_moves() { local a b; a=$(screen_mean); b=$(screen_mean); [ -n "$a" ] && [ "$a" != "$b" ]; }
hack_running() { pgrep -u "$user" -f "^$home/quillora" >/dev/null; }
hack_gone() { ! hack_running; }
# The settings' preview: the mode run with --window-id on the preview pane.
preview_pid() { pgrep -u "$user" -f "^$home/quillora .*--window-id" | head -n1; }
preview_running() { [ -n "$(preview_pid)" ]; }
preview_gone() { ! preview_running; }
preview_lit() {
  local pid pane
  pid=$(preview_pid)
  [ -n "$pid" ] || return 1
  pane=$(tr '\0' '\n' <"/proc/$pid/cmdline" | sed -n '/--window-id/{n;p;q}')
  import -window "$pane" "$home/pane.png" 2>/dev/null || return 1
  [ "$(convert "$home/pane.png" -colorspace gray -threshold 18% -format '%[fx:int(mean*1000)]' info: 2>/dev/null)" -ge 5 ]
}
daemon_answers() { as_user xscreensaver-command -version >/dev/null 2>&1; }

as_user() {
  if [ "$user" = "$(id -un)" ]; then
    env HOME="$home" DISPLAY="$DISPLAY" "$@"
  else
    runuser -u "$user" -- env HOME="$home" DISPLAY="$DISPLAY" PATH="$PATH" "$@"
  fi
}

# Ends what the test started, by process id, and removes the user.
cleanup() {
  if [ -n "${daemon:-}" ]; then
    as_user xscreensaver-command -exit >/dev/null 2>&1
    wait_until 5 bash -c "! kill -0 $daemon 2>/dev/null" || kill -KILL "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
  fi
  if [ "${made_user:-no}" = yes ]; then
    for pid in $(pgrep -u "$user"); do kill -KILL "$pid" 2>/dev/null; done
    wait_until 5 bash -c "! pgrep -u $user >/dev/null"
    # userdel refuses while the user still owns a process, or while another
    # program holds the password files' lock: try again for a while.
    wait_until 10 userdel "$user" 2>/dev/null || { userdel -f "$user" 2>/dev/null || echo "could not remove the user $user"; }
  fi
  rm -rf "$home"
}

inner() {
  home=$(mktemp -d /tmp/quillora-xscreensaver-home.XXXXXX)
  if [ "$(id -u)" = 0 ]; then
    user=quillora-xss$$
    useradd -M -d "$home" -s /bin/sh "$user" || skip "cannot make a throwaway user with useradd"
    made_user=yes
    chown "$user:" "$home"
  else
    user=$(id -un)
  fi
  trap cleanup EXIT
  trap 'exit 1' TERM INT HUP
  chmod 755 "$home"
  # The copy is the user's to run whatever the build folder's permissions.
  cp "$hack" "$home/quillora"
  chmod 755 "$home/quillora"
  cat >"$home/.xscreensaver" <<EOF
timeout:	1:00:00
cycle:		0:00:00
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
mode:		one
selected:	0
programs:	GL: $home/quillora --root \\n
EOF
  [ "${made_user:-no}" = yes ] && chown "$user:" "$home/.xscreensaver"

  as_user xscreensaver --no-splash --log "$home/xscreensaver.log" >/dev/null 2>&1 &
  daemon=$!
  wait_until 20 daemon_answers || skip "the XScreenSaver daemon does not start here: $(tail -n 3 "$home/xscreensaver.log" 2>/dev/null | tr '\n' ' ')"
  echo "daemon: $(as_user xscreensaver-command -version 2>&1 | head -n1)"

  as_user xscreensaver-command -activate >/dev/null
  if wait_until 30 hack_running; then
    echo "ok: -activate started the display mode: $(pgrep -u "$user" -a -f "^$home/quillora" | head -n1)"
  else
    fail "-activate: no quillora process within 30 s; log: $(tail -n 5 "$home/xscreensaver.log" | tr '\n' ' ')"
  fi
  # Start-up and the first frames full screen may take a minute on a loaded
  # machine; only a failure waits the deadline out.
  if wait_until 120 screen_lit; then
    echo "ok: the screen shows the shells ($(lit_per_mille) per mille lit)"
  else
    fail "-activate: the screen stayed dark ($(lit_per_mille) per mille lit)"
  fi
  wait_until 60 screen_moves && echo "ok: the picture moves" || fail "the picture on the screen does not change"
  hack_running || fail "the hack was not running after the picture appeared"

  as_user xscreensaver-command -deactivate >/dev/null
  if wait_until "$signal_deadline" hack_gone; then
    echo "ok: -deactivate ended the display mode within $signal_deadline s"
  else
    fail "-deactivate: the hack still runs after $signal_deadline s"
  fi
  # The settings window shows the selected mode in its preview pane.
  as_user xscreensaver-settings >"$home/settings.log" 2>&1 &
  settings=$!
  if wait_until 30 preview_running; then
    echo "ok: xscreensaver-settings runs the preview: $(pgrep -u "$user" -a -f "^$home/quillora .*--window-id" | head -n1)"
    wait_until 120 preview_lit && echo "ok: the preview pane shows the shells" || fail "the preview pane stayed dark"
  else
    fail "xscreensaver-settings: no preview within 30 s: $(grep -m3 quillora "$home/settings.log" | tr '\n' ' ')"
  fi
  # Closed as a session ends it (runuser does not pass the signal on).
  for pid in $(pgrep -u "$user" -x xscreensaver-se); do kill -TERM "$pid"; done
  wait_until 5 bash -c "! kill -0 $settings 2>/dev/null"
  # The settings end their preview with a signal, or, gone first, take its
  # window with them.
  wait_until "$window_gone_deadline" preview_gone && echo "ok: closing the settings ended the preview within $window_gone_deadline s" \
    || fail "the preview still runs $window_gone_deadline s after the settings closed"
  grep -q 'quillora-xscreensaver:' "$home/settings.log" \
    && fail "the preview complained: $(grep -m3 'quillora-xscreensaver:' "$home/settings.log" | tr '\n' ' ')"

  if grep -q 'quillora-xscreensaver:' "$home/xscreensaver.log"; then
    fail "the hack complained: $(grep 'quillora-xscreensaver:' "$home/xscreensaver.log" | head -n 3 | tr '\n' ' ')"
  fi
  exit $((failures > 0))
}

command -v xscreensaver >/dev/null && command -v xscreensaver-command >/dev/null \
  || skip "XScreenSaver is not installed (Debian: xscreensaver xscreensaver-gl)"
if [ "$(id -u)" = 0 ]; then
  command -v useradd >/dev/null && command -v runuser >/dev/null || skip "no useradd or runuser for a throwaway user"
fi
if [ "${2:-}" = --inner ]; then inner; fi
"$xvfb" 1280x720 "$0" "$hack" --inner
