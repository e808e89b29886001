#!/usr/bin/env bash
# check_stripped.sh OBJDUMP FILE: the program as handed out carries no debug
# information: none of its sections is a .debug_* one (nor a symbol table).
set -u
objdump=$1 file=$2
headers=$("$objdump" -h "$file") || { echo "FAIL: $objdump cannot read $file"; exit 1; }
sections=$(awk '$1 ~ /^[0-9]+$/ {print $2}' <<<"$headers" | tr '\n' ' ')
[ -n "$sections" ] || { echo "FAIL: no sections found in $file"; exit 1; }
echo "   sections: $sections"
debug=$(tr ' ' '\n' <<<"$sections" | grep -E '^\.(z?debug|stab)' | tr '\n' ' ')
[ -z "$debug" ] || { echo "FAIL: debug sections in $(basename "$file"): $debug"; exit 1; }
symbols=$("$objdump" -t "$file" 2>/dev/null | grep -c '^\[')
[ "$symbols" = 0 ] || { echo "FAIL: $(basename "$file") keeps $symbols symbols"; exit 1; }
echo "ok: $(basename "$file") has no debug sections and no symbol table"
