#!/usr/bin/env bash
# What scripts/run builds is what the install needs: scripts/run
# --build-only (the same configuration and targets as scripts/run) in a
# fresh build folder, then docs/install.md's install command into a scratch
# prefix, which must succeed; then every program installed runs from there:
# quillora, started as its hosts start it (no arguments), lights a screen of
# its own Xvfb and ends on SIGTERM, quillora-wayland finds no compositor,
# every other prints its version. scripts/run itself, started on an Xvfb
# with that build, says in one line that the show runs and how it ends, once
# its window is there, and prints little else; without a display it says so
# before building; on a display that is not there, or with only a Wayland
# display, it claims no show; a build that fails (a copy of the sources with
# one file broken on purpose) ends it with the compiler's error shown and a
# non-zero status.
# usage: run_build.sh SOURCE_DIR VERSION
#        (run_build.sh PROGRAM VERSION --short-start, on an Xvfb: one short start)
#        (run_build.sh SOURCE_DIR VERSION --run BUILD_DIR, on an Xvfb: scripts/run)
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

# What scripts/run prints around the show: its steps in a line each (an
# install of missing packages adds one), then the line saying how to end it.
# More than this means some tool's output got through.
most_lines=6
running_line='Quillora is running: any key, click or pointer movement ends it.'
if [ "${3:-}" = --run ]; then
  . "$here/../support/x-session.sh"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  # scripts/run ends by becoming quillora: its process is the show's.
  "$top/scripts/run" "$4" >"$tmp/out" 2>&1 &
  pid=$!
  # The line saying that the show runs comes once its window is on the
  # screen: looked for every 10 ms (the window takes some 50 ms to appear
  # once quillora starts), and the window must be there when it is seen.
  status=0
  said_running() { grep -qxF "$running_line" "$tmp/out"; }
  deadline=$(( $(now_ms) + frame_deadline * 1000 ))
  until said_running; do
    kill -0 "$pid" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ] || break
    sleep 0.01
  done
  if said_running; then
    wid=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n1)
    if [ -z "$wid" ]; then
      echo "FAIL: scripts/run said '$running_line' before the show's window was there"; status=1
    elif ! xwininfo -id "$wid" | grep -q 'Map State: IsViewable'; then
      echo "FAIL: scripts/run said '$running_line' before the show's window was mapped"; status=1
    fi
  else
    echo "FAIL: scripts/run did not say '$running_line': $(cat "$tmp/out")"; status=1
  fi
  wait_until "$frame_deadline" screen_lit || { kill -KILL "$pid"; echo "FAIL: scripts/run: nothing on the screen within $frame_deadline s; it said: $(cat "$tmp/out")"; exit 1; }
  kill -TERM "$pid"
  wait_until "$signal_deadline" gone "$pid" || { kill -KILL "$pid"; echo "FAIL: scripts/run's show still runs $signal_deadline s after SIGTERM"; exit 1; }
  lines=$(wc -l <"$tmp/out")
  [ "$lines" -le "$most_lines" ] || { echo "FAIL: scripts/run printed $lines lines before and during the show (at most $most_lines)"; status=1; }
  echo "scripts/run printed $lines lines:"; sed 's/^/  | /' "$tmp/out"
  exit $status
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build
prefix=$work/prefix
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

# No display at all: said at once, before anything is built, with the ways
# to see the show without one, and status 1.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$top/scripts/run" "$build" 2>&1); status=$?
[ "$status" = 1 ] || fail "scripts/run without a display ended with status $status, not 1"
[ -e "$build" ] && fail "scripts/run without a display built in $build before saying it has no display"
for said in 'no display' 'graphical session' 'xvfb-run' 'quillora-still' "$build/bin/quillora-still"; do
  grep -qF -- "$said" <<<"$out" || fail "scripts/run without a display does not say '$said': $out"
done
grep -q 'running' <<<"$out" && fail "scripts/run without a display says the show runs: $out"
[ "$failures" = 0 ] && echo "ok: scripts/run without a display says so before building: $(head -n 1 <<<"$out")"

"$top/scripts/run" --build-only "$build" >"$work/build.log" 2>&1 \
  || { echo "FAIL: scripts/run --build-only: $(tail -n 5 "$work/build.log")"; exit 1; }
lines=$(wc -l <"$work/build.log")
[ "$lines" -le "$most_lines" ] || fail "scripts/run --build-only printed $lines lines (at most $most_lines): $(head -n 10 "$work/build.log")"
# docs/install.md's command, with the scratch prefix for /usr.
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
"$here/../support/with-xvfb" 640x480 "$0" "$top" "$version" --run "$build" || fail "scripts/run, with the show"
# A display that is not there: the program's message and its status, and
# no claim that the show runs.
out=$(DISPLAY=:65535 "$top/scripts/run" "$build" 2>&1); status=$?
{ [ "$status" = 1 ] && grep -qF "quillora: cannot open the X display" <<<"$out" && ! grep -q 'running' <<<"$out"; } \
  && echo "ok: scripts/run on a display that is not there: $(tail -n 1 <<<"$out")" \
  || fail "scripts/run on a display that is not there ended with $status, saying: $out"
# Only a Wayland display (none is there): quillora-wayland is started, and
# says what is missing.
out=$(env -u DISPLAY WAYLAND_DISPLAY=quillora-test-none XDG_RUNTIME_DIR="$work" "$top/scripts/run" "$build" 2>&1); status=$?
{ [ "$status" = 1 ] && grep -q '^scripts/run: starting quillora-wayland on the Wayland display quillora-test-none' <<<"$out" \
    && grep -q '^quillora-wayland: cannot connect to the Wayland display quillora-test-none' <<<"$out" && ! grep -q 'running' <<<"$out"; } \
  && echo "ok: scripts/run with only a Wayland display starts quillora-wayland: $(tail -n 1 <<<"$out")" \
  || fail "scripts/run with only a Wayland display ended with $status, saying: $out"

# A build that fails shows why: a copy of the sources whose first file to
# compile has an error in it.
mkdir "$work/broken"
tar -C "$top" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/broken" -xf -
echo '#error broken on purpose, for the test' >>"$work/broken/stores/stores.cpp"
"$work/broken/scripts/run" --build-only "$work/broken/build" >"$work/broken.log" 2>&1; status=$?
if [ "$status" = 0 ]; then
  fail "scripts/run --build-only of the broken sources ended with status 0"
elif grep -q 'error: #error broken on purpose, for the test' "$work/broken.log"; then
  echo "ok: a failing build ends scripts/run with status $status and the compiler's error: $(grep -m1 'error: #error' "$work/broken.log")"
else
  fail "scripts/run --build-only of the broken sources ended with $status without the compiler's error: $(tail -n 5 "$work/broken.log")"
fi

[ "$failures" = 0 ] && echo "scripts/run built all that the install takes; installed programs: $(tr '\n' ' ' <<<"$programs")"
exit $((failures > 0))
