# Sourced by the tests of the picture at other sizes: whether a picture looks
# like a screen's picture scaled down to its size. A picture's look is two
# figures: its mean grey (0..1) and its saturated share, the share of its
# pixels whose grey is above 98 %.

# look FILE: "MEAN SATURATED" of the picture.
look() {
  echo "$(convert "$1" -colorspace gray -format '%[fx:mean]' info:) $(convert "$1" -colorspace gray -threshold 98% -format '%[fx:mean]' info:)"
}

# looks_like SCREEN PICTURE [LABEL]: the screen's picture scaled (each pixel
# the mean of the block it covers) to the size of PICTURE, and both figures
# of PICTURE within 25 % of the scaled picture's; says the figures either
# way, and returns 0 when both are within the bound.
looks_like() {
  local size scaled
  size=$(identify -format '%wx%h' "$2")
  scaled=$(mktemp --suffix=.png)
  convert "$1" -scale "$size!" "$scaled"
  local want have
  want=$(look "$scaled")
  have=$(look "$2")
  rm -f "$scaled"
  awk -v w="$want" -v h="$have" -v label="${3:-$2}" 'BEGIN {
    split(w, a, " "); split(h, b, " ")
    dm = (b[1] - a[1]) / a[1]; ds = (b[2] - a[2]) / a[2]
    ok = dm <= 0.25 && dm >= -0.25 && ds <= 0.25 && ds >= -0.25
    printf "%s: mean %.4f, saturated %.4f; the screen scaled down: %.4f, %.4f (%+.0f %%, %+.0f %%) %s\n",
      label, b[1], b[2], a[1], a[2], dm * 100, ds * 100, ok ? "within 25 %" : "NOT within 25 %"
    exit !ok }'
}
