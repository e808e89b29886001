#!/usr/bin/env bash
# check_package.sh BUILD_DIR: cpack makes quillora-windows.zip holding
# quillora.scr and INSTALL.txt at its top, and nothing else.
set -u
build=$1
rm -f "$build/quillora-windows.zip"
(cd "$build" && cpack >/dev/null) || { echo "FAIL: cpack failed"; exit 1; }
listing=$(cd "$build" && cmake -E tar tf quillora-windows.zip | sort | tr '\n' ' ')
[ "$listing" = "INSTALL.txt quillora.scr " ] || { echo "FAIL: the archive holds: $listing"; exit 1; }
echo "ok: quillora-windows.zip holds $listing"
