// The renderer in a real Mesa context: where the spline blend puts the
// points, and the GL state it leaves behind (the fade and the kept picture
// are in trails_test.cpp).

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "show/show.h"
#include "show/show_internal.h"
#include "stores/stores.h"
#include "render/render.h"
#include "render/render_internal.h"
#include "tests/support/gl_window.h"
#include "tests/support/world_stores.h"

static constexpr int kSize = 200;

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    openTestWindow(kSize);
    resizeShow(kSize, kSize);
    // Invisible points (colour and alpha 0) unless a test lights one.
    resetWorldStores();
    keySlot = 0;
    smoothedFrameTime = 0.0f;
    eye = {0.0f, 0.0f, 3.0f};
    lookTarget = {0.0f, 0.0f, 0.0f};
    while (glGetError() != GL_NO_ERROR) {
    }
  }
};

struct SplineCase {
  int phase;
  float radius;  // blended by hand from the four key values below
};

// Keys (oldest first) 1.6, 0.2, 1.0, −0.4 and a wild value in the slot being
// built, which would throw the point out of view if it were ever drawn.
class SplineTest : public RenderTest, public ::testing::WithParamInterface<SplineCase> {};

TEST_P(SplineTest, PointLandsWhereTheWeightsPutIt) {
  keySlot = 3;  // draws slots 3, 4, 0, 1; slot 2 is under construction
  pointDirs[0] = {1.0f, 0.0f, 0.0f};
  pointColors[0][0] = pointColors[0][1] = pointColors[0][2] = pointColors[0][3] = 1.0f;
  keyRadii[3][0] = 1.6f;
  keyRadii[4][0] = 0.2f;
  keyRadii[0][0] = 1.0f;
  keyRadii[1][0] = -0.4f;
  keyRadii[2][0] = 100.0f;
  phase = GetParam().phase;
  clearBackBuffer(0);
  renderFrame();
  std::vector<uint8_t> px = readBackBuffer(kSize, kSize);

  double sumX = 0, sumY = 0;
  int lit = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (px[(y * kSize + x) * 3] > 128) sumX += x + 0.5, sumY += y + 0.5, ++lit;
  ASSERT_EQ(lit, 36) << "one 6×6 point";
  // Seen from 3 units away with a 60° field of view, x lands at
  // ndc = x / (3·tan 30°).
  double ndc = GetParam().radius / (3.0 * std::tan(M_PI / 6.0));
  EXPECT_NEAR(sumX / lit, (ndc + 1.0) * 0.5 * kSize, 0.75);
  EXPECT_NEAR(sumY / lit, kSize * 0.5, 0.75);
}

INSTANTIATE_TEST_SUITE_P(Phases, SplineTest,
                         ::testing::Values(SplineCase{0, 0.2f},          // weights (0, 1, 0, 0)
                                           SplineCase{300, 0.296875f},   // (−0.0703125, 0.8671875, 0.2265625, −0.0234375)
                                           SplineCase{600, 0.6f},        // (−0.0625, 0.5625, 0.5625, −0.0625)
                                           SplineCase{900, 0.903125f})); // (−0.0234375, 0.2265625, 0.8671875, −0.0703125)

TEST_F(RenderTest, NegativeRadiusPutsThePointBeyondTheCentre) {
  pointDirs[0] = {1.0f, 0.0f, 0.0f};
  pointColors[0][0] = pointColors[0][1] = pointColors[0][2] = pointColors[0][3] = 1.0f;
  keyRadii[1][0] = -0.6f;  // phase 0 draws slot keySlot + 1 alone
  clearBackBuffer(0);
  renderFrame();
  std::vector<uint8_t> px = readBackBuffer(kSize, kSize);
  double ndc = -0.6 / (3.0 * std::tan(M_PI / 6.0));
  int x = static_cast<int>((ndc + 1.0) * 0.5 * kSize);
  EXPECT_GT(px[(kSize / 2 * kSize + x) * 3], 128);
}

TEST_F(RenderTest, LeavesTheProjectionAsItFoundItAndRaisesNoError) {
  GLfloat before[16], after[16];
  glGetFloatv(GL_PROJECTION_MATRIX, before);
  renderFrame();
  glGetFloatv(GL_PROJECTION_MATRIX, after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// 60° vertical field of view: the y scale is cot 30° = √3 and the x scale
// that divided by the aspect; a zero side must not make either non-finite.
TEST_F(RenderTest, ProjectionFollowsTheWindowAndSurvivesZeroSides) {
  struct Size { int w, h; double xScale; } sizes[] = {
      {1280, 720, std::sqrt(3.0) * 720.0 / 1280.0}, {200, 200, std::sqrt(3.0)}, {640, 0, std::sqrt(3.0) / 640.0}, {0, 480, std::sqrt(3.0) * 480.0}};
  for (const Size& s : sizes) {
    resizeShow(s.w, s.h);
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    for (float v : m) EXPECT_TRUE(std::isfinite(v)) << s.w << "x" << s.h;
    EXPECT_NEAR(m[5], std::sqrt(3.0), 1e-5);
    EXPECT_NEAR(m[0] / s.xScale, 1.0, 1e-5) << s.w << "x" << s.h;
  }
  resizeShow(kSize, kSize);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A 200×200 drawable standing for a larger or smaller square screen: the
// picture scaled by f = 200 / its side, points of 6f pixels drawn ⌈6f⌉
// wide. Four lit points (colour and alpha 1) at the centre. Below a pixel,
// at 2400 (6f = 0.5), each covers a quarter of a pixel: gathered, the four
// quarters light the centre pixel exactly full; drawn instead (the gathering
// limit lowered below the pane), a quarter of the points is drawn (hits
// 0.25 × 400,000 / 40,000 = 2.5 a pixel, under twice 2.25: each at the
// design's weight), so one of the four lights one pixel, also full. At 4800
// (6f = 0.25) gathered light is a quarter: level 64 in one pixel.
// The screen's view is squeezed to the drawable: a 1600×900 screen gives the
// projection its aspect. 0×0 is the drawable itself again.
TEST_F(RenderTest, PointsFollowTheScreenTheDrawableStandsFor) {
  for (int i = 0; i < 4; ++i) {
    pointDirs[i] = {0.0f, 0.0f, 0.0f};
    pointColors[i][0] = pointColors[i][1] = pointColors[i][2] = pointColors[i][3] = 1.0f;
  }
  struct Case { int screen; int gatherLimit; float size; int lit; int brightest; } cases[] = {
      {600, kSize * kSize, 2.0f, 4, 255}, {200, kSize * kSize, 6.0f, 36, 255}, {100, kSize * kSize, 12.0f, 144, 255},
      {2400, kSize * kSize, 1.0f, 1, 255}, {2400, kSize * kSize - 1, 1.0f, 1, 255}, {4800, kSize * kSize, 1.0f, 0, 64}};
  for (const Case& c : cases) {
    setGatheredPixelLimit(c.gatherLimit);
    setPictureStandsFor(c.screen, c.screen);
    resizeShow(kSize, kSize);
    clearBackBuffer(0);
    renderFrame();
    GLfloat size = 0.0f;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(size, c.size) << "standing for " << c.screen;
    std::vector<uint8_t> px = readBackBuffer(kSize, kSize);
    int lit = 0, brightest = 0;
    for (size_t k = 0; k < px.size(); k += 3) {
      lit += px[k] > 128;
      brightest = std::max(brightest, static_cast<int>(px[k]));
    }
    EXPECT_EQ(lit, c.lit) << "standing for " << c.screen << ", gathering up to " << c.gatherLimit;
    EXPECT_EQ(brightest, c.brightest) << "standing for " << c.screen << ", gathering up to " << c.gatherLimit;
  }
  setGatheredPixelLimit(512 * 512);
  setPictureStandsFor(1600, 900);
  resizeShow(kSize, kSize);
  GLfloat m[16];
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  EXPECT_NEAR(m[0], std::sqrt(3.0) * 900.0 / 1600.0, 1e-5);
  setPictureStandsFor(0, 0);
  resizeShow(kSize, kSize);
  GLfloat size = 0.0f;
  glGetFloatv(GL_POINT_SIZE, &size);
  EXPECT_EQ(size, kPointSize);
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  EXPECT_NEAR(m[0], std::sqrt(3.0), 1e-5);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
