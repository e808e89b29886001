#!/usr/bin/env bash
# The machine code of arm64 programs and libraries holds no fused
# multiply-add or -subtract (fmadd, fmsub, fnmadd, fnmsub; fmla, fmls and
# their widening forms on vectors): GCC fuses a·b + c on arm64 unless the
# build says -ffp-contract=off, and a fused sum skips the product's rounding
# that the show's bits depend on. Each file must also hold plain products
# and sums (fmul, fadd), so that a dump that read nothing cannot pass.
# usage: no_fused_multiply_add.sh OBJDUMP FILE...
set -u
objdump=$1; shift
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
dump=$(mktemp)
trap 'rm -f "$dump"' EXIT
for file in "$@"; do
  "$objdump" -d --no-show-raw-insn "$file" >"$dump" 2>&1 || { fail "$objdump cannot read $file: $(tail -n 2 "$dump")"; continue; }
  # The mnemonic is the first word after the address's tab.
  mnemonics=$(awk -F '\t' 'NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ {split($2, w, " "); print w[1]}' "$dump")
  fused=$(grep -cE '^(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)' <<<"$mnemonics")
  plain=$(grep -cE '^(fmul|fadd)$' <<<"$mnemonics")
  name=$(basename "$file")
  if [ "$fused" != 0 ]; then
    fail "$name has $fused fused multiply-adds:"
    grep -E $'\t(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)' "$dump" | head -n 5
  elif [ "$plain" = 0 ]; then
    fail "$name shows no fmul or fadd at all: not arm64 code, or nothing read"
  else
    echo "ok: $name: $plain products and sums, none fused"
  fi
done
exit $((failures > 0))
