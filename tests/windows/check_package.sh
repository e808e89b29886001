#!/usr/bin/env bash
# check_package.sh BUILD_DIR SOURCE_DIR: the build's quillora-windows.zip
# holds quillora.scr (the build's), INSTALL.txt and LICENSE.txt at its top,
# and nothing else; the two texts are the sources' (packaging/windows/
# INSTALL.txt, LICENSE) with every line ended by CRLF, as Notepad before
# Windows 10 needs them.
set -u
build=$(cd "$1" && pwd) source=$2
zip=$build/quillora-windows.zip
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ -f "$zip" ] || { echo "FAIL: the build made no $zip"; exit 1; }
listing=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
[ "$listing" = "INSTALL.txt LICENSE.txt quillora.scr " ] && echo "ok: quillora-windows.zip holds $listing" \
  || fail "the archive holds: $listing"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && cmake -E tar xf "$zip") || fail "the archive does not unpack"
cmp -s "$tmp/quillora.scr" "$build/bin/quillora.scr" && echo "ok: its quillora.scr is the build's" \
  || fail "its quillora.scr is not the build's bin/quillora.scr"
for pair in "INSTALL.txt:$source/packaging/windows/INSTALL.txt" "LICENSE.txt:$source/LICENSE"; do
  name=${pair%%:*} original=${pair#*:}
  lines=$(wc -l <"$original")
  crlf=$(grep -c $'\r$' "$tmp/$name")
  # Every LF has its CR, no line lost, and the words are the source's.
  if [ "$crlf" = "$lines" ] && [ "$(grep -c '' "$tmp/$name")" = "$lines" ] && tr -d '\r' <"$tmp/$name" | cmp -s - "$original"; then
    echo "ok: $name is $original with CRLF ends on all $lines lines"
  else
    fail "$name: $crlf of $lines lines end in CRLF, or it differs from $original"
  fi
done
exit $((failures > 0))
