# Sourced by the tests of a desktop of two monitors (tests/support/with-two-heads,
# or RandR's monitors set on an Xvfb): what each monitor shows. Needs $tmp,
# fail and x-session.sh's wait_until and frame_deadline.

heads=("640x480+0+0" "800x600+640+0")
strip=640x120+0+480

# What the monitors show: on the Xephyr, each head's window on the host
# (the Xinerama root has no pixels outside its heads); elsewhere the root.
shoot() {
  if [ -n "${HOST_DISPLAY:-}" ]; then DISPLAY=$HOST_DISPLAY import -window root "$tmp/shot.png" 2>/dev/null
  else import -window root "$tmp/shot.png" 2>/dev/null; fi
}
# The brightest grey (0..1) of a part of the last shot.
brightest_in() { convert "$tmp/shot.png" -crop "$1" +repage -colorspace gray -format '%[fx:maxima]' info: 2>/dev/null; }
# The lit centroid of a part of the last shot, as fractions of its width and
# height (0.5 0.5 at its centre): brightness-weighted, over tenth-size boxes.
centroid_in() {
  convert "$tmp/shot.png" -crop "$1" +repage -colorspace gray -scale 10% -depth 16 txt:- 2>/dev/null |
    awk -F'[,: ()]+' 'NR == 1 { split($0, d, "[ ,]+"); w = d[5]; h = d[6] }
      NR > 1 { v = $3; sx += ($1 + 0.5) * v; sy += ($2 + 0.5) * v; s += v }
      END { if (s > 0) printf "%.3f %.3f\n", sx / s / w, sy / s / h; else print "none" }'
}
# Off-centre by at most this fraction of the head on each axis: the show
# starts as a small bright core at its centre and its light stays gathered
# around it (0.13 off at the most in the runs seen). One show over both heads
# puts the core 80 pixels into the right head (0.4 off) and none in the left.
centre_tolerance=0.15
near_centre() { awk -v c="$1" -v t="$centre_tolerance" 'BEGIN { split(c, p, " "); exit !(c != "none" && p[1] - 0.5 <= t && 0.5 - p[1] <= t && p[2] - 0.5 <= t && 0.5 - p[2] <= t) }'; }
lit_level() { awk -v m="$1" 'BEGIN { exit !(m > 0.2) }'; }
# Both heads are 4:3: one camera and one world on each make the right head's
# picture the left one's, larger. Its normalised cross-correlation with the
# left head, once scaled to it, was 0.976-0.984 in the runs seen (the points
# keep their size in pixels on both); one show over both heads gave 0.36.
fewest_alike=0.9
heads_alike() {
  convert "$tmp/shot.png" -crop "${heads[0]}" +repage -colorspace gray "$tmp/left.png" &&
    convert "$tmp/shot.png" -crop "${heads[1]}" +repage -colorspace gray -resize "${heads[0]%%+*}!" "$tmp/right.png" || return 1
  alike=$(compare -metric NCC "$tmp/left.png" "$tmp/right.png" null: 2>&1)
  awk -v a="$alike" -v f="$fewest_alike" 'BEGIN { exit !(a + 0 >= f) }'
}

# Every head lit and centred in one shot (and, where it can be read, the
# strip black): polled, as the heads light up frame by frame and, after a
# change of monitors, the old picture fades.
heads_right() {
  shoot
  report=
  local ok=0 i
  for i in 0 1; do
    local m c
    m=$(brightest_in "${heads[$i]}")
    c=$(centroid_in "${heads[$i]}")
    report+=" head $i (${heads[$i]}): brightest ${m:-?}, centroid ${c:-?};"
    lit_level "${m:-0}" && near_centre "$c" || ok=1
  done
  heads_alike || ok=1
  report+=" the heads alike by ${alike:-?};"
  if [ -z "${HOST_DISPLAY:-}" ]; then
    local s
    s=$(brightest_in "$strip")
    report+=" strip $strip: brightest ${s:-?}"
    [ "${s:-1}" = 0 ] || ok=1
  fi
  return $ok
}

check_heads() {
  if wait_until "$frame_deadline" heads_right; then echo "ok: $1:$report"
  else fail "$1:$report"; fi
}

