# Sourced by the Wayland tests: a headless sway 1.7 of their own, as sway
# needs it (never as root: run as root, the session belongs to a throwaway
# user made here), with two outputs of 1280x720 (HEADLESS-1 from the config,
# HEADLESS-2 made with `swaymsg create_output`) on a solid background of a
# colour the show never draws, and a virtual pointer so that the seat has
# one. Everything it starts is ended and the user removed when the script
# exits, however it is ended (bar SIGKILL).
# Needs: here (this folder), build (the build's bin folder with
# quillora_virtual_pointer). A benchmark may set session_outputs=1 and
# session_mode=WxH for one output of that size instead.
# Every wait polls a condition until a deadline; none is a fixed sleep.

. "$here/../../support/x-session.sh"  # now_ms, wait_until, gone, the deadlines

skip() { echo "SKIP: $*"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
background='#17d34a'  # the solid colour behind the show: any pixel of it is an uncovered one

# as_user COMMAND...: runs it in the session, as its user, with nothing of
# the test's environment but PATH and, where the test sets it, the drawer
# asked for (QUILLORA_RENDERER, which a command's own env may override).
as_user() {
  local session=(PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$runtime")
  [ -n "${QUILLORA_RENDERER+set}" ] && session+=(QUILLORA_RENDERER="$QUILLORA_RENDERER")
  [ -n "${wayland:-}" ] && session+=(WAYLAND_DISPLAY="$wayland" SWAYSOCK="$swaysock")
  if [ "$user" = "$(id -un)" ]; then
    env -i "${session[@]}" "$@"
  else
    runuser -u "$user" -- env -i "${session[@]}" "$@"
  fi
}
sway_says() { as_user swaymsg "$@" >/dev/null 2>&1; }

end_session() {
  [ -n "${pointer_pid:-}" ] && kill "$pointer_pid" 2>/dev/null
  [ -n "${keyboard_pid:-}" ] && kill "$keyboard_pid" 2>/dev/null
  if [ -n "${sway_pid:-}" ]; then
    sway_says exit
    wait_until 5 gone "$sway_pid" || kill -KILL "$sway_pid" 2>/dev/null
    wait "$sway_pid" 2>/dev/null
  fi
  if [ "${made_user:-no}" = yes ]; then
    for pid in $(pgrep -u "$user"); do kill -KILL "$pid" 2>/dev/null; done
    wait_until 5 bash -c "! pgrep -u $user >/dev/null"
    # userdel refuses while another program holds the password files' lock.
    wait_until 10 userdel "$user" 2>/dev/null || userdel -f "$user" 2>/dev/null || echo "could not remove the user $user"
  fi
  [ -n "${home:-}" ] && rm -rf "$home"
}

# output_is NAME [WIDTH HEIGHT]: sway has the output (at that mode).
output_is() {
  local mode
  mode=$(as_user swaymsg -t get_outputs -r | jq -r ".[] | select(.name == \"$1\") | \"\(.current_mode.width)x\(.current_mode.height)\"")
  [ -n "$mode" ] && { [ $# = 1 ] || [ "$mode" = "$2x$3" ]; }
}

# start_nested_session: a second sway, on sway's Wayland backend inside the
# first, whose outputs are windows of the first (WL-1, and WL-2 made with
# create_output): sway 1.7's headless outputs can be neither disabled nor
# removed, but closing a window removes the nested output. From then on
# as_user talks to the nested sway; outer_says to the first.
start_nested_session() {
  outer=(XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$wayland" SWAYSOCK="$swaysock")
  local outer_socket=$runtime/$wayland
  runtime=$home/nested-runtime
  mkdir -m 700 "$runtime"
  printf 'output * bg %s solid_color\n' "$background" >"$home/nested-config"
  [ "${made_user:-no}" = yes ] && chown -R "$user:" "$runtime" "$home/nested-config"
  wayland= swaysock=
  as_user env WAYLAND_DISPLAY="$outer_socket" WLR_BACKENDS=wayland WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$home/nested-config" >"$home/nested-sway.log" 2>&1 &
  wait_until 30 bash -c "ls '$runtime'/sway-ipc.*.sock >/dev/null 2>&1 && ls '$runtime'/wayland-* >/dev/null 2>&1" \
    || skip "sway does not start inside sway: $(tail -n 3 "$home/nested-sway.log" | tr '\n' ' ')"
  swaysock=$(ls "$runtime"/sway-ipc.*.sock | head -n1)
  wayland=$(basename "$(ls "$runtime"/wayland-* | grep -v lock | head -n1)")
  wait_until 30 sway_says -t get_version || skip "the nested sway does not answer"
  sway_says create_output
  wait_until 30 output_is WL-2 || fail "no WL-2 in the nested sway"
}
outer_says() {
  if [ "$user" = "$(id -un)" ]; then env -i PATH="$PATH" "${outer[@]}" swaymsg "$@" >/dev/null 2>&1
  else runuser -u "$user" -- env -i PATH="$PATH" "${outer[@]}" swaymsg "$@" >/dev/null 2>&1; fi
}

# start_session: the compositor, its outputs and the pointer.
start_session() {
  command -v sway >/dev/null && command -v swaymsg >/dev/null && command -v grim >/dev/null && command -v wtype >/dev/null \
    || skip "sway, grim or wtype is not installed (Debian: sway grim wtype)"
  home=$(mktemp -d /tmp/quillora-wayland-home.XXXXXX)
  if [ "$(id -u)" = 0 ]; then
    command -v useradd >/dev/null && command -v runuser >/dev/null || skip "no useradd or runuser for a throwaway user"
    user=quillora-wl$$
    useradd -M -d "$home" -s /bin/sh "$user" || skip "cannot make a throwaway user with useradd"
    made_user=yes
  else
    user=$(id -un)
  fi
  trap end_session EXIT
  trap 'exit 1' TERM INT HUP
  chmod 755 "$home"
  runtime=$home/runtime
  mkdir -m 700 "$runtime"
  printf 'output HEADLESS-1 resolution %s position 0 0\noutput * bg %s solid_color\n' "${session_mode:-1280x720}" "$background" \
    >"$home/config"
  # The programs are the user's to run whatever the build folder's permissions.
  for program in "$@"; do cp "$program" "$home/"; done
  cp "$build/quillora_virtual_pointer" "$home/"
  chmod 755 "$home"/quillora* 2>/dev/null
  [ "${made_user:-no}" = yes ] && chown -R "$user:" "$home"
  wayland= swaysock=
  as_user env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$home/config" \
    >"$home/sway.log" 2>&1 &
  sway_pid=$!
  wait_until 30 bash -c "ls '$runtime'/sway-ipc.*.sock >/dev/null 2>&1 && ls '$runtime'/wayland-* >/dev/null 2>&1" \
    || skip "sway does not start here: $(tail -n 3 "$home/sway.log" | tr '\n' ' ')"
  swaysock=$(ls "$runtime"/sway-ipc.*.sock | head -n1)
  wayland=$(basename "$(ls "$runtime"/wayland-* | grep -v lock | head -n1)")
  wait_until 30 sway_says -t get_version || skip "sway does not answer on $swaysock"
  if [ "${session_outputs:-2}" = 2 ]; then
    sway_says create_output
    sway_says output HEADLESS-2 resolution 1280x720 position 1280 0
    wait_until 30 output_is HEADLESS-2 1280 720 || fail "HEADLESS-2 is not 1280x720: $(as_user swaymsg -t get_outputs -r | tr -d ' \n' | head -c 300)"
  fi
  as_user "$home/quillora_virtual_pointer" </dev/null >"$home/pointer.out" 2>&1 &
  wait_until 30 grep -q ready "$home/pointer.out" || skip "no virtual pointer: $(cat "$home/pointer.out")"
  pointer_pid=$(pgrep -u "$user" -f quillora_virtual_pointer | head -n1)
  # And a keyboard for the whole session, as a desk has: wtype's virtual
  # keyboard lives only while wtype runs, and one made for a single key
  # comes and goes before a busy client has bound it. This one waits an
  # hour before its only action; the test ends it long before.
  as_user wtype -s 3600000 >/dev/null 2>&1 &
  wait_until 30 seat_has_keyboard || skip "no virtual keyboard from wtype"
  keyboard_pid=$(pgrep -u "$user" -x wtype | head -n1)
}
seat_has_keyboard() { [ "$(as_user swaymsg -t get_seats -r | jq '[.[0].devices[] | select(.type == "keyboard")] | length')" -ge 1 ]; }
