#!/usr/bin/env bash
# scripts/release refuses, at its start and before anything is built or
# installed, what would break an artefact: a SOURCE_DATE_EPOCH that is not
# whole seconds, or a time a zip (1980 to 2107) or the RPM (32-bit times, to
# 2106-02-07 06:28:15 UTC) cannot hold, and a TMPDIR with a space in its path,
# where rpmbuild cannot stage the RPM; each in one message, with no dist/
# and no build folder left. The first and the last second that every
# artefact can hold are taken: the release goes on to its first build step,
# which a stand-in cmake on PATH fails at once, so that nothing is built.
# (A whole release, from a path with a space: reproducible.sh.)
# usage: release_refusals.sh SOURCE_DIR
set -u
top=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
command -v git >/dev/null || { echo "SKIP: no git"; exit 77; }
commit=$(git -C "$top" rev-parse -q --verify HEAD 2>/dev/null) || { echo "SKIP: $top is not a git checkout"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clone=$work/quillora
git clone -q "$top" "$clone" && git -C "$clone" checkout -q --detach "$commit" || { echo "FAIL: cannot clone $top"; exit 1; }
mkdir "$work/stand-in"
printf '#!/bin/sh\necho "cmake: stopped by the test"\nexit 1\n' >"$work/stand-in/cmake"
chmod +x "$work/stand-in/cmake"

# release VAR=VALUE...: scripts/release in the clone with those settings,
# the stand-in cmake first on PATH; sets $status, $out and $left (what it
# left in the clone), then removes what it left.
release() {
  out=$(cd "$clone" && env PATH="$work/stand-in:$PATH" "$@" scripts/release 2>&1); status=$?
  left=$(cd "$clone" && ls -d dist build 2>/dev/null | tr '\n' ' ')
  rm -rf "$clone/dist" "$clone/build"
}
# refused WHAT MESSAGE VAR=VALUE...: refused in one line saying MESSAGE,
# before building or installing anything, and nothing left.
refused() {
  local what=$1 message=$2 before=$failures; shift 2
  release "$@"
  if [ "$status" = 0 ]; then fail "$what: scripts/release went on"; return; fi
  grep -qF -- "$message" <<<"$out" || fail "$what: scripts/release did not say '$message': $out"
  [ "$(wc -l <<<"$out")" = 1 ] || fail "$what: scripts/release said more than one line: $out"
  [ -z "$left" ] || fail "$what: scripts/release left $left"
  ! grep -q 'stopped by the test\|installing:' <<<"$out" || fail "$what: scripts/release got to building or installing: $out"
  [ "$failures" = "$before" ] && echo "ok: $what: $out"
}
range="from 315532800 (1980-01-01 00:00:00 UTC, the zips' first date) to 4294967295 (2106-02-07 06:28:15 UTC, the RPM's last)"
refused "letters" "must be whole seconds since 1970 (UTC), not '12ab'" SOURCE_DATE_EPOCH=12ab
refused "a negative time" "not '-1'" SOURCE_DATE_EPOCH=-1
refused "before 1980" "SOURCE_DATE_EPOCH 315532799 is not a time every artefact can hold: it must be $range" SOURCE_DATE_EPOCH=315532799
refused "0" "SOURCE_DATE_EPOCH 0 is not a time" SOURCE_DATE_EPOCH=0
refused "past the RPM's 32 bits" "SOURCE_DATE_EPOCH 4294967296 is not a time" SOURCE_DATE_EPOCH=4294967296
refused "past 2107" "SOURCE_DATE_EPOCH 99999999999 is not a time" SOURCE_DATE_EPOCH=99999999999
refused "past 64 bits" "SOURCE_DATE_EPOCH 123456789012345678901234567890 is not a time" \
  SOURCE_DATE_EPOCH=123456789012345678901234567890
mkdir "$work/temporary files"
refused "TMPDIR with a space" "rpmbuild cannot build in a path with a space, and TMPDIR ($work/temporary files)" \
  TMPDIR="$work/temporary files"

for epoch in 315532800 0315532800 4294967295; do
  release SOURCE_DATE_EPOCH=$epoch
  if [ "$status" != 0 ] && grep -q '^release: FAILED: Linux build' <<<"$out" && grep -q 'stopped by the test' <<<"$out"; then
    echo "ok: SOURCE_DATE_EPOCH $epoch is taken: the release went on to its first build"
  else
    fail "SOURCE_DATE_EPOCH $epoch: scripts/release ended with $status before its first build: $out"
  fi
done

[ "$failures" = 0 ] && echo "release refusals: each said at the start, nothing built"
exit $((failures > 0))
