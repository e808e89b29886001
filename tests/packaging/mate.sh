#!/usr/bin/env bash
# The display mode under MATE's real screensaver, as the package installs
# it: mate-screensaver on its own Xvfb and D-Bus session (dbus-run-session)
# with Quillora chosen (mode 'single', themes ['screensavers-quillora']);
# mate-screensaver-command --activate -> the package's display mode runs and
# the screen shows the shells; --deactivate -> it is gone within 3 s.
# mate-screensaver runs only programs in its own and XScreenSaver's folders
# (/usr/libexec/xscreensaver here), so the package's files are unpacked into
# a scratch root, and its /usr/libexec/xscreensaver is mounted over the
# machine's in a mount namespace of the test's own (unshare): the machine's
# files stay as they are. Its desktop entry is found through XDG_DATA_DIRS.
# mate-screensaver refuses to run as root, so the test makes a throwaway
# user for it (and removes it, also when the test is ended by a signal).
# usage: mate.sh DEB
set -u
deb=$1
here=$(cd "$(dirname "$0")" && pwd)
xvfb=$here/../support/with-xvfb
skip() { echo "SKIP: $*"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
. "$here/../support/x-session.sh"  # wait_until

# The share of lit pixels on the whole screen, in per mille.
lit_per_mille() {
  import -window root "$work/shot.png" 2>/dev/null || { echo 0; return; }
  convert "$work/shot.png" -colorspace gray -threshold 18% -format '%[fx:int(mean*1000)]' info: 2>/dev/null || echo 0
}
screen_lit() { [ "$(lit_per_mille)" -ge 5 ]; }
hack_running() { pgrep -u "$user" -f "^$hack( |\$)" >/dev/null; }
hack_gone() { ! hack_running; }
bus_ready() { [ -s "$home/bus" ]; }
# The screensaver answers on the session bus.
saver_answers() { as_user mate-screensaver-command --query >/dev/null 2>&1; }

as_user() {
  local bus=
  [ -s "$home/bus" ] && bus=$(cat "$home/bus")
  local vars=(QUILLORA_MATE_DEBUG="${QUILLORA_MATE_DEBUG:-}" HOME="$home" DISPLAY="$DISPLAY" PATH="$PATH" XDG_RUNTIME_DIR="$home/runtime"
              XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_CONFIG_HOME="$home/.config" DBUS_SESSION_BUS_ADDRESS="$bus")
  runuser -u "$user" -- env "${vars[@]}" "$@"
}

# Ends what the test started, by process id, and removes the user; a
# second signal while it runs would leave the user behind, so it ignores them.
cleanup() {
  trap '' TERM INT HUP
  if [ -n "${session:-}" ]; then
    kill -TERM "$session" 2>/dev/null
    for pid in $(pgrep -u "$user" -x mate-screensave); do kill -TERM "$pid" 2>/dev/null; done
    wait_until 5 gone "$session" || kill -KILL "$session" 2>/dev/null
    wait "$session" 2>/dev/null
  fi
  if [ "${made_user:-no}" = yes ]; then
    for pid in $(pgrep -u "$user"); do kill -KILL "$pid" 2>/dev/null; done
    wait_until 5 bash -c "! pgrep -u $user >/dev/null"
    # userdel refuses while the user still owns a process, or while another
    # program holds the password files' lock: try again for a while.
    wait_until 10 userdel "$user" 2>/dev/null || { userdel -f "$user" 2>/dev/null || echo "could not remove the user $user"; }
  fi
  # QUILLORA_MATE_DEBUG=1 runs the screensaver with --debug, for this log.
  [ "$failures" -gt 0 ] && [ -f "$work/session.log" ] && { echo "--- the session's log, last lines:"; tail -n 20 "$work/session.log"; }
  rm -rf "$work"
}

inner() {
  work=$(mktemp -d /tmp/quillora-mate.XXXXXX)
  trap cleanup EXIT
  trap 'exit 1' TERM INT HUP
  chmod 755 "$work"
  root=$work/root
  home=$work/home
  mkdir -p "$home/runtime"
  dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x $deb"; exit 1; }
  chmod 755 "$root"
  mount --bind "$root/usr/libexec/xscreensaver" /usr/libexec/xscreensaver || skip "cannot bind-mount over /usr/libexec/xscreensaver here"
  hack=/usr/libexec/xscreensaver/quillora
  prefix=$root/usr
  user=quillora-mate$$
  useradd -M -d "$home" -s /bin/sh "$user" || skip "cannot make a throwaway user with useradd"
  made_user=yes
  chown -R "$user:" "$home"
  chmod 700 "$home/runtime"

  # The user's session: its own bus, the settings, then the screensaver.
  cat >"$home/session.sh" <<'INNER'
echo "$DBUS_SESSION_BUS_ADDRESS" >"$HOME/bus.tmp" && mv "$HOME/bus.tmp" "$HOME/bus"
gsettings set org.mate.screensaver mode single
gsettings set org.mate.screensaver themes "['screensavers-quillora']"
gsettings set org.mate.screensaver lock-enabled false
gsettings set org.mate.screensaver idle-activation-enabled false
echo "settings: mode $(gsettings get org.mate.screensaver mode), themes $(gsettings get org.mate.screensaver themes)"
exec mate-screensaver --no-daemon ${QUILLORA_MATE_DEBUG:+--debug}
INNER
  as_user dbus-run-session -- bash "$home/session.sh" >"$work/session.log" 2>&1 &
  session=$!
  wait_until 20 bus_ready || skip "no D-Bus session here: $(tail -n 3 "$work/session.log" | tr '\n' ' ')"
  wait_until 30 saver_answers || skip "mate-screensaver does not start here: $(tail -n 3 "$work/session.log" | tr '\n' ' ')"
  echo "$(grep -m1 '^settings:' "$work/session.log")"

  as_user mate-screensaver-command --activate >/dev/null 2>&1
  if wait_until 30 hack_running; then
    echo "ok: --activate started the installed display mode: $(pgrep -u "$user" -a -f "^$hack" | head -n1)"
  else
    fail "--activate: no $hack process within 30 s ($(as_user mate-screensaver-command --query 2>&1 | tr '\n' ' '); log: $(tail -n 5 "$work/session.log" | tr '\n' ' '))"
  fi
  if wait_until 30 screen_lit; then
    echo "ok: the screen shows the shells ($(lit_per_mille) per mille lit)"
  else
    fail "--activate: the screen stayed dark ($(lit_per_mille) per mille lit)"
  fi
  hack_running || fail "the display mode was not running after the picture appeared"

  as_user mate-screensaver-command --deactivate >/dev/null 2>&1
  if wait_until "$signal_deadline" hack_gone; then
    echo "ok: --deactivate ended the display mode within $signal_deadline s"
  else
    fail "--deactivate: the display mode still runs after $signal_deadline s"
  fi
  # The preferences list the mode and preview it: the chosen theme runs in
  # their preview pane, and closing them ends it.
  as_user mate-screensaver-preferences >"$work/prefs.log" 2>&1 &
  prefs=$!
  if wait_until 30 hack_running; then
    echo "ok: mate-screensaver-preferences previews it: $(pgrep -u "$user" -a -f "^$hack" | head -n1)"
    wait_until 30 screen_lit && echo "ok: the preview shows the shells ($(lit_per_mille) per mille of the screen lit)" \
      || fail "the preview stayed dark"
  else
    fail "mate-screensaver-preferences: no preview of the display mode within 30 s: $(tail -n 3 "$work/prefs.log" | tr '\n' ' ')"
  fi
  # Closed as a session ends it (runuser does not pass the signal on).
  for pid in $(pgrep -u "$user" -f '^mate-screensaver-preferences'); do kill -TERM "$pid"; done
  wait_until 5 gone "$prefs"
  # The preferences end their preview with a signal, or, gone first, take
  # its window with them.
  wait_until "$window_gone_deadline" hack_gone && echo "ok: closing the preferences ended the preview within $window_gone_deadline s" \
    || fail "the preview still runs $window_gone_deadline s after the preferences closed"

  if grep -q 'quillora-xscreensaver:' "$work/session.log" "$work/prefs.log"; then
    fail "the display mode complained: $(grep -h -m3 'quillora-xscreensaver:' "$work/session.log" "$work/prefs.log" | tr '\n' ' ')"
  fi
  exit $((failures > 0))
}

command -v mate-screensaver >/dev/null && command -v mate-screensaver-command >/dev/null \
  || skip "MATE's screensaver is not installed (Debian: mate-screensaver)"
command -v dbus-run-session >/dev/null || skip "no dbus-run-session (Debian: dbus-daemon)"
[ "$(id -u)" = 0 ] || skip "needs root, for a mount namespace and a throwaway user"
command -v useradd >/dev/null && command -v runuser >/dev/null && command -v unshare >/dev/null \
  || skip "no useradd, runuser or unshare"
if [ "${2:-}" = --inner ]; then inner; fi
unshare --mount --propagation private true 2>/dev/null || skip "cannot make a mount namespace here (unshare --mount)"
exec unshare --mount --propagation private -- "$xvfb" 1280x720 "$0" "$deb" --inner
