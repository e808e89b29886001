#!/usr/bin/env bash
# Confirms the hardening of a built program from its ELF headers:
#   PIE            ELF type DYN with an interpreter (an executable, not a library)
#   full RELRO     a GNU_RELRO segment, and BIND_NOW or FLAGS_1 NOW
#   stack guard    __stack_chk_fail referenced
#   fortified      at least one glibc __*_chk function referenced
# usage: hardening.sh path/to/program [C compiler]
# With a compiler it first builds an unhardened control program and requires
# every check to fail on it, so a check that passes anything is caught.
set -u
bin=$1
cc=${2:-}

# check_binary FILE: prints one line per property; returns the number missing.
check_binary() {
  local file=$1 missing=0 header segments dynamic symbols
  header=$(readelf -h -W "$file") || return 99
  segments=$(readelf -l -W "$file")
  dynamic=$(readelf -d -W "$file")
  symbols=$(readelf --dyn-syms -W "$file")
  report() {  # report NAME OK DETAIL
    if [ "$2" = 1 ]; then echo "  ok       $1 ($3)"; else echo "  MISSING  $1 ($3)"; missing=$((missing + 1)); fi
  }
  local type pie=0 relro=0 now=0 guard=0 chk
  type=$(awk '/^ *Type:/ {print $2}' <<<"$header")
  [ "$type" = DYN ] && grep -q 'INTERP' <<<"$segments" && pie=1
  report PIE "$pie" "ELF type $type"
  grep -q 'GNU_RELRO' <<<"$segments" && relro=1
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW|\(BIND_NOW\)' <<<"$dynamic" && now=1
  report "full RELRO" $((relro && now)) "GNU_RELRO segment: $relro, bind now: $now"
  grep -q ' UND __stack_chk_fail' <<<"$symbols" && guard=1
  report "stack protector" "$guard" "__stack_chk_fail referenced: $guard"
  chk=$(grep -Eo ' UND __[a-z0-9_]+_chk\b' <<<"$symbols" | grep -v __stack_chk | awk '{print $2}' | sort -u | paste -sd' ')
  report "fortified sources" "$([ -n "$chk" ] && echo 1 || echo 0)" "${chk:-no __*_chk call}"
  return "$missing"
}

failures=0
if [ -n "$cc" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  cat >"$tmp/plain.c" <<'SRC'
#include <stdio.h>
#include <string.h>
int main(int argc, char **argv) {
  char buffer[64];
  strcpy(buffer, argv[0]);
  printf("%s %d\n", buffer, argc);
  return 0;
}
SRC
  "$cc" -O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=0 -fno-stack-protector -fno-pie -no-pie \
    -Wl,-z,norelro -Wl,-z,lazy "$tmp/plain.c" -o "$tmp/plain" || { echo "FAIL: cannot build the control program"; exit 1; }
  echo "control, built without hardening:"
  check_binary "$tmp/plain"
  missing=$?
  if [ "$missing" = 4 ]; then echo "  every check rejects it"; else echo "FAIL: the checks reject $missing of 4 on the control"; failures=1; fi
fi

echo "$bin:"
check_binary "$bin"
missing=$?
if [ "$missing" != 0 ]; then echo "FAIL: $missing hardening propert(y/ies) missing"; failures=1; fi
[ "$failures" = 0 ] && echo "hardening: every check passed"
exit "$failures"
