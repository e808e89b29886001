#!/usr/bin/env bash
# cmake --install into a fresh prefix puts the display mode and its settings
# file where XScreenSaver looks for them under that prefix, beside the
# standalone program, with MATE's entry naming the display mode by its full
# path there, and the man pages.
# usage: install.sh BUILD_DIR CMAKE
set -u
build=$1
cmake=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
hack=$prefix/libexec/xscreensaver/quillora
xml=$prefix/share/xscreensaver/config/quillora.xml
[ -x "$prefix/bin/quillora" ] || fail "no bin/quillora"
[ -x "$hack" ] || fail "no executable libexec/xscreensaver/quillora"
"$hack" --help 2>&1 | head -n1 | grep -q '^usage: quillora-xscreensaver' || fail "the installed display mode does not run: $("$hack" --help 2>&1 | head -n1)"
if [ -f "$xml" ]; then
  xmllint --noout "$xml" 2>/dev/null || fail "quillora.xml is not well-formed XML"
  # What the settings read: the mode's name and label, that it needs GL, and the argument it is run with.
  [ "$(xmllint --xpath 'string(/screensaver/@name)' "$xml")" = quillora ] || fail "name is not 'quillora'"
  [ "$(xmllint --xpath 'string(/screensaver/@_label)' "$xml")" = Quillora ] || fail "_label is not 'Quillora'"
  [ "$(xmllint --xpath 'string(/screensaver/@gl)' "$xml")" = yes ] || fail "gl is not 'yes'"
  [ "$(xmllint --xpath 'string(/screensaver/command/@arg)' "$xml")" = --root ] || fail "the command argument is not --root"
  [ -n "$(xmllint --xpath 'normalize-space(/screensaver/_description)' "$xml")" ] || fail "no description"
else
  fail "no share/xscreensaver/config/quillora.xml"
fi
entry=$prefix/share/applications/screensavers/quillora.desktop
if [ -f "$entry" ]; then
  grep -qx "Exec=$hack --root" "$entry" || fail "the desktop entry's Exec is not '$hack --root': $(grep '^Exec=' "$entry")"
  grep -qx "TryExec=$hack" "$entry" || fail "the desktop entry's TryExec is not '$hack'"
  grep -qx "Categories=Screensaver;" "$entry" || fail "the desktop entry is not in the Screensaver category"
else
  fail "no share/applications/screensavers/quillora.desktop"
fi
for page in man1/quillora.1.gz man1/quillora-still.1.gz man6/quillora.6.gz; do
  zcat "$prefix/share/man/$page" 2>/dev/null | grep -q '^\.TH ' || fail "no man page share/man/$page"
done
[ "$failures" = 0 ] && echo "install: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
exit $((failures > 0))
