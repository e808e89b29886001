#!/usr/bin/env bash
# The man pages say what the programs do: every option a program's --help
# lists is in the OPTIONS of its page, and every option there is in its
# --help (by their double-hyphen names); a page for a program that reads no
# arguments lists none. Every page in packaging/linux/man/ must be named
# here, so that a new page is checked too. And no page sends the reader to a
# file the packages do not ship (tests/packaging/files.txt): no README.md or
# other file of the source tree, no path under /usr that is not installed.
# usage: man_pages.sh SOURCE_DIR PAGE=PROGRAM...   (PROGRAM "-": reads no arguments)
set -u
top=$1; shift
man=$top/packaging/linux/man
files=$top/tests/packaging/files.txt
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# help_options PROGRAM: the --names on the lines of its --help that give an
# option ("  --seed N      seed ...": the spellings before the description).
help_options() {
  "$1" --help | sed -n 's/^  \(-[^ ].*\)$/\1/p' | sed 's/   *.*//' \
    | grep -o -- '--[a-z0-9][a-z0-9-]*' | sort -u
}
# page_options PAGE: the --names in the tags of its OPTIONS section (the line
# after each .TP), roff's \- read as a hyphen.
page_options() {
  awk '/^\.SH / { in_options = ($2 == "OPTIONS") } in_options && tag { print } { tag = in_options && /^\.TP/ }' "$1" \
    | sed 's/\\-/-/g' | grep -o -- '--[a-z0-9][a-z0-9-]*' | sort -u
}
# page_text PAGE: its words as a reader sees them, roff's escapes read.
page_text() { sed 's/\\-/-/g; s/\\f[BIRP]//g; s/\\f([A-Z][A-Z]//g; s/\\(mu/x/g; s/\\&//g; s/\\%//g' "$1"; }

declare -A checked
for pair in "$@"; do
  page=${pair%%=*} program=${pair#*=}
  checked[$page]=1
  [ -f "$man/$page" ] || { fail "no page $page in $man"; continue; }
  listed=$(page_options "$man/$page")
  if [ "$program" = - ]; then
    [ -z "$listed" ] || fail "$page lists options ($(tr '\n' ' ' <<<"$listed")) for a program that reads no arguments"
    echo "ok: $page lists no options, as its program reads none"
    continue
  fi
  helped=$(help_options "$program")
  [ -n "$helped" ] || { fail "$(basename "$program") --help lists no options"; continue; }
  only_help=$(comm -23 <(echo "$helped") <(echo "$listed") | tr '\n' ' ')
  only_page=$(comm -13 <(echo "$helped") <(echo "$listed") | tr '\n' ' ')
  [ -z "$only_help" ] || fail "$(basename "$program") --help lists ${only_help}which $page does not"
  [ -z "$only_page" ] || fail "$page lists ${only_page}which $(basename "$program") --help does not"
  [ -z "$only_help$only_page" ] && echo "ok: $page and $(basename "$program") --help list the same options: $(tr '\n' ' ' <<<"$helped")"
done
for path in "$man"/*.[1-9]; do
  page=$(basename "$path")
  [ -n "${checked[$page]:-}" ] || fail "the page $page is not checked against its program (add PAGE=PROGRAM to this test)"
done

# Every path under /usr a page names is installed (or is a folder of what is);
# no page names a file of the source tree.
installed=$(awk '/^-/ { print $2 }' "$files")
for path in "$man"/*.[1-9]; do
  page=$(basename "$path")
  text=$(page_text "$path")
  for named in $(grep -oE '/usr/[A-Za-z0-9_./-]*[A-Za-z0-9_]' <<<"$text" | sort -u); do
    grep -qE "^${named}(/|\$)" <<<"$installed" || fail "$page names $named, which no package installs"
  done
  for named in $(grep -oE '\b[A-Za-z0-9_./-]*(README|CHANGES|INSTALL|LICENSE)[A-Za-z0-9_.]*|\b[A-Za-z0-9_./-]+\.md\b' <<<"$text" | sort -u); do
    fail "$page sends the reader to $named, which no package ships (the installed documentation is under /usr/share/doc/quillora)"
  done
done

[ "$failures" = 0 ] && echo "man pages: options as the programs list them, and only files the packages ship"
exit $((failures > 0))
