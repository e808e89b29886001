// The driver's floor for start-up and memory: the smallest GLUT program that
// opens the screensaver's window (1280×720 at the top-left corner, double-
// buffered RGB, switched to full screen) with its GL state (blending, 6-pixel
// points) and draws 400,000 points in immediate mode every frame, from arrays
// of the screensaver's sizes (directions, colours, five key slots and a table
// the size of the ring-wave table, all written at start). The directions are
// random, the radii fixed; there is no world build, no camera flight, no
// fade and no kept picture. Like the screensaver it ignores its command line.
//
// The camera stands 3 units from a sphere of radius 1.36, so every point is
// on screen. On Mesa's llvmpipe the memory kept for binned points grows with
// the number of points on screen (from 2 units, with part of the sphere off
// screen, the peak is about 14 MiB lower), and the screensaver's opening
// burst has every point on screen, so this is the floor for its peak.

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "stores/stores.h"

static float dirs[kPointCount][3];
static float colors[kPointCount][4];
static float radii[kKeySlotCount][kPointCount];
static float table[kRingRows][kRingColumns];

static void fillArrays() {
  uint32_t x = 2463534242u;  // xorshift32
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<float>(x >> 8) * (2.0f / 16777216.0f) - 1.0f;
  };
  for (int j = 0; j < kPointCount; ++j) {
    float z = next();
    float a = 3.1415927f * next();
    float s = std::sqrt(1.0f - z * z);
    dirs[j][0] = s * std::cos(a);
    dirs[j][1] = z;
    dirs[j][2] = s * std::sin(a);
    colors[j][0] = 0.5f * dirs[j][0] + 0.6f;
    colors[j][1] = 0.5f * dirs[j][1] + 0.6f;
    colors[j][2] = 0.5f * dirs[j][2] + 0.6f;
    colors[j][3] = 0.008f;
    for (int slot = 0; slot < kKeySlotCount; ++slot) radii[slot][j] = 1.36f;
  }
  for (auto& row : table)
    for (float& v : row) v = 1.0f;
}

static void onResize(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60.0, static_cast<double>(width) / (height > 0 ? height : 1), 0.1, 40.0);
}

static void drawFrame() {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0.0, 0.3, 3.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
  const float w[4] = {-0.0625f, 0.5625f, 0.5625f, -0.0625f};
  glBegin(GL_POINTS);
  for (int j = 0; j < kPointCount; ++j) {
    float r = radii[0][j] * w[0] + radii[1][j] * w[1] + radii[3][j] * w[3] + radii[2][j] * w[2];
    glColor4fv(colors[j]);
    glVertex3f(dirs[j][0] * r, dirs[j][1] * r, dirs[j][2] * r);
  }
  glEnd();
  glFlush();
  glutSwapBuffers();
}

int main() {
  static char emptyArg[] = "";
  static char* argv[] = {emptyArg, nullptr};
  int argc = 1;
  glutInit(&argc, argv);
  glutInitWindowSize(1280, 720);
  glutInitWindowPosition(0, 0);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutCreateWindow("points floor");
  glutFullScreen();
  glEnable(GL_BLEND);
  glPointSize(6.0f);
  fillArrays();
  glutDisplayFunc([] {});
  glutReshapeFunc(onResize);
  glutIdleFunc(drawFrame);
  glutMainLoop();
  return 0;
}
