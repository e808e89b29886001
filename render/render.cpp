#include "render/render.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "app/state.h"

// Darkens the whole picture by exp(−f/0.03) for a smoothed frame time of f
// seconds: a 30 ms time constant whatever the frame rate. Drawn in device
// coordinates, with both matrices saved and restored around it.
static void fadePicture() {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();

  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // −33.333336 is −1 divided by the single-precision 0.03.
  float alpha = 1.0f - static_cast<float>(std::exp(static_cast<double>(-33.333336f * smoothedFrameTime)));
  glColor4f(0.0f, 0.0f, 0.0f, alpha);
  glBegin(GL_QUADS);
  glVertex3f(-1.0f, -1.0f, 0.0f);
  glVertex3f(1.0f, -1.0f, 0.0f);
  glVertex3f(1.0f, 1.0f, 0.0f);
  glVertex3f(-1.0f, 1.0f, 0.0f);
  glEnd();
  // From here on every fragment adds its colour, weighted by its alpha.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

static void placeCamera() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(eye.x, eye.y, eye.z, lookTarget.x, lookTarget.y, lookTarget.z, 0.0, 1.0, 0.0);
}

// Uniform Catmull–Rom weights for t = phase/1200: the curve passes through
// the second key at t = 0 and reaches the third at t = 1.
static void splineWeights(float w[4]) {
  float t = static_cast<float>(phase) * 0.00083333335f;
  float t2 = t * t;
  float t3 = t2 * t;
  w[0] = t2 - 0.5f * t3 - 0.5f * t;
  w[1] = 1.5f * t3 - 2.5f * t2 + 1.0f;
  w[2] = 2.0f * t2 - 1.5f * t3 + 0.5f * t;
  w[3] = 0.5f * t3 - 0.5f * t2;
}

// Every point at its blended radius along its direction; a negative radius
// puts it on the far side of the centre. The slot after these four is the
// one being built and is never drawn.
static void drawPoints() {
  float w[4];
  splineWeights(w);
  const float* s0 = keyRadii[keySlot];
  const float* s1 = keyRadii[(keySlot + 1) % kKeySlotCount];
  const float* s2 = keyRadii[(keySlot + 2) % kKeySlotCount];
  const float* s3 = keyRadii[(keySlot + 3) % kKeySlotCount];
  glBegin(GL_POINTS);
  for (int j = 0; j < kPointCount; ++j) {
    float r = s0[j] * w[0] + s1[j] * w[1] + s3[j] * w[3] + s2[j] * w[2];
    Float3 p = pointDirs[j] * r;
    glColor4fv(pointColors[j]);
    glVertex3fv(&p.x);
  }
  glEnd();
}

void renderFrame() {
  fadePicture();
  placeCamera();
  drawPoints();
  glFlush();
  presentFrame();
}
