#!/usr/bin/env bash
# compare_fingerprints.sh WINE_RUN PREFIX WINDOWS_FINGERPRINT_EXE LINUX_FINGERPRINT
# The stores after start-up and after 10,000 steps, hashed by the Windows
# build under wine and by the Linux build, for a few seeds: every line must
# be the same.
set -u
wine_run=$1 prefix=$2 windows=$3 linux=$4
failures=0
for seed in 1 20240601 3735928559; do
  "$linux" "$seed" >linux.txt || { echo "FAIL: the Linux fingerprint of seed $seed failed"; failures=$((failures + 1)); continue; }
  "$wine_run" "$prefix" "$windows" "$seed" | tr -d '\r' >windows.txt
  lines=$(wc -l <linux.txt)
  if [ "$lines" -lt 20 ]; then
    echo "FAIL: seed $seed: only $lines lines from Linux"; failures=$((failures + 1))
  elif diff linux.txt windows.txt >diff.txt; then
    echo "ok: seed $seed: all $lines store hashes equal"
  else
    echo "FAIL: seed $seed: Linux (<) and Windows (>) differ:"; cat diff.txt; failures=$((failures + 1))
  fi
done
rm -f linux.txt windows.txt diff.txt
exit $((failures > 0))
