#!/usr/bin/env bash
# check_default_build.sh SOURCE_DIR WORK_DIR: a Windows build configured as a
# user configures one (cmake/mingw-w64.cmake, no other option) builds
# quillora.scr, quillora-setup.exe and quillora-windows.zip, and no test
# program: the only programs defined are quillora.scr and the installer's
# quillora-pending.exe (CMake's file API, read with jq), and what `make`
# builds holds the three. What `make` builds is read from the build's
# CMakeFiles/Makefile2, where Unix Makefiles write the targets of "all" as
# rules "all: DIR/all" and "DIR/all: DIR/CMakeFiles/TARGET.dir/all". Only
# configured, not built: it takes seconds.
set -u
src=$1 work=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

rm -rf "$work"
mkdir -p "$work/.cmake/api/v1/query"
touch "$work/.cmake/api/v1/query/codemodel-v2"
cmake -S "$src" -B "$work" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" >"$work/configure.log" 2>&1 ||
  { echo "FAIL: the configure failed: $(tail -n 5 "$work/configure.log")"; exit 1; }

testing=$(sed -n 's/^BUILD_TESTING:BOOL=//p' "$work/CMakeCache.txt")
[ "$testing" = OFF ] && pass "BUILD_TESTING is OFF unless asked for" || fail "BUILD_TESTING is '$testing', not OFF"

programs=$(jq -r 'select(.type == "EXECUTABLE") | .name' "$work"/.cmake/api/v1/reply/target-*.json | sort | tr '\n' ' ')
[ "$programs" = "quillora_pending quillora_scr " ] && pass "the programs defined: $programs" \
  || fail "the programs defined are '$programs', not quillora_pending and quillora_scr alone"

# The targets "all" reaches, rule by rule.
built=$(awk -F': ' '
  $1 ~ /(^|\/)all$/ && $2 ~ /\/all$/ { edge[$1] = edge[$1] " " $2 }
  END {
    reach["all"] = 1; queue[1] = "all"; n = 1
    for (i = 1; i <= n; i++) {
      count = split(edge[queue[i]], next_, " ")
      for (j = 1; j <= count; j++) if (!(next_[j] in reach)) { reach[next_[j]] = 1; queue[++n] = next_[j] }
    }
    for (r in reach) if (match(r, /CMakeFiles\/[^\/]+\.dir\/all$/)) {
      name = substr(r, RSTART + 11); sub(/\.dir\/all$/, "", name); print name
    }
  }' "$work/CMakeFiles/Makefile2" | sort | tr '\n' ' ')
for target in quillora_scr quillora_setup quillora_zip; do
  [[ " $built" == *" $target "* ]] && pass "make builds $target" || fail "make does not build $target (it builds: $built)"
done
[ "$failures" = 0 ] && echo "default build: every check passed" || echo "default build: $failures check(s) failed"
exit $((failures > 0))
