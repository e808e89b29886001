#!/usr/bin/env bash
# The live show drawn by the CPU drawer (QUILLORA_RENDERER=software), on a
# 1920x1080 Xvfb, on the real clock, against quillora-still at the same seed
# and moments: its screen's mean level within 15 % of the 60 Hz still's, and
# its trails on the screen (light of earlier frames where the last frame put
# none).
#
# The moments come from the program itself: with --fps it reports once a
# second of show, each report the frames of its second and their rate, so
# the k-th report falls at the sum of its seconds (frames / rate: each second
# ends at the first frame 1000 ms or more after the one before), and a
# screenshot taken after it at that plus the time since. The still is drawn
# at the moment the screenshot was taken.
#
# The picture's brightness is the 60 Hz still's only at 60 frames a second:
# each frame fades the picture by a share that grows with the frame's time
# (at 50 frames a second the picture is some 12 % dimmer). So the bound holds
# only where the show ran at 55 frames a second or more in the two seconds
# before the screenshot (the rate the reports give): slower, on a loaded or
# small machine or in the sanitizer build, the brightness and the trails
# are said but not judged; with no moment judged the test ends as skipped
# (status 77) saying the rate, unless something else failed.
#
# Trails: the screen against the still of its moment's last frame alone
# (--trail 1: that frame over the faint level old light sinks to). Where
# the screen keeps earlier frames' light it is brighter than that frame in
# far more pixels than it is darker (the shells move a little between the
# screenshot and the still's moment, which makes both): measured 3.6, 3.5 and
# 2.3 times as many at 6, 8 and 10 s at 44 frames a second, 4 times and more
# between stills 0.1 s apart. A show that kept no trail would be brighter and
# darker in about as many (stills of single frames 0.1 and 0.2 s apart: 0.99
# and 0.96 times as many).
# usage: live_brightness.sh path/to/quillora path/to/quillora-still path/to/picture_diff
set -u
quillora=$1 still=$2 diff=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ "${4:-}" != --inner ]; then
  exec "$here/../support/with-xvfb" 1920x1080 "$0" "$quillora" "$still" "$diff" --inner
fi
. "$here/../support/x-session.sh"
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0 judged=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
seed=1766361600
reports=(6 8 10)  # the moments: just after these reports
fastest_judged=55

# Every stderr line with the wall time it arrived at.
stamp() { while IFS= read -r line; do echo "$EPOCHREALTIME $line"; done; }
QUILLORA_RENDERER=software "$quillora" --seed "$seed" --fps 2> >(stamp >"$tmp/stderr") &
pid=$!
find_window "$pid" "$window_deadline" || { echo "FAIL: no window: $(cat "$tmp/stderr")"; exit 1; }

report_count() { grep -c ' frames/s, ' "$tmp/stderr"; }
has_reports() { [ "$(report_count)" -ge "$1" ]; }
# report_fields K: "ARRIVAL SHOW_SECONDS SLOWEST_RATE" of the K-th report: its
# arrival, the show's time at it, and the slowest rate of it and the one before.
report_fields() {
  grep ' frames/s, ' "$tmp/stderr" | awk -v k="$1" '
    { rate = $3 + 0; frames = int(rate - 0.05); if (frames < rate - 0.05) frames++; show += frames / rate
      if (NR == k) { slowest = rate < last || NR == 1 ? rate : last; printf "%s %.4f %.1f\n", $1, show, slowest; exit }
      last = rate }'
}

shots=()
for k in "${reports[@]}"; do
  wait_until 600 has_reports "$k" || { fail "report $k never came: $(tail -n 3 "$tmp/stderr")"; break; }
  taken=$EPOCHREALTIME
  import -window root "$tmp/shot-$k.png" 2>/dev/null || { fail "no screenshot after report $k"; continue; }
  read -r arrival show slowest <<<"$(report_fields "$k")"
  # The screen is read a few tens of milliseconds into import's run.
  moment=$(awk -v s="$show" -v t="$taken" -v a="$arrival" 'BEGIN { printf "%.3f", s + (t - a) + 0.03 }')
  shots+=("$k $moment $slowest")
done
grep -q 'software renderer' "$tmp/stderr" || fail "not drawn by the CPU drawer: $(head -n 1 "$tmp/stderr")"
kill "$pid" 2>/dev/null
wait_until "$signal_deadline" gone "$pid" || fail "quillora did not end promptly on SIGTERM"
pid=

figure() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
for shot in "${shots[@]}"; do
  read -r k moment slowest <<<"$shot"
  "$still" --seed "$seed" --seconds "$moment" --size 1920x1080 --output "$tmp/still-$k.png" 2>"$tmp/err" ||
    { fail "quillora-still at $moment s: $(cat "$tmp/err")"; continue; }
  "$still" --seed "$seed" --seconds "$moment" --size 1920x1080 --trail 1 --output "$tmp/last-$k.png" 2>"$tmp/err" ||
    { fail "quillora-still --trail 1 at $moment s: $(cat "$tmp/err")"; continue; }
  line=$("$diff" "$tmp/still-$k.png" "$tmp/shot-$k.png") || { fail "picture_diff failed"; continue; }
  brightness=$(figure "$line" brightness_pct)
  label="$moment s in (the show at $slowest frames/s or more)"
  echo "$label: the screen's mean level $(figure "$line" mean_b) %, the still's $(figure "$line" mean_a) % ($brightness %)"
  line=$("$diff" "$tmp/last-$k.png" "$tmp/shot-$k.png")
  brighter=$(figure "$line" b_above_pct) darker=$(figure "$line" a_above_pct)
  echo "  against its last frame alone: brighter in $brighter % of pixels, darker in $darker %"
  # Slower, each frame fades more of the last (at 20 frames a second 81 %
  # of it) and the trails are short by design: neither figure is judged.
  if awk -v r="$slowest" -v f="$fastest_judged" 'BEGIN { exit !(r >= f) }'; then
    judged=$((judged + 1))
    awk -v b="$brightness" 'BEGIN { exit !(b <= 15 && b >= -15) }' || fail "$label: the screen's brightness is $brightness % from the still's"
    awk -v b="$brighter" -v d="$darker" 'BEGIN { exit !(b >= 2 && b >= 1.5 * d) }' ||
      fail "$moment s in: no trails (brighter than the last frame alone in $brighter % of pixels, darker in $darker %)"
  else
    echo "  not judged: below $fastest_judged frames/s"
  fi
done

if [ "$failures" != 0 ]; then
  echo "live brightness: $failures check(s) failed"
  exit 1
fi
if [ "$judged" = 0 ]; then
  echo "live brightness: skipped: the show ran below $fastest_judged frames/s, where its brightness is not the 60 Hz still's"
  exit 77
fi
echo "live brightness: every check passed ($judged of ${#reports[@]} moments judged)"
