#!/usr/bin/env bash
# What the package holds: every file at its path with its mode, owned by
# root, nothing else; its programs built for its architecture; its control
# fields; its man pages and changelog carrying the version.
# usage: contents.sh DEB VERSION [ARCHITECTURE]   (amd64 unless given: arm64)
set -u
deb=$1 version=$2 arch=${3:-amd64}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# mode path, for every file a user gets (the table both packages are held to).
expected=$(grep -v '^#' "$(dirname "$0")/files.txt" | sed 's| /| ./|')
dpkg-deb --contents "$deb" >"$work/listing" || { echo "FAIL: dpkg-deb --contents"; exit 1; }
while read -r mode path; do
  line=$(awk -v p="$path" '$6 == p' "$work/listing")
  [ -n "$line" ] || { fail "no $path"; continue; }
  set -- $line
  [ "$1" = "$mode" ] || fail "$path has mode $1, not $mode"
  [ "$2" = root/root ] || fail "$path is owned by $2, not root/root"
done <<<"$expected"
# Nothing beyond those.
awk '$1 !~ /^d/ {print $6}' "$work/listing" | while read -r path; do
  awk -v p="$path" '$2 == p {found = 1} END {exit !found}' <<<"$expected" || echo "FAIL: unexpected file $path"
done | tee "$work/extra"
grep -q '^FAIL' "$work/extra" && failures=$((failures + 1))
# Directories: 0755, root's.
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print "FAIL: directory " $6 " has mode " $1}' "$work/listing" | tee "$work/dirs"
[ -s "$work/dirs" ] && failures=$((failures + 1))

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quillora ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
# The libraries the programs are linked with (GLUT, libpng, EGL, GLX, Xlib,
# the C and C++ runtimes): dpkg-shlibdeps names the packages holding them.
# names FIELD: the package names in a relation field, one a line.
names() { field "$1" | tr ',|' '\n\n' | awk 'NF {print $1}'; }
depends=$(field Depends)
for lib in libc6 libstdc++6 libglut3.12 libpng16-16 libegl1 libglx0 libx11-6; do
  names Depends | grep -qxF "$lib" || fail "Depends has no $lib: $depends"
done
names Depends | grep -q xscreensaver && fail "Depends names XScreenSaver, which is only recommended: $depends"
names Recommends | grep -qxF xscreensaver || fail "Recommends has no xscreensaver: '$(field Recommends)'"
# The idle watchers that start the programs, and MATE's screensaver.
for suggested in mate-screensaver xautolock xss-lock swayidle; do
  names Suggests | grep -qxF "$suggested" || fail "Suggests has no $suggested: '$(field Suggests)'"
done
# A neutral maintainer: no machine's or organisation's name; no homepage yet.
[ "$(field Maintainer)" = "Quillora developers <developers@quillora.invalid>" ] || fail "Maintainer is '$(field Maintainer)'"
[ -z "$(field Homepage)" ] || fail "a Homepage: '$(field Homepage)'"

dpkg-deb -x "$deb" "$work/root"
# Every program is machine code for the package's CPU (file(1)'s name for it).
case $arch in
  amd64) machine="x86-64" ;;
  arm64) machine="ARM aarch64" ;;
  *) machine="?" ;;
esac
for program in usr/bin/quillora usr/bin/quillora-still usr/bin/quillora-wayland usr/libexec/xscreensaver/quillora; do
  kind=$(file -b "$work/root/$program")
  grep -qF "ELF 64-bit LSB pie executable, $machine," <<<"$kind" || fail "$program is not built for $arch: $kind"
done

# The version in what the user reads.
for page in man1/quillora.1 man1/quillora-still.1 man1/quillora-wayland.1 man6/quillora.6; do
  th=$(zcat "$work/root/usr/share/man/$page.gz" | grep -m1 '^\.TH')
  grep -qF "\"Quillora $version\"" <<<"$th" || fail "$page does not carry version $version: $th"
done
# And the build's date: SOURCE_DATE_EPOCH, else the last commit's, as month
# and year.
built=${SOURCE_DATE_EPOCH:-$(git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null)}
if [ -n "$built" ]; then
  month=$(LC_ALL=C date -u -d "@$built" '+%B %Y')
  for page in man1/quillora.1 man1/quillora-still.1 man1/quillora-wayland.1 man6/quillora.6; do
    th=$(zcat "$work/root/usr/share/man/$page.gz" | grep -m1 '^\.TH')
    grep -qF "\"$month\"" <<<"$th" || fail "$page is not dated $month: $th"
  done
fi
head=$(zcat "$work/root/usr/share/doc/quillora/changelog.gz" | head -n1)
[ "$head" = "quillora ($version) unstable; urgency=medium" ] || fail "changelog starts '$head'"
grep -qx "Exec=/usr/libexec/xscreensaver/quillora --root" "$work/root/usr/share/applications/screensavers/quillora.desktop" \
  || fail "the desktop entry's Exec is not the installed display mode: $(grep ^Exec "$work/root/usr/share/applications/screensavers/quillora.desktop")"
[ "$failures" = 0 ] && echo "contents: $(awk '$1 !~ /^d/' "$work/listing" | wc -l) files, all in place; Depends: $depends"
exit $((failures > 0))
