#!/usr/bin/env bash
# The MIT (Expat) licence where a user or a distribution looks for it: the
# .deb's machine-readable copyright file (License: Expat, with the text of
# LICENSE), the RPM's License tag, and every man page's COPYRIGHT section.
# usage: licence.sh SOURCE_DIR DEB RPM
set -u
top=$1 deb=$2 rpmfile=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
line="Copyright 2026 the Quillora developers. Licensed under the MIT licence."

grep -qx 'Copyright 2026 the Quillora developers' "$top/LICENSE" || fail "LICENSE does not name its holders"
dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
copyright=$work/root/usr/share/doc/quillora/copyright
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
  || fail "the copyright file is not in the machine-readable format: $(head -n 1 "$copyright")"
# The Files: * paragraph names the holders and the licence; the licence's
# own paragraph holds its text, the same as LICENSE's (the format indents
# each line by one space and writes an empty line as " .").
files_paragraph=$(awk '/^Files: \*$/ {p = 1} p && /^$/ {exit} p' "$copyright")
grep -qx 'Copyright: 2026 the Quillora developers' <<<"$files_paragraph" || fail "Files: * has no 'Copyright: 2026 the Quillora developers'"
grep -qx 'License: Expat' <<<"$files_paragraph" || fail "Files: * is not under 'License: Expat': $files_paragraph"
text=$(awk '/^License: Expat$/ {n++; next} n == 2 && /^$/ {exit} n == 2' "$copyright" | sed -e 's/^ \.$//' -e 's/^ //')
licence=$(sed -n '/^Permission is hereby granted/,$p' "$top/LICENSE")
[ -n "$text" ] && [ "$text" = "$licence" ] || fail "the copyright file's Expat text is not LICENSE's: $(diff <(echo "$text") <(echo "$licence") | head -n 5 | tr '\n' ' ')"

license=$(rpm -qp --qf '%{LICENSE}' "$rpmfile" 2>/dev/null)
[ "$license" = MIT ] || fail "the RPM's License is '$license', not MIT"

pages=0
for page in "$work"/root/usr/share/man/man*/*.gz; do
  pages=$((pages + 1))
  section=$(zcat "$page" | sed -n '/^\.SH COPYRIGHT$/,/^\.SH/p' | grep -v '^\.SH')
  [ "$section" = "$line" ] || fail "${page#$work/root} has no COPYRIGHT section saying '$line': '$section'"
done
[ "$pages" -ge 4 ] || fail "only $pages man pages in the package"
[ "$failures" = 0 ] && echo "licence: LICENSE, the .deb's copyright (Expat, LICENSE's text), the RPM's License MIT, $pages man pages"
exit $((failures > 0))
