#!/usr/bin/env bash
# Builds the Debian package from this build, as the README says
# (cpack -G DEB), into OUT: the fixture of the other package tests.
# usage: build_deb.sh BUILD_DIR CPACK OUT VERSION
set -u
build=$1 cpack=$2 out=$3 version=$4
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && "$cpack" -G DEB -B "$out/cpack") >"$out/cpack.log" 2>&1 \
  || { echo "FAIL: cpack -G DEB: $(tail -n 5 "$out/cpack.log")"; exit 1; }
deb=$out/cpack/quillora_${version}_amd64.deb
[ -f "$deb" ] || { echo "FAIL: no quillora_${version}_amd64.deb; cpack made: $(cd "$out/cpack" && ls ./*.deb 2>/dev/null)"; exit 1; }
mv "$deb" "$out/"
rm -rf "$out/cpack"
echo "built $(basename "$deb")"
