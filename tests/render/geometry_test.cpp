// Where the renderer puts the points, read back exactly through GL's
// feedback mode (window coordinates of every point, no rasterising), and the
// projection's planes.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "render/render.h"
#include "render/render_internal.h"
#include "show/show.h"
#include "stores/stores.h"
#include "tests/support/gl_window.h"
#include "tests/support/world_stores.h"

namespace {

constexpr int kSize = 128;
// Each point comes back as a token and x, y, z; the two full-screen quads
// (kept picture, fade) add a few dozen more values.
constexpr int kFeedbackFloats = kPointCount * 4 + 1024;
GLfloat feedback[kFeedbackFloats];

// The points' window coordinates, in drawing order, from one pass of draw()
// in feedback mode.
template <typename Draw>
std::vector<float> pointsOf(Draw draw) {
  glFeedbackBuffer(kFeedbackFloats, GL_3D, feedback);
  glRenderMode(GL_FEEDBACK);
  draw();
  GLint n = glRenderMode(GL_RENDER);
  std::vector<float> points;
  for (GLint i = 0; i < n;) {
    GLint token = static_cast<GLint>(feedback[i++]);
    if (token == GL_POINT_TOKEN) {
      points.insert(points.end(), feedback + i, feedback + i + 3);
      i += 3;
    } else if (token == GL_POLYGON_TOKEN) {
      i += 1 + static_cast<GLint>(feedback[i]) * 3;
    } else {
      ADD_FAILURE() << "feedback token " << token;
      break;
    }
  }
  return points;
}

// The points where the blend with the given weights, summed in the stated
// order (s0·w0 + s1·w1 + s3·w3 + s2·w2), puts them, through the same camera.
std::vector<float> expectedPoints(const double w[4]) {
  const float* s[4];
  for (int k = 0; k < 4; ++k) s[k] = keyRadii[(keySlot + k) % kKeySlotCount];
  const float w0 = static_cast<float>(w[0]), w1 = static_cast<float>(w[1]), w2 = static_cast<float>(w[2]),
              w3 = static_cast<float>(w[3]);
  return pointsOf([&] {
    placeCamera();
    glBegin(GL_POINTS);
    for (int j = 0; j < kPointCount; ++j) {
      float r = s[0][j] * w0 + s[1][j] * w1 + s[3][j] * w3 + s[2][j] * w2;
      Float3 d = pointDirs[j];
      glVertex3f(d.x * r, d.y * r, d.z * r);
    }
    glEnd();
  });
}

class GeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    openTestWindow(kSize);
    resizeShow(kSize, kSize);
    resetWorldStores();
    smoothedFrameTime = 0.017f;
    // Far enough out that every point is in view, none clipped.
    eye = {0.3f, 0.4f, 9.0f};
    lookTarget = {0.0f, 0.1f, 0.0f};
    // Every point its own direction, every slot its own radii in 0.3..1.5, so
    // that any other weight or slot moves points.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), radius(0.3f, 1.5f);
    for (int j = 0; j < kPointCount; ++j) {
      Float3 d{unit(rng), unit(rng), unit(rng)};
      float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) + 1e-3f;
      pointDirs[j] = {d.x / n, d.y / n, d.z / n};
      for (int s = 0; s < kKeySlotCount; ++s) keyRadii[s][j] = radius(rng);
    }
  }
};

struct Weights {
  int phase;
  double w[4];  // the stated, exact weights for t = phase / 1200
};
const Weights kStatedWeights[] = {
    {0, {0.0, 1.0, 0.0, 0.0}},
    {300, {-0.0703125, 0.8671875, 0.2265625, -0.0234375}},
    {600, {-0.0625, 0.5625, 0.5625, -0.0625}},
    {900, {-0.0234375, 0.2265625, 0.8671875, -0.0703125}},
};

TEST_F(GeometryTest, EveryPointSitsWhereTheStatedSplineWeightsPutIt) {
  for (int slot : {0, 3}) {
    for (const Weights& c : kStatedWeights) {
      SCOPED_TRACE(::testing::Message() << "keySlot " << slot << ", phase " << c.phase);
      keySlot = slot;
      phase = c.phase;
      std::vector<float> drawn = pointsOf(renderFrame);
      ASSERT_EQ(drawn.size(), static_cast<size_t>(kPointCount) * 3) << "every point drawn, none clipped";
      std::vector<float> expected = expectedPoints(c.w);
      size_t differing = 0;
      for (size_t i = 0; i < drawn.size(); i += 3) differing += std::memcmp(&drawn[i], &expected[i], 3 * sizeof(float)) != 0;
      EXPECT_EQ(differing, 0u) << "points off the stated spline";
    }
  }
}

TEST_F(GeometryTest, SplineWeightsAreTheStatedOnesAndMoveWithEveryStep) {
  for (const Weights& c : kStatedWeights) {
    SCOPED_TRACE(c.phase);
    phase = c.phase;
    float w[4];
    splineWeights(w);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(w[k], static_cast<float>(c.w[k])) << "weight " << k;
  }
  // One step on, every weight but the ones fixed at zero moves.
  phase = 301;
  float next[4];
  splineWeights(next);
  for (int k = 0; k < 4; ++k) EXPECT_NE(next[k], static_cast<float>(kStatedWeights[1].w[k])) << "weight " << k;
}

// gluPerspective(60°, aspect, near, far) puts −(far + near)/(far − near) and
// −2·far·near/(far − near) into the matrix: with the near plane at the
// single-precision 0.1 widened and the far plane at 40.
TEST_F(GeometryTest, ProjectionHasItsNearAndFarPlanes) {
  resizeShow(kSize, kSize);
  GLdouble m[16];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  const double n = static_cast<double>(0.1f), f = 40.0;
  EXPECT_NEAR(m[10], -(f + n) / (f - n), 1e-6);
  EXPECT_NEAR(m[14], -2.0 * f * n / (f - n), 1e-6);
  EXPECT_EQ(m[11], -1.0);
}

}  // namespace
