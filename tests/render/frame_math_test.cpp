// The camera's matrices that the WebGL renderer hands its shader are the ones
// GLU gives the desktop renderer: gluLookAt's model-view and gluPerspective's
// projection, read back from GL's matrix stacks after the desktop renderer
// set them, for flights and drawable shapes of every kind.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>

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

}  // namespace
