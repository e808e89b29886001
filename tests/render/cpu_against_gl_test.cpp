// The CPU drawer's squares against Mesa's own points: the same scene drawn
// by the GL drawer into a real window (llvmpipe under the test's Xvfb) and
// by the CPU drawer in memory (drawers.h, in the same process), where their
// rules agree: whole sizes (6, 9, 12 and 15 pixels: scales 1, 1.5, 2 and
// 2.5) and positions away from the 1/256 of a pixel to which both snap. Both
// must light the same pixels as the rule gives by hand: for an even size s
// the square starts at ⌊x + ½⌋ − s/2, for an odd one at ⌊x⌋ − (s − 1)/2, in
// x and in GL's y. Points at the monitors' and the window's edges are cut
// alike. The overlay's line is drawn by the GL drawer as by the CPU
// drawer, and not kept, on both homes of its picture.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/drawers.h"
#include "render/render.h"
#include "render/render_internal.h"
#include "show/show.h"
#include "stores/stores.h"
#include "tests/support/gl_window.h"
#include "tests/support/window_point.h"
#include "tests/support/world_stores.h"

namespace {

constexpr int kSize = 160;

// Which pixels are lit (any channel above 0), top row first.
using Lit = std::vector<bool>;

Lit litByGl() {
  std::vector<uint8_t> rgb = readBackBuffer(kSize, kSize);  // bottom row first
  Lit lit(static_cast<size_t>(kSize) * kSize);
  for (int glRow = 0; glRow < kSize; ++glRow)
    for (int x = 0; x < kSize; ++x) {
      const uint8_t* p = &rgb[(static_cast<size_t>(glRow) * kSize + x) * 3];
      lit[static_cast<size_t>(kSize - 1 - glRow) * kSize + x] = p[0] | p[1] | p[2];
    }
  return lit;
}

// The same frame by the CPU drawer, from black, on the shape the GL drawer
// was given.
Lit litByCpu() {
  cpuSetViewportLayout(frameShape());
  cpuStartFrame(frameShape());
  cpuFinishFrame();
  CpuPicture p = cpuPicture();
  Lit lit(static_cast<size_t>(kSize) * kSize);
  for (int row = 0; row < kSize; ++row)
    for (int x = 0; x < kSize; ++x) {
      const uint8_t* q = p.pixels + static_cast<size_t>(row) * p.stride + x * 4;
      lit[static_cast<size_t>(row) * kSize + x] = q[0] | q[1] | q[2];
    }
  return lit;
}

// Lit by the rule: squares of side s whose first column and GL row are given.
struct Square {
  int left, glRow;
};
Lit litByRule(const std::vector<Square>& squares, int s, const std::vector<MonitorArea>& monitors) {
  Lit lit(static_cast<size_t>(kSize) * kSize);
  for (size_t k = 0; k < squares.size(); ++k) {
    const MonitorArea& m = monitors[k % monitors.size()];
    for (int dy = 0; dy < s; ++dy)
      for (int dx = 0; dx < s; ++dx) {
        int x = squares[k].left + dx, row = kSize - 1 - (squares[k].glRow + dy);
        if (x >= m.x && x < m.x + m.width && row >= m.y && row < m.y + m.height) lit[static_cast<size_t>(row) * kSize + x] = true;
      }
  }
  return lit;
}

// Pixels lit by one and not the other, the first few named.
int differences(const Lit& a, const Lit& b, const char* aName, const char* bName, const std::string& what) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (++n <= 4)
      ADD_FAILURE() << what << ": pixel (" << i % kSize << ", row " << i / kSize << ") lit by " << (a[i] ? aName : bName)
                    << " only";
  }
  return n;
}

class CpuAgainstGl : public ::testing::Test {
 protected:
  void SetUp() override {
    openTestWindow(kSize);
    resetWorldStores();  // every point at the centre, colour and alpha 0
    lookFromThreeUnits();
    smoothedFrameTime = 0.0f;  // no fade
    setOverlayText(nullptr);
    setPointScale(1.0f);
  }
  void TearDown() override { setPointScale(1.0f); }

  // The frame by the GL drawer from black, and its lit pixels.
  static Lit glFrame(const std::vector<MonitorArea>& monitors) {
    resizeShowOnMonitors(kSize, kSize, monitors.data(), static_cast<int>(monitors.size()));
    renderFrame();
    return litByGl();
  }
};

// Sixteen points a frame on a 4 × 4 grid, 36 pixels apart, each at its own
// sub-pixel offset in x and y: quarters, which are 1/256 steps, and
// hundredths at least a tenth of a step from the halfway marks between steps,
// where which way the snap goes decides the square.
TEST_F(CpuAgainstGl, PointsOfWholeSizesCoverTheSamePixels) {
  const double offsets[] = {0.0, 0.1, 0.25, 0.4, 0.6, 0.75, 0.9, 0.98, 0.45, 0.55, 0.02, 0.3, 0.7, 0.15, 0.85, 0.5};
  const std::vector<MonitorArea> whole = {{0, 0, kSize, kSize, 0.0f}};
  for (float scale : {1.0f, 1.5f, 2.0f, 2.5f}) {
    int s = static_cast<int>(6.0f * scale);
    setPointScale(scale);
    std::vector<Square> squares;
    for (int k = 0; k < 16; ++k) {
      double x = 20 + 36 * (k % 4) + offsets[k], y = 20 + 36 * (k / 4) + offsets[(k * 5 + 3) % 16];
      placePoint(k, x, y, whole[0], kSize);
      auto first = [s](double v) {
        return s % 2 == 0 ? static_cast<int>(std::floor(v + 0.5)) - s / 2 : static_cast<int>(std::floor(v)) - (s - 1) / 2;
      };
      squares.push_back({first(x), first(y)});
    }
    std::string what = "size " + std::to_string(s);
    Lit gl = glFrame(whole), cpu = litByCpu(), rule = litByRule(squares, s, whole);
    EXPECT_EQ(differences(cpu, gl, "the CPU drawer", "GL", what), 0) << what;
    EXPECT_EQ(differences(gl, rule, "GL", "the rule", what), 0) << what << ": Mesa draws points otherwise than it did";
  }
}

// Two monitors side by side (80 × 160 each) and points near their edges:
// squares over the line between them are cut to their own monitor, those over
// the window's edges to the window. Each point is drawn once per monitor, at
// the same place in each. (A point whose centre is just outside its
// monitor's view, at window x 80.4 for the left one, is drawn by the CPU
// drawer nowhere, as GL's rule for points has it, and cpu_drawer_test.cpp
// holds it to that; llvmpipe draws the part of its square inside the
// viewport, as it does not clip points in x and y: there the two differ by
// the light of the points within half a square of a monitor's edge.)
TEST_F(CpuAgainstGl, SquaresAtTheMonitorsEdgesAreCutAlike) {
  const std::vector<MonitorArea> monitors = {{0, 0, 80, 160, 0.0f}, {80, 0, 80, 160, 0.0f}};
  const double places[][2] = {{78.6, 40.3}, {1.2, 100.7}, {40.4, 158.9}, {60.25, 1.1}};
  for (int k = 0; k < 4; ++k) placePoint(k, places[k][0], places[k][1], monitors[0], kSize);
  setPointScale(2.0f);
  Lit gl = glFrame(monitors), cpu = litByCpu();
  std::vector<Square> squares;  // size 12, in both monitors (80 columns apart)
  for (int k = 0; k < 4; ++k)
    for (int shift : {0, 80})
      squares.push_back({static_cast<int>(std::floor(places[k][0] + 0.5)) - 6 + shift,
                         static_cast<int>(std::floor(places[k][1] + 0.5)) - 6});
  Lit rule = litByRule(squares, 12, monitors);
  EXPECT_EQ(differences(cpu, gl, "the CPU drawer", "GL", "two monitors"), 0);
  EXPECT_EQ(differences(gl, rule, "GL", "the rule", "two monitors"), 0);
}

// "1" in the bottom-left corner, cells of 2 pixels 3 cells from the corner:
// rows 140..153 of 160 (from the top), its cells at columns 6 + 2 · column
// (column 2 of rows 0 and 2..5, 1..2 of row 1, 1..3 of row 6): white over
// the picture, and gone from the next frame, on the kept picture and drawn
// in place.
TEST_F(CpuAgainstGl, TheOverlaysLineIsDrawnAndNotKeptOnEitherHomeOfThePicture) {
  const std::vector<MonitorArea> whole = {{0, 0, kSize, kSize, 0.0f}};
  struct Cell {
    int x, row;  // its first pixel: column, and row from the top
  } cells[] = {{10, 140}, {8, 142}, {10, 142}, {10, 144}, {10, 146}, {10, 148}, {10, 150}, {8, 152}, {10, 152}, {12, 152}};
  Lit line(static_cast<size_t>(kSize) * kSize);
  for (const Cell& c : cells)
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) line[static_cast<size_t>(c.row + dy) * kSize + c.x + dx] = true;
  for (PicturePath path : {PicturePath::kKeptPicture, PicturePath::kInPlace}) {
    const char* name = path == PicturePath::kInPlace ? "in place" : "kept";
    setPicturePath(path);
    setOverlayText("1");
    Lit gl = glFrame(whole);
    std::vector<uint8_t> rgb = readBackBuffer(kSize, kSize);
    EXPECT_EQ(rgb[(static_cast<size_t>(kSize - 1 - 140) * kSize + 10) * 3], 255) << name << ": the line is white";
    EXPECT_EQ(differences(gl, line, "GL", "the line", name), 0) << name;
    EXPECT_EQ(differences(litByCpu(), line, "the CPU drawer", "the line", name), 0) << name;
    presentTestWindow();
    setOverlayText(nullptr);
    renderFrame();
    EXPECT_EQ(differences(litByGl(), Lit(line.size()), "GL", "nothing", std::string(name) + ", the frame after"), 0) << name;
    presentTestWindow();
  }
  setPicturePath(PicturePath::kKeptPicture);
}

}  // namespace
