#!/usr/bin/env bash
# What scripts/run builds is what the install needs: scripts/run
# --build-only (the same configuration and targets as scripts/run) in a
# fresh build folder, then the README's install command into a scratch
# prefix, which must succeed; then every program installed runs from there:
# quillora (which ignores its command line) lights a screen of its own Xvfb
# and ends on SIGTERM, quillora-wayland finds no compositor, every other
# prints its version.
# usage: run_build.sh SOURCE_DIR VERSION
#        (run_build.sh PROGRAM VERSION --short-start, on an Xvfb: one short start)
set -u
top=$1 version=$2
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ "${3:-}" = --short-start ]; then
  . "$here/../support/x-session.sh"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  program=$1
  "$program" >/dev/null 2>&1 &
  pid=$!
  wait_until "$frame_deadline" screen_lit || { kill -KILL "$pid"; echo "FAIL: $program drew nothing within $frame_deadline s"; exit 1; }
  kill -TERM "$pid"
  wait_until "$signal_deadline" gone "$pid" || { kill -KILL "$pid"; echo "FAIL: $program still runs $signal_deadline s after SIGTERM"; exit 1; }
  echo "ok: $program lit the screen and ended on SIGTERM"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build
prefix=$work/prefix
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} "$top/scripts/run" --build-only "$build" >"$work/build.log" 2>&1 \
  || { echo "FAIL: scripts/run --build-only: $(tail -n 5 "$work/build.log")"; exit 1; }
# The README's command, with the scratch prefix for /usr.
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
  || { echo "FAIL: cmake --install after scripts/run: $(tail -n 3 "$work/install.log")"; exit 1; }

for f in bin/quillora bin/quillora-still libexec/xscreensaver/quillora; do
  [ -x "$prefix/$f" ] || fail "the install has no program $f"
done
programs=$(cd "$prefix" && find . -type f -perm -u+x | sed 's|^\./||' | sort)
for f in $programs; do
  case $f in
    bin/quillora)
      "$here/../support/with-xvfb" 640x480 "$0" "$prefix/$f" "$version" --short-start || fail "$f does not run" ;;
    bin/quillora-wayland)
      # It reads no arguments either; with no compositor it says so in one
      # line and ends with status 1, which shows it starts from where it is.
      out=$(env -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work" "$prefix/$f" 2>&1); status=$?
      case "$status:$out" in
        "1:quillora-wayland: no Wayland display"*) echo "ok: $f starts: $out" ;;
        *) fail "$f ends with $status, saying '$out'" ;;
      esac ;;
    libexec/xscreensaver/quillora)
      out=$("$prefix/$f" --version 2>&1 | head -n1)  # the licence line after it: tests/frontends/program_info_test.cpp
      [ "$out" = "quillora-xscreensaver $version" ] && echo "ok: $f --version: $out" || fail "$f --version says '$out'" ;;
    *)
      out=$("$prefix/$f" --version 2>&1 | head -n1)  # the licence line after it: tests/frontends/program_info_test.cpp
      [ "$out" = "$(basename "$f") $version" ] && echo "ok: $f --version: $out" || fail "$f --version says '$out'" ;;
  esac
done
[ "$failures" = 0 ] && echo "scripts/run built all that the install takes; installed programs: $(tr '\n' ' ' <<<"$programs")"
exit $((failures > 0))
