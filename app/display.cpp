// The GL state the whole program relies on, and the projection.

#include <GL/gl.h>
#include <GL/glu.h>

#include "app/shell.h"
#include "render/render.h"

void setFixedGlState() {
  // Blending is the only capability: no depth test, no point smoothing, and
  // the colour buffer is never cleared (the renderer fades it instead).
  glEnable(GL_BLEND);
  glPointSize(kPointSize);
}

void onReshape(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A side of 0 (a minimised window, a host that reports nothing) would make
  // the aspect 0 or infinite and the matrix non-finite; count it as 1 pixel.
  float w = static_cast<float>(width > 0 ? width : 1);
  float h = static_cast<float>(height > 0 ? height : 1);
  gluPerspective(60.0, w / h, static_cast<double>(0.1f), 40.0);
  // The matrix mode stays GL_PROJECTION; the renderer sets its own modes.
  // The kept picture has the old size (and after the full-screen switch the
  // buffer holds nothing useful): the next frame starts from black.
  resetTrails(width, height, driverTakesAnyTextureSize());
}
