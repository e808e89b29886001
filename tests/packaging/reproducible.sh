#!/usr/bin/env bash
# A release is the same bytes wherever and whenever it is built: the
# checked-out commit, cloned twice to folders of different depths (the
# second's path with a space in it, which rpmbuild cannot build in: the
# release stages the RPM elsewhere), released with scripts/release in each,
# the second one 400 days later (faketime),
# with umask 077 rather than 022, another locale and a time zone 14 hours
# from UTC; every artefact in the two dist/ folders must be identical (the
# second's files pass the first's SHA256SUMS). Where they differ, diffoscope
# shows where. First, scripts/release must refuse the clone with a file
# that is not committed.
# Only the artefacts are built (scripts/release builds no tests and no
# benchmarks), with CMAKE_BUILD_PARALLEL_LEVEL jobs (4 unless set).
# usage: reproducible.sh SOURCE_DIR
set -u
top=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
skip() { echo "SKIP: $*"; exit 77; }
command -v git >/dev/null || skip "no git"
commit=$(git -C "$top" rev-parse -q --verify HEAD 2>/dev/null) || skip "$top is not a git checkout: nothing to clone"
command -v faketime >/dev/null || { echo "FAIL: faketime is not installed (Debian: faketime)"; exit 1; }
command -v diffoscope >/dev/null || { echo "FAIL: diffoscope is not installed (Debian: diffoscope)"; exit 1; }
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
# Both clones on the same file system: the .deb's Installed-Size counts its
# folders at the sizes the build folder's file system gives them (4 kB
# each on ext4, less on tmpfs), so a release is rebuilt on the same kind of
# file system.
work=$(mktemp -d /tmp/quillora-release.XXXXXX)
trap 'rm -rf "$work"' EXIT

clone() {
  git clone -q --no-hardlinks "$top" "$1" && git -C "$1" checkout -q --detach "$commit" \
    || { echo "FAIL: cannot clone $top at $commit"; exit 1; }
}
one=$work/one/quillora
two="$work/a/second/clone/further down/q"
clone "$one"
clone "$two"

# A file not committed: no release.
touch "$one/not-committed"
if (cd "$one" && scripts/release) >"$work/dirty.log" 2>&1; then
  fail "scripts/release made a release of a tree with a file not committed"
else
  grep -q 'not-committed' "$work/dirty.log" || fail "scripts/release refused the tree without naming the file: $(tail -n 3 "$work/dirty.log")"
  [ -e "$one/dist" ] && fail "scripts/release refused the tree but made $one/dist"
fi
rm "$one/not-committed"

start=$(date +%s)
(cd "$one" && umask 022 && TZ=UTC LC_ALL=C.UTF-8 scripts/release) >"$work/one.log" 2>&1 \
  || { echo "FAIL: scripts/release in $one: $(tail -n 20 "$work/one.log")"; exit 1; }
middle=$(date +%s)
# faketime's own file times are left alone (NO_FAKE_STAT): a machine whose
# clock is 400 days on writes and reads its files' times by that clock, where
# faketime would show every file, old or new, 400 days later than it is.
(cd "$two" && umask 077 && TZ=Pacific/Kiritimati LC_ALL=C NO_FAKE_STAT=1 faketime -f +400d scripts/release) >"$work/two.log" 2>&1 \
  || { echo "FAIL: scripts/release in $two, 400 days on: $(tail -n 20 "$work/two.log")"; exit 1; }
end=$(date +%s)
echo "released twice: $((middle - start)) s, then $((end - middle)) s"

version=$(sed -n 's/^project(Quillora VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$one/CMakeLists.txt")
made=$(cd "$one/dist" && ls | sort | tr '\n' ' ')
wanted="SHA256SUMS quillora-$version-1.aarch64.rpm quillora-$version-1.x86_64.rpm quillora-$version.tar.gz quillora-setup.exe quillora-web.zip quillora-windows.zip quillora.scr quillora_${version}_amd64.deb quillora_${version}_arm64.deb "
[ "$made" = "$wanted" ] || fail "dist/ holds $made, not $wanted"
[ "$(cd "$two/dist" && ls | sort | tr '\n' ' ')" = "$made" ] || fail "the second dist/ holds $(cd "$two/dist" && ls | tr '\n' ' ')"
# The web zip: the page and the README that says how to serve it.
web=$(python3 -c 'import sys, zipfile; print(" ".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$one/dist/quillora-web.zip" 2>&1)
[ "$web" = "index.html quillora.js quillora.wasm quillora-nosimd.js quillora-nosimd.wasm README.txt" ] ||
  fail "quillora-web.zip holds $web"

for name in $made; do
  [ "$name" = SHA256SUMS ] && continue  # its sums are compared below
  a=$one/dist/$name b=$two/dist/$name
  [ -f "$b" ] || continue
  if cmp -s "$a" "$b"; then
    echo "ok: $name, $(stat -c %s "$a") bytes, the same"
  else
    fail "$name differs between the two builds; diffoscope's first differences:"
    timeout 600 diffoscope --text - "$a" "$b" 2>&1 | head -n 40
  fi
done
(cd "$two/dist" && sha256sum --quiet -c "$one/dist/SHA256SUMS") || fail "the second release does not pass the first's SHA256SUMS"
[ "$failures" = 0 ] && echo "reproducible: commit $commit released twice, every artefact byte for byte the same"
exit $((failures > 0))
