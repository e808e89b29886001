#!/usr/bin/env bash
# check_setup.sh SETUP_EXE: what Windows reads from quillora-setup.exe before
# it runs, through icoutils' wrestool: the manifest declares the pages
# DPI-aware (system DPI: Windows draws them at the display's scale, not a
# stretched bitmap), and the version information names the company.
set -u
setup=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

manifest=$(wrestool -x --raw --type=24 --name=1 "$setup") || fail "no manifest in $setup"
grep -Eq '<dpiAware( [^>]*)?>true</dpiAware>' <<<"$manifest" && pass "the manifest declares DPI awareness" \
  || fail "the manifest declares no DPI awareness: $manifest"

# The version block's texts are UTF-16 strings, each key followed by its value.
company=$(wrestool -x --raw --type=16 --name=1 "$setup" | strings -el | grep -A1 -x CompanyName | sed -n 2p)
[ "$company" = "The Quillora developers" ] && pass "CompanyName: $company" \
  || fail "CompanyName is '$company', not 'The Quillora developers'"
exit $((failures > 0))
