#!/usr/bin/env bash
# lintian on the package: no error and no warning (informational and
# pedantic tags are printed, not judged).
# usage: lintian.sh DEB
set -u
command -v lintian >/dev/null || { echo "SKIP: lintian is not installed (Debian: lintian)"; exit 77; }
out=$(lintian --fail-on error,warning --info --pedantic "$1" 2>&1)
status=$?
out=$(grep -v '^running with root privileges is not recommended!$' <<<"$out")
[ -n "$out" ] && echo "$out"
[ "$status" = 0 ] || { echo "FAIL: lintian exited with $status"; exit 1; }
! grep -Eq '^[EW]: ' <<<"$out" || { echo "FAIL: lintian reports errors or warnings"; exit 1; }
echo "lintian: no errors, no warnings"
