// The camera's matrices that the WebGL renderer hands its shader are the ones
// GLU gives the desktop renderer: gluLookAt's model-view and gluPerspective's
// projection, read back from GL's matrix stacks after the desktop renderer
// set them, for flights and drawable shapes of every kind.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "render/frame_math.h"
#include "render/render.h"
#include "render/render_internal.h"
#include "stores/stores.h"
#include "tests/support/gl_window.h"

namespace {

// Entries are at most a few units (the eye stays within about 3 of the
// centre); float rounding of either computation moves them by a few 1e-7.
// A wrong sign, a transposition, a lost aspect or a changed plane moves
// them by tenths or more.
constexpr float kTolerance = 2e-6f;

void expectSameMatrix(const float glu[16], const float ours[16], const char* what) {
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(ours[i], glu[i], kTolerance) << what << ": entry " << i << " (column " << i / 4 << ", row " << i % 4 << ")";
}

TEST(FrameMath, TheViewIsGluLookAtFromTheEyeTowardTheTargetWithYUp) {
  openTestWindow(64);
  struct Case {
    Float3 eye, target;
    const char* what;
  } cases[] = {
      {{0.0f, 0.0f, 0.2f}, {0.0f, 0.0f, 0.0f}, "the start: on the z axis looking at the centre"},
      {{1.3f, -0.4f, 1.5f}, {0.05f, 0.1f, -0.02f}, "in flight, below the equator"},
      {{-2.1f, 0.7f, -0.3f}, {0.2f, -0.1f, 0.3f}, "in flight, behind the centre"},
      {{0.01f, 1.9f, 0.02f}, {0.0f, 0.0f, 0.0f}, "nearly over the pole: y up almost along the view"},
  };
  for (const Case& c : cases) {
    eye = c.eye;
    lookTarget = c.target;
    placeCamera();
    float glu[16], ours[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, glu);
    viewMatrix(ours);
    expectSameMatrix(glu, ours, c.what);
  }
}

TEST(FrameMath, TheProjectionIsGluPerspectiveOfTheDrawablesAspect) {
  openTestWindow(64);
  const int sizes[][2] = {{320, 240}, {1280, 720}, {180, 320}, {7680, 2160}, {1, 1}, {0, 0}, {640, 0}};
  for (const auto& size : sizes) {
    setViewport(size[0], size[1]);
    float glu[16], ours[16];
    glGetFloatv(GL_PROJECTION_MATRIX, glu);
    projectionMatrix(size[0], size[1], ours);
    expectSameMatrix(glu, ours, (std::to_string(size[0]) + "x" + std::to_string(size[1])).c_str());
  }
  setViewport(64, 64);
}

// Gathered light in a 4 × 2 viewport, by a matrix that keeps x and y and
// makes w = z − 1 and the depth 2z − 3.5: points at z = 2 have w = 1, so x
// and y are their device coordinates (depth 0.5), and every other point, at
// the centre for want of a radius, is behind the eye (w = −1) and adds
// nothing. The pixel of a device coordinate d on a side of n
// pixels is ⌊(d + 1) n / 2⌋; a cell's, with s cells a pixel, ⌊(d + 1) n s / 2⌋.
struct GatheredPoint {
  float x, y, z, r, g, b;
};

void gatherInFourByTwo(const std::vector<GatheredPoint>& points, float coverage, float cap, uint8_t levels[8][3]) {
  for (size_t j = 0; j < points.size(); ++j) {
    pointDirs[j] = {points[j].x, points[j].y, points[j].z};
    pointColors[j][0] = points[j].r;
    pointColors[j][1] = points[j].g;
    pointColors[j][2] = points[j].b;
    pointColors[j][3] = 1.0f;
    keyRadii[1][j] = 1.0f;  // the only slot with weight
  }
  float m[16] = {};
  m[0] = m[5] = m[11] = 1.0f;  // column-major: x, y kept; w = z − 1; depth 2z − 3.5
  m[10] = 2.0f;
  m[14] = -3.5f;
  m[15] = -1.0f;
  const float* slots[4] = {keyRadii[0], keyRadii[1], keyRadii[2], keyRadii[3]};
  const float w[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  static float cells[64][3];
  gatherLight(m, coverage, cap, slots, w, 4, 2, cells, 64, levels);
  for (size_t j = 0; j < points.size(); ++j) {
    pointDirs[j] = {0.0f, 0.0f, 0.0f};
    for (float& v : pointColors[j]) v = 0.0f;
    keyRadii[1][j] = 0.0f;
  }
}

constexpr float kNoHold = 1.0e30f;

TEST(FrameMath, GatheredLightGoesToThePixelUnderEachPointsCentreAtItsShare) {
  const std::vector<GatheredPoint> points = {
      {-1.0f, -1.0f, 2.0f, 0.5f, 1.0f, 0.25f},  // the left and bottom edges are in: pixel (0, 0)
      {0.49f, 0.0f, 2.0f, 0.2f, 0.2f, 0.2f},    // x 2.98 → 2, y 1 → 1: pixel 6
      {0.49f, 0.0f, 2.0f, 2.0f, 0.0f, 0.0f},    // the same pixel again: the two add up
      {1.0f, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f},     // the right edge is out
      {0.0f, 1.0f, 2.0f, 1.0f, 1.0f, 1.0f},     // so is the top
      {0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f},     // behind the eye (w = −0.5)
      {0.0f, 0.0f, 4.0f, 1.0f, 1.0f, 1.0f},     // beyond the far plane (depth 4.5 > w 3)
  };
  // Coverage 0.5 (a point 0.71 pixels across: one cell a pixel): pixel 0
  // gets (0.25, 0.5, 0.125), levels 64, 128, 32 (63.75, 127.5 and 31.875
  // rounded); pixel 6 gets 1.1 in red (saturated: 255) and 0.1 in green and
  // blue (25.5: 26). Held to 0.8, the red of 1.1 is 0.8: 204.
  uint8_t levels[8][3];
  gatherInFourByTwo(points, 0.5f, kNoHold, levels);
  const uint8_t want[8][3] = {{64, 128, 32}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 26, 26}, {0, 0, 0}};
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(levels[i][c], want[i][c]) << "pixel " << i << ", channel " << c;
  gatherInFourByTwo(points, 0.5f, 0.8f, levels);
  EXPECT_EQ(levels[6][0], 204);
  EXPECT_EQ(levels[0][1], 128);
}

// Coverage 0.2 (a point 0.45 pixels across) cuts each pixel into 2 × 2
// cells, and each cell's light is held to the cap before the pixel takes
// their mean: two white points in pixel 6, each adding 0.2 × 4 = 0.8 to its
// cell, held to 0.5. In two cells (x 0.1 and 0.3: cells 4 and 5 of 8) the
// pixel is (0.5 + 0.5) / 4 = 0.25: level 64; in one, 0.5 / 4: 32; not held,
// 1.6 / 4 = 0.4 either way: 102.
TEST(FrameMath, GatheredLightIsHeldPerCellOfAboutAPointsSize) {
  EXPECT_EQ(gatherSubdivision(0.5f, 8, 64), 1);
  EXPECT_EQ(gatherSubdivision(0.2f, 8, 64), 2);
  EXPECT_EQ(gatherSubdivision(0.01f, 8, 64), 2);  // ten across, but only 64 cells for 8 pixels
  EXPECT_EQ(gatherSubdivision(0.01f, 8, 31), 1);
  struct Case { float secondX, cap; int level; } cases[] = {{0.3f, 0.5f, 64}, {0.1f, 0.5f, 32}, {0.3f, kNoHold, 102}, {0.1f, kNoHold, 102}};
  for (const Case& c : cases) {
    uint8_t levels[8][3];
    gatherInFourByTwo({{0.1f, 0.1f, 2.0f, 1.0f, 1.0f, 1.0f}, {c.secondX, 0.1f, 2.0f, 1.0f, 1.0f, 1.0f}}, 0.2f, c.cap, levels);
    EXPECT_EQ(levels[6][0], c.level) << "second point at " << c.secondX << ", held to " << c.cap;
  }
}

}  // namespace
