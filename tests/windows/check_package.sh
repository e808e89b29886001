#!/usr/bin/env bash
# check_package.sh BUILD_DIR SOURCE_DIR: cpack makes quillora-windows.zip
# holding quillora.scr, INSTALL.txt and LICENSE.txt at its top, and nothing
# else; the two texts are the sources' (packaging/windows/INSTALL.txt, LICENSE)
# with every line ended by CRLF, as Notepad before Windows 10 needs them.
set -u
build=$(cd "$1" && pwd) source=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
rm -f "$build/quillora-windows.zip"
(cd "$build" && cpack >/dev/null) || { echo "FAIL: cpack failed"; exit 1; }
listing=$(cd "$build" && cmake -E tar tf quillora-windows.zip | sort | tr '\n' ' ')
[ "$listing" = "INSTALL.txt LICENSE.txt quillora.scr " ] && echo "ok: quillora-windows.zip holds $listing" \
  || fail "the archive holds: $listing"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && cmake -E tar xf "$build/quillora-windows.zip") || fail "the archive does not unpack"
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
