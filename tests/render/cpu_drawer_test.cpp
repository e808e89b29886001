// The CPU drawer without any GL: its fade, its saturating add (the vector
// path of this build against the rule), where a point's square falls, what
// is clipped, the levels a point adds, the same bytes on any number of
// threads, and the overlay's line. Every expected pixel is worked by hand
// from a point placed at a chosen window position (GL's: rows from the
// bottom; tests/support/window_point.h). The build for this machine runs the
// SSE2 paths, the arm64 build (under qemu) NEON's.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "render/frame_math.h"
#include "render/render.h"
#include "render/render_internal.h"
#include "show/show.h"
#include "stores/stores.h"
#include "tests/support/pixel_sweeps.h"
#include "tests/support/window_point.h"
#include "tests/support/world_stores.h"

namespace {

TEST(CpuFade, TheFactorIsOneMinusAlphaInSixteenBitsAndKeepsEveryLevelAtAlphaZero) {
  struct Case {
    float alpha;
    unsigned factor;  // round((1 − α) · 65536), at most 65535
  } cases[] = {
      {0.0f, 65535},          // 65536 does not fit: capped, and 65535 still keeps every level
      {0.5f, 32768},
      {0.25f, 49152},
      {0.43f, 37356},         // 0.57 · 65536 = 37355.52
      {1.0f, 0},
      {1.0f / 65536.0f, 65535},
      {0.9999f, 7},           // 0.0001 · 65536 = 6.55
      {-0.5f, 65535},         // held: no fade brightens
      {2.0f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(fadeFactorOf(c.alpha), c.factor) << "alpha " << c.alpha;
}

// Level 1 is held while v · m + 32768 reaches 65536, m ≥ 32768: α ≤ 0.5;
// level 2 while m ≥ 49152: α ≤ 0.25; level v while (1 − α) · v ≥ v − 1/2.
TEST(CpuFade, FaintLevelsAreHeldForEverBelowTheirAlpha) {
  struct Case {
    float alpha;
    uint8_t level, becomes;
  } cases[] = {
      {0.43f, 1, 1}, {0.499f, 1, 1}, {0.5f, 1, 1}, {0.51f, 1, 0},  // 0.49 · 65536 + 32768 = 64881 < 65536
      {0.24f, 2, 2}, {0.26f, 2, 1}, {0.43f, 2, 1},                 // 2 · 0.57 = 1.14
      {0.43f, 3, 2},                                               // 1.71
      {0.16f, 3, 3}, {0.17f, 3, 2},                                // 3 · 0.84 = 2.52, 3 · 0.83 = 2.49
      {0.43f, 255, 145},                                           // 145.35
      {0.0f, 255, 255}, {0.0f, 1, 1}, {1.0f, 255, 0},
  };
  for (const Case& c : cases) {
    uint8_t pixel[4] = {c.level, c.level, c.level, 0};
    fadePixelsForTest(pixel, 4, fadeFactorOf(c.alpha));
    for (int b = 0; b < 3; ++b) EXPECT_EQ(pixel[b], c.becomes) << "level " << int(c.level) << " at alpha " << c.alpha;
    EXPECT_EQ(pixel[3], 255) << "the fourth byte";
  }
}

// The vector paths (tests/support/pixel_sweeps.h): every level under every
// fade factor, and the saturating add on random pictures, against the rules.
void failWith(const char* line) { ADD_FAILURE() << line; }
TEST(CpuFade, TheVectorPathGivesTheRulesBytesForEveryLevelAndFactor) { EXPECT_EQ(fadeSweepMisses(failWith), 0); }
TEST(CpuAdd, TheVectorPathGivesTheRulesBytesOnRandomPictures) { EXPECT_EQ(addSweepMisses(failWith), 0); }

// round(255 · c · a): at the design's alpha of 0.008 a channel adds
// 2.04 · c levels, so 0.5 and 1.5 fall at c = 0.2451 and 0.7353. Colour and
// alpha are each held to 0..1 first. Red lands in the third byte of BGRA
// and the first of RGBA; the fourth is always 0.
TEST(CpuAdd, ThePointsLevelsAreOneRoundingOfColourTimesAlpha) {
  struct Case {
    float color[4];
    float weight;
    unsigned red, green, blue;
  } cases[] = {
      {{0.2450f, 0.2452f, 0.7350f, 0.008f}, 1.0f, 0, 1, 1},  // 0.4998, 0.5002, 1.4994
      {{0.7355f, 1.0f, 0.0f, 0.008f}, 1.0f, 2, 2, 0},        // 1.5004, 2.04
      {{1.7f, -0.3f, 0.5f, 0.008f}, 1.0f, 2, 0, 1},          // red held to 1; green to 0; 1.02
      {{1.0f, 0.5f, 0.25f, 0.008f}, 3.0f, 6, 3, 2},          // a preview's weight of 3: 6.12, 3.06, 1.53
      {{1.0f, 0.5f, 0.1f, 0.5f}, 4.0f, 255, 128, 26},        // alpha 2 held to 1: 255, 127.5, 25.5
      {{1.0f, 1.0f, 1.0f, -1.0f}, 1.0f, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t bgra = pointLevels(c.color, c.weight, PixelOrder::kBgra);
    uint32_t rgba = pointLevels(c.color, c.weight, PixelOrder::kRgba);
    EXPECT_EQ(bgra, c.red << 16 | c.green << 8 | c.blue) << "colour " << c.color[0] << " " << c.color[1] << " " << c.color[2];
    EXPECT_EQ(rgba, c.blue << 16 | c.green << 8 | c.red) << "colour " << c.color[0] << " " << c.color[1] << " " << c.color[2];
  }
}

TEST(CpuPoints, APointsSizeIsSixTimesItsScaleToAWholePixelHalvesDown) {
  struct Case {
    float size;
    int drawn;
  } cases[] = {{6.0f, 6}, {9.0f, 9}, {7.5f, 7}, {6.6f, 7}, {6.5f, 6}, {6.51f, 7}, {0.3f, 1}, {0.0f, 1}, {1.5f, 1}, {300.0f, 255}};
  for (const Case& c : cases) EXPECT_EQ(drawnPointSize(c.size), c.drawn) << "size " << c.size;
}

// --- Frames through the renderer, drawn by the CPU drawer into a picture in
// memory that the test reads as a front end would (RGBA).

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int row) const { return &rgba[(static_cast<size_t>(row) * width + x) * 4]; }
};

Picture drawnPicture() {
  CpuPicture p = finishedCpuPicture();
  Picture out;
  out.width = p.width;
  out.height = p.height;
  out.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
  for (int row = 0; row < p.height; ++row)
    std::memcpy(&out.rgba[static_cast<size_t>(row) * p.width * 4], p.pixels + static_cast<size_t>(row) * p.stride,
                static_cast<size_t>(p.width) * 4);
  return out;
}

// A rectangle of the picture: columns left.., rows top.. (rows from the top).
struct Rect {
  int left, top, width, height;
  bool holds(int x, int row) const { return x >= left && x < left + width && row >= top && row < top + height; }
};

// A rectangle of one colour.
struct Patch {
  Rect rect;
  uint8_t rgb[3];
};

// Every pixel of a patch is of its colour (RGB; where patches overlap, the
// first one's), every other pixel outside; alpha 255 everywhere. Returns how
// many pixels were not.
int countMisses(const Picture& p, const std::vector<Patch>& patches, const uint8_t outside[3], const std::string& what) {
  int misses = 0;
  for (int row = 0; row < p.height; ++row)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* want = outside;
      for (auto it = patches.rbegin(); it != patches.rend(); ++it)
        if (it->rect.holds(x, row)) want = it->rgb;
      const uint8_t* have = p.at(x, row);
      bool ok = have[0] == want[0] && have[1] == want[1] && have[2] == want[2] && have[3] == 255;
      if (!ok && ++misses <= 4)
        ADD_FAILURE() << what << ": pixel (" << x << ", row " << row << ") is " << int(have[0]) << " " << int(have[1]) << " "
                      << int(have[2]) << " " << int(have[3]) << ", wanted " << int(want[0]) << " " << int(want[1]) << " "
                      << int(want[2]) << " 255";
    }
  return misses;
}

// The same for white rectangles on black.
int countMisses(const Picture& p, const std::vector<Rect>& lit, const std::string& what) {
  std::vector<Patch> patches;
  for (const Rect& r : lit) patches.push_back({r, {255, 255, 255}});
  const uint8_t black[3] = {0, 0, 0};
  return countMisses(p, patches, black, what);
}

class CpuFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { useCpuDrawer(CpuDelivery::kToFrontEnd, PixelOrder::kRgba); }

  void SetUp() override {
    resetWorldStores();  // every point at the centre, colour and alpha 0: drawn, adding nothing
    lookFromThreeUnits();
    smoothedFrameTime = 0.0f;  // α = 0: the picture kept as it is
    setPointScale(1.0f);
    setPictureStandsFor(0, 0);
    setOverlayText(nullptr);
    setCpuThreads(2);
  }

  // One frame from black on a width × height drawable of the given monitors.
  static Picture frameFromBlack(int width, int height, const MonitorArea* monitors = nullptr, int count = 0) {
    setViewportLayout(width, height, monitors, count);
    renderFrame();
    return drawnPicture();
  }

  // The square of side s whose first column is left and first GL row (from
  // the bottom) is glRow, in the picture's rows (from the top).
  static Rect square(int left, int glRow, int s, int height) { return {left, height - glRow - s, s, s}; }
};

// Size 6 (scale 1) at x = 20.0 covers 17..22, at 20.4982 (taken to 1/256 of a
// pixel: 5247.54/256, which is 5248/256 = 20.5) 18..23: an even size
// centres the square on the nearest pixel corner, the snapped position plus
// a half rounded down. An odd size centres it on the pixel holding the
// snapped position: size 9 at 20.0 covers 16..24, at 20.998 (5375.49: 5375)
// still 16..24, at 20.9982 (5375.54: 5376, 21.0) 17..25. GL's rows go the
// same way from the bottom; the picture's rows run from the top (row =
// 64 − 1 − GL row).
TEST_F(CpuFrame, APointCoversTheSquareItsSnappedPositionAndSizeGive) {
  struct Case {
    float scale;
    double x, y;
    int size, left, glRow;  // worked by hand
  } cases[] = {
      {1.0f, 20.0, 40.0, 6, 17, 37},
      {1.0f, 20.4982, 40.4978, 6, 18, 37},  // y: 10367.44 is 10367: 40.496, corner 40
      {1.0f, 20.75, 40.25, 6, 18, 37},
      {1.0f, 20.4978, 40.4982, 6, 17, 38},
      {1.5f, 20.0, 40.0, 9, 16, 36},
      {1.5f, 20.998, 40.9982, 9, 16, 37},
      {1.5f, 20.9982, 40.998, 9, 17, 36},
      {1.5f, 20.4982, 40.75, 9, 16, 36},
      {2.0f, 20.5, 40.4982, 12, 15, 35},   // 20.5 is a corner: 21 − 6
      {2.0f, 20.25, 40.9, 12, 14, 35},
      {2.5f, 20.0, 40.0, 15, 13, 33},
      {2.5f, 20.9982, 40.5, 15, 14, 33},
      {1.25f, 20.0, 40.0, 7, 17, 37},     // 7.5 draws as 7
      {1.1f, 20.6, 40.6, 7, 17, 37},      // 6.6 draws as 7
      {0.05f, 20.7, 40.2, 1, 20, 40},     // 0.3: one pixel, the one holding it
  };
  const MonitorArea whole = {0, 0, 64, 64, 0.0f};
  for (const Case& c : cases) {
    setPointScale(c.scale);
    placePoint(0, c.x, c.y, whole, 64);
    Picture p = frameFromBlack(64, 64);
    std::string what = "scale " + std::to_string(c.scale) + " at (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
    EXPECT_EQ(countMisses(p, {square(c.left, c.glRow, c.size, 64)}, what), 0) << what;
  }
}

// GL's window rows run from the drawable's bottom: a 32 × 32 monitor at
// columns 16..47 and rows 40..71 of a 64 × 96 drawable has GL rows 24..55,
// and (10, 10) from its bottom-left corner is GL's (26, 34).
TEST_F(CpuFrame, AMonitorsPointsLandInItsOwnViewport) {
  const MonitorArea monitors[] = {{16, 40, 32, 32, 0.0f}};
  placePoint(0, 26.0, 34.0, monitors[0], 96);  // size 6 on the corner (26, 34): 23..28, GL rows 31..36
  Picture p = frameFromBlack(64, 96, monitors, 1);
  EXPECT_EQ(countMisses(p, {square(23, 31, 6, 96)}, "a monitor low in the drawable"), 0);
}

// The frame's projection times its view, for a width × height picture.
void clipMatrix(int width, int height, float clip[16]) {
  float projection[16], view[16];
  FrameShape shape;
  shapeProjectionMatrix(shape, width, height, projection);
  viewMatrix(view);
  multiplyMatrices(projection, view, clip);
}

// x = w found exactly: with y = z = 0 the clip x is the single product
// m[0] · px (the view's other entries of that row are 0), and w is 3.
float pxOnTheRightEdge(int width, int height) {
  float clip[16];
  clipMatrix(width, height, clip);
  float px = 3.0f / clip[0];
  for (int k = 0; k < 8 && clip[0] * px != 3.0f; ++k) px = std::nextafter(px, clip[0] * px < 3.0f ? 10.0f : 0.0f);
  EXPECT_EQ(clip[0] * px, 3.0f) << "no x exactly on the edge";
  EXPECT_EQ(clip[3] * px + clip[15], 3.0f);
  return px;
}

// The nearest px beyond it, whose clip x is above 3.
float pxBeyondTheRightEdge(int width, int height) {
  float clip[16];
  clipMatrix(width, height, clip);
  float px = pxOnTheRightEdge(width, height);
  while (!(clip[0] * px > 3.0f)) px = std::nextafter(px, 10.0f);
  return px;
}

// A point is drawn only where its centre is in the view volume, edges
// included: on the right edge (x = w, window x 64.0) its square of 6 is cut
// to the monitor's last three columns; a hair further out nothing of it is
// drawn, though its square would reach into the monitor. Behind the eye,
// nearer than the near plane or beyond the far one, nothing.
TEST_F(CpuFrame, APointIsDrawnWhereItsCentreIsInTheViewVolumeEdgesIncluded) {
  float edge = pxOnTheRightEdge(64, 64);
  struct Case {
    float px, py, pz;
    std::vector<Rect> lit;
    const char* what;
  } cases[] = {
      {edge, 0.0f, 0.0f, {{61, 29, 3, 6}}, "on the right edge: window x 64, columns 61..66 cut to 61..63"},
      {-edge, 0.0f, 0.0f, {{0, 29, 3, 6}}, "on the left edge: window x 0, columns −3..2 cut to 0..2"},
      {pxBeyondTheRightEdge(64, 64), 0.0f, 0.0f, {}, "a hair beyond the right edge"},
      {0.0f, 0.0f, 3.5f, {}, "behind the eye (w = −0.5)"},
      {0.0f, 0.0f, 2.95f, {}, "0.05 in front of the eye, nearer than the near plane"},
      {0.0f, 0.0f, -37.5f, {}, "40.5 in front of the eye, beyond the far plane"},
      {0.0f, 0.0f, -36.0f, {{29, 29, 6, 6}}, "39 in front of the eye: drawn, at the centre"},
  };
  for (const Case& c : cases) {
    setPoint(0, c.px, c.py, c.pz);
    dimPoint(1);
    Picture p = frameFromBlack(64, 64);
    EXPECT_EQ(countMisses(p, c.lit, c.what), 0) << c.what;
  }
}

// Two 32 × 32 monitors side by side each show the point on their right
// edge: monitor 0's square (columns 29..34) must stop at its own edge, as a
// scissor stops it, and not spill into monitor 1's columns 32..34.
TEST_F(CpuFrame, ASquareIsCutToItsMonitor) {
  const MonitorArea monitors[] = {{0, 0, 32, 32, 0.0f}, {32, 0, 32, 32, 0.0f}};
  setPoint(0, pxOnTheRightEdge(32, 32), 0.0f, 0.0f);
  Picture p = frameFromBlack(64, 32, monitors, 2);
  EXPECT_EQ(countMisses(p, {{29, 13, 3, 6}, {61, 13, 3, 6}}, "two monitors"), 0);
}

// Bands are 32 rows, each drawn by one thread: a square across rows 31 | 32,
// one of 36 (scale 6) across three bands, and one over the picture's
// top-left corner, on 1, 2, 3 and 8 threads. Each point adds 2 levels
// (white at the design's alpha: 2.04), so a row drawn twice shows as 4.
TEST_F(CpuFrame, SquaresAcrossBandsAndThePicturesEdgeAreDrawnWhole) {
  const MonitorArea whole = {0, 0, 64, 96, 0.0f};
  const uint8_t black[3] = {0, 0, 0};
  auto twos = [](std::vector<Rect> rects) {
    std::vector<Patch> patches;
    for (const Rect& r : rects) patches.push_back({r, {2, 2, 2}});
    return patches;
  };
  for (int threads : {1, 2, 3, 8}) {
    setCpuThreads(threads);
    setPointScale(1.0f);
    placePoint(0, 40.0, 66.0, whole, 96, 1.0f, 0.008f);  // size 6: columns 37..42, GL rows 63..68: picture rows 27..32
    placePoint(1, 1.0, 95.0, whole, 96, 1.0f, 0.008f);   // columns −2..3, GL rows 92..97: cut to 0..3 and rows 0..3
    Picture p = frameFromBlack(64, 96);
    std::string what = std::to_string(threads) + " threads";
    EXPECT_EQ(countMisses(p, twos({{37, 27, 6, 6}, {0, 0, 4, 4}}), black, what + ", size 6"), 0) << what;

    setPointScale(6.0f);
    dimPoint(1);
    placePoint(0, 19.0, 48.0, whole, 96, 1.0f, 0.008f);  // size 36: columns 1..36, GL rows 30..65: picture rows 30..65, bands 0..2
    placePoint(2, 55.0, 36.0, whole, 96, 1.0f, 0.008f);  // columns 37..72 cut to 37..63, GL rows 18..53: rows 42..77
    p = frameFromBlack(64, 96);
    EXPECT_EQ(countMisses(p, twos({{1, 30, 36, 36}, {37, 42, 27, 36}}), black, what + ", size 36"), 0) << what;
    dimPoint(2);
  }
}

// A channel adds round(255 · c · 0.008) levels a point: 0.2450 adds 0,
// 0.2452 one, 0.7350 one, 0.7355 two. A hundred points of two levels on one
// pixel (a pixel wide: scale 1/6), spread over the whole index range so
// that every thread places some, make 200; two hundred saturate at 255,
// as do three points of two on a picture started at 250.
TEST_F(CpuFrame, PointsAddTheirRoundedLevelsAndSaturate) {
  const uint8_t black[3] = {0, 0, 0};
  setPointScale(1.0f / 6.0f);
  const MonitorArea whole = {0, 0, 16, 16, 0.0f};
  placePoint(0, 3.5, 12.5, whole, 16, 0.0f, 0.008f);  // the pixel holding (3.5, 12.5): column 3, row 16 − 1 − 12
  pointColors[0][0] = 0.2450f;
  pointColors[0][1] = 0.2452f;
  pointColors[0][2] = 0.7350f;
  placePoint(1, 5.5, 12.5, whole, 16, 0.7355f, 0.008f);
  placePoint(2, 7.5, 12.5, whole, 16, 1.0f, 3.0f);  // alpha held to 1: 255, 127.5 and 25.5 rounded
  pointColors[2][1] = 0.5f;
  pointColors[2][2] = 0.1f;
  Picture p = frameFromBlack(16, 16);
  EXPECT_EQ(countMisses(p, {{{3, 3, 1, 1}, {0, 1, 1}}, {{5, 3, 1, 1}, {2, 2, 2}}, {{7, 3, 1, 1}, {255, 128, 26}}}, black,
                        "the rounding edges"),
            0);
  dimPoint(0);
  dimPoint(1);
  dimPoint(2);

  auto spread = [](int k) { return k * (kPointCount / 200) + k % 7; };
  for (int threads : {1, 2, 8}) {
    setCpuThreads(threads);
    for (int n : {100, 200}) {
      for (int k = 0; k < 200; ++k) {
        if (k < n) placePoint(spread(k), 8.5, 8.5, whole, 16, 1.0f, 0.008f);  // 2.04: two levels
        else dimPoint(spread(k));
      }
      p = frameFromBlack(16, 16);
      uint8_t want = n == 100 ? 200 : 255;
      EXPECT_EQ(countMisses(p, {{{8, 7, 1, 1}, {want, want, want}}}, black, std::to_string(n) + " points"), 0)
          << n << " points on " << threads << " threads";
    }
  }
  for (int k = 0; k < 200; ++k) dimPoint(spread(k));

  setCpuThreads(2);
  for (int k = 0; k < 3; ++k) placePoint(k * 150000, 8.5, 8.5, whole, 16, 1.0f, 0.008f);
  setViewport(16, 16);
  setPictureLevel(250);
  renderFrame();
  const uint8_t flat[3] = {250, 250, 250};
  EXPECT_EQ(countMisses(drawnPicture(), {{{8, 7, 1, 1}, {255, 255, 255}}}, flat, "three points on 250"), 0);
}

// A 200 × 200 pane standing for a 2400 × 2400 screen shows points of
// 6 · 200 / 2400 = 0.5 pixels: their light gathered, each covering a quarter
// of a pixel (in 2 × 2 cells a pixel, adding 0.25 · 4 of its light to its
// cell, the pixel the mean of its cells); or, with the gathering limit
// below the pane, drawn a pixel wide, a quarter of them (the fourth of every
// four: point 3 of points 0..3), at the design's weight (2.5 hits a pixel:
// under twice 2.25). Four points of colour 1 and alpha 0.2 at the centre
// (51 levels each) then make 51 either way in the pixel holding (100, 100);
// standing for 4800 × 4800 (a sixteenth of a pixel, 4 × 4 cells) 0.8 of a
// cell, 0.05 of the pixel: 12.75, level 13. Standing for nothing, the four
// squares of 6 make 204.
TEST_F(CpuFrame, APaneStandingForAScreenDrawsAShareOfThePointsOrGathersTheirLight) {
  for (int j = 0; j < 4; ++j) setPoint(j, 0.0f, 0.0f, 0.0f, 1.0f, 0.2f);
  const uint8_t black[3] = {0, 0, 0};
  struct Case {
    int screen, gatherLimit;
    Rect lit;
    uint8_t level;
  } cases[] = {
      {2400, 200 * 200, {100, 99, 1, 1}, 51},
      {2400, 200 * 200 - 1, {100, 99, 1, 1}, 51},
      {4800, 200 * 200, {100, 99, 1, 1}, 13},
      {0, 200 * 200, {97, 97, 6, 6}, 204},
  };
  for (const Case& c : cases) {
    setGatheredPixelLimit(c.gatherLimit);
    setPictureStandsFor(c.screen, c.screen);
    Picture p = frameFromBlack(200, 200);
    std::string what = "standing for " + std::to_string(c.screen) + ", gathering up to " + std::to_string(c.gatherLimit);
    EXPECT_EQ(countMisses(p, {{c.lit, {c.level, c.level, c.level}}}, black, what), 0) << what;
  }
  setGatheredPixelLimit(512 * 512);
}

// At 60 frames a second (a frame time of 16.8 ms: α = 1 − e^−0.56, the
// factor round(0.57121 · 65536) = 37435) a level v becomes round(0.57121 v)
// frame by frame: full scale sinks 255, 146, 83, 47, 27, 15, 9, 5, 3, 2, 1
// and stays at 1, in every channel of every pixel, alpha 255.
TEST_F(CpuFrame, OldLightSinksFrameByFrameToTheLevelTheFadeHolds) {
  const uint8_t sinks[] = {146, 83, 47, 27, 15, 9, 5, 3, 2, 1, 1, 1};
  setViewport(40, 70);  // three bands, the last cut short
  setPictureLevel(255);
  smoothedFrameTime = 0.0168f;
  for (uint8_t level : sinks) {
    renderFrame();
    const uint8_t want[3] = {level, level, level};
    EXPECT_EQ(countMisses(drawnPicture(), {}, want, "level " + std::to_string(level)), 0) << "level " << int(level);
  }
}

// The overlay's line in white, 5 × 7 cells of 2 pixels at scale 1, 3 cells
// from each monitor's bottom-left corner: "1" on a 32 × 48 monitor covers
// rows 28..41 (48 − 10 cells · 2), its cells (column 2 of rows 0 and 2..5,
// columns 1..2 of row 1, 1..3 of row 6) at columns 6 + 2 · column. The next
// frame, without it and with no fade, is the picture as it was under it.
TEST_F(CpuFrame, TheOverlaysLineIsDrawnWhiteOnEachMonitorAndNotKept) {
  const MonitorArea monitors[] = {{0, 0, 32, 48, 0.0f}, {32, 0, 32, 48, 0.0f}};
  std::vector<Patch> line;
  for (int left : {0, 32})
    for (Rect r : {Rect{10, 28, 2, 2}, Rect{8, 30, 4, 2}, Rect{10, 32, 2, 8}, Rect{8, 40, 6, 2}})
      line.push_back({{r.left + left, r.top, r.width, r.height}, {255, 255, 255}});
  setViewportLayout(64, 48, monitors, 2);
  setPictureLevel(7);
  setOverlayText("1");
  const uint8_t seven[3] = {7, 7, 7};
  for (int frame = 0; frame < 2; ++frame) {
    renderFrame();
    EXPECT_EQ(countMisses(drawnPicture(), line, seven, "with the line, frame " + std::to_string(frame)), 0);
  }
  setOverlayText(nullptr);
  renderFrame();
  EXPECT_EQ(countMisses(drawnPicture(), {}, seven, "the frame after"), 0);
}

// The same bytes on 1, 2 and 8 threads: the world of a seed, 10 s into its
// show, two frames from black (the second fading the first) on
// drawables of several sizes, several monitors with points of 6, 15 and 36
// pixels, a pane standing for a screen whose points are drawn fewer and
// larger, and two whose points' light is gathered.
TEST(CpuScene, EveryThreadCountDrawsTheSameBytes) {
  useCpuDrawer(CpuDelivery::kToFrontEnd, PixelOrder::kRgba);
  resetWorldStores();
  virtualNowMs = 1000;
  startShow(1766361600);
  for (int call = 0; call < 600; ++call) {
    virtualNowMs += 17;
    idleShowUndrawn(0);
  }
  const int shownPhase = phase;
  struct Layout {
    int width, height;
    std::vector<MonitorArea> monitors;
    float scale;
    int standsForWidth, standsForHeight;
    const char* what;
  } layouts[] = {
      {640, 360, {}, 1.0f, 0, 0, "640x360"},
      {333, 197, {}, 1.5f, 0, 0, "333x197 at scale 1.5 (points of 9)"},
      {800, 600, {{0, 0, 400, 300, 1.0f}, {400, 0, 400, 600, 2.5f}, {0, 300, 400, 300, 6.0f}}, 1.0f, 0, 0,
       "800x600, three monitors (points of 6, 15 and 36)"},
      {400, 225, {}, 1.0f, 1920, 1080, "400x225 for 1920x1080 (a share of the points, 2 pixels)"},
      {300, 169, {}, 1.0f, 1920, 1080, "300x169 for 1920x1080 (gathered)"},
      {152, 112, {}, 1.0f, 1920, 1080, "152x112 for 1920x1080 (gathered)"},
  };
  for (const Layout& layout : layouts) {
    std::vector<uint8_t> first;
    for (int threads : {1, 2, 8}) {
      setCpuThreads(threads);
      setPointScale(layout.scale);
      setPictureStandsFor(layout.standsForWidth, layout.standsForHeight);
      setViewportLayout(layout.width, layout.height, layout.monitors.data(), static_cast<int>(layout.monitors.size()));
      for (int frame = 0; frame < 2; ++frame) {
        phase = (shownPhase + 40 * frame) % kStepsPerKey;
        renderFrame();
      }
      Picture p = drawnPicture();
      if (threads == 1) {
        first = p.rgba;
        size_t lit = 0;
        for (size_t i = 0; i < first.size(); i += 4) lit += first[i] > 2 || first[i + 1] > 2 || first[i + 2] > 2;
        EXPECT_GT(lit, first.size() / 4 / 20) << layout.what << ": less than 5 % of the picture lit";
        continue;
      }
      size_t differ = 0;
      for (size_t i = 0; i < first.size(); ++i) differ += p.rgba[i] != first[i];
      EXPECT_EQ(differ, 0u) << layout.what << ": bytes on " << threads << " threads unlike those on one";
    }
  }
  phase = shownPhase;
  setPictureStandsFor(0, 0);
  setPointScale(1.0f);
}

}  // namespace
