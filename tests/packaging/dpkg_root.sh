#!/usr/bin/env bash
# The package installed by dpkg into a scratch root (dpkg --root, with a
# dpkg database of its own, so the machine is untouched): its files in
# place, the installed programs run from their installed paths (the display
# mode lights a screen and ends at once on SIGTERM), and dpkg --remove then
# --purge leave nothing of it. A package for another CPU than this machine's
# goes into a root of that architecture, and its programs are run by
# QUILLORA_EMULATOR (e.g. "qemu-aarch64-static -cpu cortex-a72"), with the
# machine's libraries of that architecture (Debian's multiarch).
# usage: dpkg_root.sh DEB VERSION
set -u
deb=$1 version=$2
read -r -a run <<<"${QUILLORA_EMULATOR:-}"
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ "${3:-}" = --display-mode ]; then
  # On its own Xvfb: the installed display mode draws on the root window
  # and ends at once on SIGTERM, by that signal, as its host expects.
  . "$here/../support/x-session.sh"
  hack=$1
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  "${run[@]}" "$hack" --root 2>"$tmp/stderr" &
  pid=$!
  # A display mode that cannot start ends at once: no need to wait for its frame.
  lit_or_ended() { screen_lit || gone "$pid"; }
  wait_until "$frame_deadline" lit_or_ended && screen_lit \
    || { kill "$pid" 2>/dev/null; echo "FAIL: $hack --root drew nothing: $(head -n3 "$tmp/stderr")"; exit 1; }
  kill -TERM "$pid"
  wait_until "$signal_deadline" gone "$pid" || { kill -KILL "$pid"; echo "FAIL: $hack still runs $signal_deadline s after SIGTERM"; exit 1; }
  wait "$pid"; status=$?
  [ "$status" = $((128 + 15)) ] || { echo "FAIL: $hack ended with status $status on SIGTERM, not by the signal"; exit 1; }
  echo "ok: $hack --root lit the screen and ended on SIGTERM"
  exit 0
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
arch=$(dpkg-deb --field "$deb" Architecture)
# Its dependencies are the machine's, not the scratch root's.
dpkg_root() { dpkg --root="$root" --force-depends --force-not-root --log=/dev/null "$@"; }
# The root's own architecture is this machine's; the package's is added, as on
# a machine that runs it (dpkg --add-architecture).
[ "$arch" = "$(dpkg --print-architecture)" ] || dpkg_root --add-architecture "$arch"
dpkg_root -i "$deb" >"$root/install.log" 2>&1 || { echo "FAIL: dpkg --root -i: $(tail -n 5 "$root/install.log")"; exit 1; }
[ "$(dpkg-query --root="$root" -W -f='${Status} ${Version} ${Architecture}' quillora)" = "install ok installed $version $arch" ] \
  || fail "dpkg does not list quillora $version ($arch) as installed: $(dpkg-query --root="$root" -W -f='${Status} ${Version} ${Architecture}' quillora 2>&1)"

for f in usr/bin/quillora usr/bin/quillora-still usr/libexec/xscreensaver/quillora; do
  [ "$(stat -c %a "$root/$f" 2>/dev/null)" = 755 ] || fail "$f is not installed with mode 755"
done
for f in usr/share/xscreensaver/config/quillora.xml usr/share/applications/screensavers/quillora.desktop \
         usr/share/man/man1/quillora.1.gz usr/share/man/man1/quillora-still.1.gz usr/share/man/man6/quillora.6.gz \
         usr/share/doc/quillora/copyright usr/share/doc/quillora/changelog.gz; do
  [ "$(stat -c %a "$root/$f" 2>/dev/null)" = 644 ] || fail "$f is not installed with mode 644"
done
# The man pages are the ones man reads.
for page in "$root"/usr/share/man/man*/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about ${page#$root/}: $warnings"
done

# The installed programs, from their installed paths.
out=$("${run[@]}" "$root/usr/libexec/xscreensaver/quillora" --version 2>&1 | head -n1)  # then the licence line
[ "$out" = "quillora-xscreensaver $version" ] || fail "the display mode's --version says '$out'"
out=$("${run[@]}" "$root/usr/bin/quillora-still" --version 2>&1 | head -n1)
[ "$out" = "quillora-still $version" ] || fail "quillora-still --version says '$out'"
# (Under the emulator, where Mesa's every frame takes seconds, the first frame only.)
seconds=0.2
[ ${#run[@]} = 0 ] || seconds=0
"${run[@]}" "$root/usr/bin/quillora-still" --seed 1 --seconds $seconds --size 64x64 --output "$root/still.png" >/dev/null 2>&1 \
  && [ -s "$root/still.png" ] || fail "the installed quillora-still wrote no picture"
"$here/../support/with-xvfb" 640x480 "$0" "$root/usr/libexec/xscreensaver/quillora" "$version" --display-mode || fail "the installed display mode"

dpkg_root --remove quillora >"$root/remove.log" 2>&1 || fail "dpkg --remove: $(tail -n 3 "$root/remove.log")"
left=$(cd "$root" && find usr -mindepth 0 2>/dev/null)
[ -z "$left" ] || fail "dpkg --remove left: $(tr '\n' ' ' <<<"$left")"
dpkg_root --purge quillora >"$root/purge.log" 2>&1 || fail "dpkg --purge: $(tail -n 3 "$root/purge.log")"
state=$(dpkg-query --root="$root" -W -f='${Status}' quillora 2>/dev/null)
[ -z "$state" ] || [ "$state" = "unknown ok not-installed" ] || fail "after --purge dpkg still knows quillora: $state"
ls "$root/var/lib/dpkg/info" | grep -q '^quillora\.' && fail "after --purge dpkg keeps $(ls "$root/var/lib/dpkg/info" | grep '^quillora\.' | tr '\n' ' ')"
[ "$failures" = 0 ] && echo "dpkg --root: installed, ran, removed and purged; nothing left"
exit $((failures > 0))
