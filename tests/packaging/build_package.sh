#!/usr/bin/env bash
# Builds a package from this build, as docs/install.md says (cpack -G DEB or
# cpack -G RPM), into OUT: the fixture of the other package tests.
# usage: build_package.sh BUILD_DIR CPACK GENERATOR OUT FILE
set -u
build=$1 cpack=$2 generator=$3 out=$4 file=$5
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && "$cpack" -G "$generator" -B "$out/cpack") >"$out/cpack.log" 2>&1 \
  || { echo "FAIL: cpack -G $generator: $(tail -n 5 "$out/cpack.log")"; exit 1; }
[ -f "$out/cpack/$file" ] || { echo "FAIL: no $file; cpack made: $(cd "$out/cpack" && ls ./*.deb ./*.rpm 2>/dev/null)"; exit 1; }
mv "$out/cpack/$file" "$out/"
rm -rf "$out/cpack"
echo "built $file"
