#!/usr/bin/env bash
# scripts/install-deps release installs what scripts/release runs and none of
# the test suite's hosts: each tool a release runs comes from a package of
# that set or one it depends on (as installed here), or is one of Debian's
# essential packages (gzip, coreutils), and no host the tests
# run (sway, wine, Chromium, the X servers and screensavers) is among them.
# usage: release_packages.sh SOURCE_DIR
set -u
top=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

listed=$("$top/scripts/install-deps" --list release) || { echo "FAIL: scripts/install-deps has no release set"; exit 1; }
# The set and every package it depends on, as installed.
closure=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances $listed 2>/dev/null | grep -v '^ ' | sort -u)
[ -n "$closure" ] || { echo "FAIL: apt-cache gives no dependencies of: $(tr '\n' ' ' <<<"$listed")"; exit 1; }

# owner TOOL: the Debian package that installs the program TOOL.
owner() {
  local path
  for path in "/usr/bin/$1" "/bin/$1"; do
    [ -e "$path" ] || continue
    dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null
  done | head -n 1 | cut -d: -f1
}
# What the release runs: git and gzip (the source tarball); cmake, cpack and
# the compiler (every build and package); dpkg-shlibdeps and file (the
# Debian package's dependencies); rpmbuild; the mingw-w64 compiler and
# windres, ImageMagick's convert and icotool (the icon), makensis (the
# installer); emcmake, emcc and node (the web page); python3 (its zip);
# sha256sum.
tools="git gzip cmake cpack c++ dpkg-shlibdeps file rpmbuild x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres
  convert icotool makensis emcmake emcc node python3 sha256sum"
for tool in $tools; do
  package=$(owner "$tool")
  if [ -z "$package" ]; then
    fail "no Debian package here installs $tool (the release runs it)"
  elif [ "$(dpkg-query -W -f='${Essential}' "$package" 2>/dev/null)" != yes ] && ! grep -qxF "$package" <<<"$closure"; then
    fail "$tool comes from $package, which scripts/install-deps release does not install"
  fi
done
for host in sway wine wine64 chromium xvfb xserver-xephyr xscreensaver mate-screensaver lintian diffoscope; do
  grep -qxF "$host" <<<"$closure" && fail "scripts/install-deps release installs $host, which only the tests need"
done

[ "$failures" = 0 ] && echo "install-deps release: $(wc -l <<<"$listed") packages ($(wc -l <<<"$closure") with what they depend on), every tool a release runs, no test host"
exit $((failures > 0))
