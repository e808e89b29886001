#!/usr/bin/env bash
# The RPM: the same files at the same places and modes as the .deb (the
# table in files.txt), root's; the folders it owns, and none of the system's;
# its header (License MIT, requirements from the linked libraries,
# XScreenSaver only recommended); rpmlint with no errors; then installed by
# rpm into a scratch root with a database of its own (the machine's rpm
# database, if any, is untouched): the programs run from their installed
# places (--version; the display mode lights a screen of its own Xvfb and
# ends on SIGTERM), and rpm -e leaves nothing of it. A package for another
# CPU than this machine's is installed all the same (--ignorearch: the
# scratch root stands for such a machine), and its programs are run by
# QUILLORA_EMULATOR (e.g. "qemu-aarch64-static -cpu cortex-a72").
# usage: rpm.sh RPM VERSION [ARCHITECTURE]   (x86_64 unless given: aarch64)
set -u
rpmfile=$1 version=$2 arch=${3:-x86_64}
read -r -a run <<<"${QUILLORA_EMULATOR:-}"
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
command -v rpm >/dev/null || { echo "SKIP: rpm is not installed (Debian: rpm)"; exit 77; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

q() { rpm -qp "$@" "$rpmfile" 2>/dev/null; }
listing=$(q --qf '[%{FILEMODES:perms} %{FILEUSERNAME}:%{FILEGROUPNAME} %{FILENAMES}\n]')
expected=$(grep -v '^#' "$here/files.txt")
files=$(awk '$1 !~ /^d/ {print $1, $3}' <<<"$listing" | sort)
[ "$files" = "$(sort <<<"$expected")" ] || fail "the RPM's files differ from the table (< RPM, > table): $(diff <(echo "$files") <(sort <<<"$expected") | grep '^[<>]' | tr '\n' ' ')"
# Its own folders, and those of the hosts it only recommends; the system's
# (/usr/bin, /usr/libexec, /usr/share/man/man1, ...) stay the system's.
owned="/usr/libexec/xscreensaver
/usr/share/applications/screensavers
/usr/share/doc/quillora
/usr/share/xscreensaver
/usr/share/xscreensaver/config"
dirs=$(awk '$1 ~ /^d/ {print $3}' <<<"$listing" | sort)
[ "$dirs" = "$owned" ] || fail "the RPM owns the folders $(tr '\n' ' ' <<<"$dirs"), not $(tr '\n' ' ' <<<"$owned")"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print "FAIL: folder " $3 " has mode " $1}' <<<"$listing" | grep . && failures=$((failures + 1))
awk '$2 != "root:root" {print "FAIL: " $3 " is owned by " $2}' <<<"$listing" | grep . && failures=$((failures + 1))

[ "$(q --qf '%{NAME} %{VERSION} %{ARCH}')" = "quillora $version $arch" ] || fail "name, version, arch: $(q --qf '%{NAME} %{VERSION} %{ARCH}')"
[ "$(q --qf '%{LICENSE}')" = MIT ] || fail "License is '$(q --qf '%{LICENSE}')'"
# The libraries the programs are linked with, by soname, as rpmbuild finds them.
requires=$(q -R)
for lib in 'libc.so.6()(64bit)' 'libstdc++.so.6()(64bit)' 'libglut.so.3.12()(64bit)' 'libpng16.so.16()(64bit)' \
           'libEGL.so.1()(64bit)' 'libGLX.so.0()(64bit)' 'libX11.so.6()(64bit)' 'libwayland-client.so.0()(64bit)'; do
  grep -qxF "$lib" <<<"$requires" || fail "Requires has no $lib: $(tr '\n' ' ' <<<"$requires")"
done
grep -q xscreensaver <<<"$requires" && fail "Requires names XScreenSaver, which is only recommended"
[ "$(q --recommends)" = xscreensaver ] || fail "Recommends is '$(q --recommends | tr '\n' ' ')', not xscreensaver"
for suggested in mate-screensaver xautolock xss-lock swayidle; do
  q --suggests | grep -qxF "$suggested" || fail "Suggests has no $suggested"
done

# rpmlint, with Fedora's settings where Debian's rpmlint has none
# (rpmlint.toml): no errors. Its warnings are printed: no-url-tag (there is
# no homepage yet) and, from rpmlint 2.4's man page check, which compares
# programs with the man pages' section numbers, not their names,
# no-manual-page-for-binary for each program in /usr/bin.
if command -v rpmlint >/dev/null; then
  lint=$(rpmlint -c "$here/rpmlint.toml" "$rpmfile" 2>&1); status=$?
  grep -E '^quillora[^ ]*: [EW]: ' <<<"$lint"
  grep -Eq '^quillora[^ ]*: E: ' <<<"$lint" && fail "rpmlint reports errors"
  grep -q '0 errors' <<<"$lint" || fail "rpmlint: $(tail -n 1 <<<"$lint") (status $status)"
else
  fail "rpmlint is not installed (Debian: rpmlint)"
fi

# Installed into the scratch root; its dependencies are the machine's.
rpm_root() { rpm --root "$root" --dbpath /var/lib/rpm "$@"; }
rpm_root --initdb || fail "rpm --initdb in the scratch root"
other_cpu=()
[ "$arch" = "$(uname -m)" ] || other_cpu=(--ignorearch)
rpm_root --nodeps "${other_cpu[@]}" -i "$rpmfile" >"$root/install.log" 2>&1 || { echo "FAIL: rpm --root -i: $(tail -n 5 "$root/install.log")"; exit 1; }
[ "$(rpm_root -q --qf '%{NAME} %{VERSION}' quillora)" = "quillora $version" ] || fail "rpm does not list quillora $version as installed"
while read -r mode path; do
  [ "$(stat -c %A "$root$path" 2>/dev/null)" = "$mode" ] || fail "$path is not installed with mode $mode"
done <<<"$expected"
out=$("${run[@]}" "$root/usr/libexec/xscreensaver/quillora" --version 2>&1 | head -n1)  # then the licence line
[ "$out" = "quillora-xscreensaver $version" ] || fail "the display mode's --version says '$out'"
out=$("${run[@]}" "$root/usr/bin/quillora-still" --version 2>&1 | head -n1)
[ "$out" = "quillora-still $version" ] || fail "quillora-still --version says '$out'"
"$here/../support/with-xvfb" 640x480 "$here/dpkg_root.sh" "$root/usr/libexec/xscreensaver/quillora" "$version" --display-mode \
  || fail "the installed display mode"

rpm_root -e quillora >"$root/erase.log" 2>&1 || fail "rpm -e: $(tail -n 3 "$root/erase.log")"
rpm_root -q quillora >/dev/null 2>&1 && fail "after rpm -e, rpm still lists quillora"
left=$(cd "$root" && find usr -type f -o -type l)
[ -z "$left" ] || fail "rpm -e left the files $(tr '\n' ' ' <<<"$left")"
for dir in $owned; do
  [ -e "$root$dir" ] && fail "rpm -e left its folder $dir"
done
[ "$failures" = 0 ] && echo "RPM: $(wc -l <<<"$files") files as in the .deb, License MIT, rpmlint no errors; installed, ran, erased; nothing left"
exit $((failures > 0))
