#!/usr/bin/env bash
# compare_fingerprints.sh LINUX_FINGERPRINT COMMAND...
# The stores after start-up and after 10,000 steps, hashed by another
# system's build (COMMAND... SEED: the Windows build under wine with its
# prefix, the WebAssembly build under node, the arm64 build under qemu) and
# by the Linux build of this machine, for a few seeds (the largest one
# included): every line must be the same. QUILLORA_OTHER_SYSTEM names the
# other system (Windows).
set -u
linux=$1; shift
name=${QUILLORA_OTHER_SYSTEM:-Windows}
failures=0
for seed in 1 20240601 3735928559 4294967295; do
  "$linux" "$seed" >linux.txt || { echo "FAIL: the Linux fingerprint of seed $seed failed"; failures=$((failures + 1)); continue; }
  "$@" "$seed" | tr -d '\r' >other.txt
  lines=$(wc -l <linux.txt)
  if [ "$lines" -lt 20 ]; then
    echo "FAIL: seed $seed: only $lines lines from Linux"; failures=$((failures + 1))
  elif diff linux.txt other.txt >diff.txt; then
    echo "ok: seed $seed: all $lines store hashes equal"
  else
    echo "FAIL: seed $seed: Linux (<) and $name (>) differ:"; cat diff.txt; failures=$((failures + 1))
  fi
done
rm -f linux.txt other.txt diff.txt
exit $((failures > 0))
