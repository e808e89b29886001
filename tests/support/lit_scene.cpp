#include "tests/support/lit_scene.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <random>

#include "stores/stores.h"

void lightScene() {
  std::memset(pointColors, 0, sizeof pointColors);
  std::memset(pointDirs, 0, sizeof pointDirs);
  std::memset(keyRadii, 0, sizeof keyRadii);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int j = 0; j < 20000; ++j) {
    float z = 2.0f * unit(rng) - 1.0f;
    float a = 6.2831853f * unit(rng);
    float s = std::sqrt(1.0f - z * z);
    pointDirs[j] = {s * std::cos(a), s * std::sin(a), z};
    for (int c = 0; c < 3; ++c) pointColors[j][c] = 0.1f + unit(rng);
    pointColors[j][3] = 0.25f;
    for (int slot = 0; slot < kKeySlotCount; ++slot) keyRadii[slot][j] = 0.5f + 0.6f * unit(rng);
  }
}

void poseFrame(int k) {
  keySlot = 1;
  phase = (k * 53) % kStepsPerKey;
  float angle = 0.07f * static_cast<float>(k);
  eye = {2.6f * std::sin(angle), 0.4f, 2.6f * std::cos(angle)};
  lookTarget = {0.05f * std::sin(3.0f * angle), 0.0f, 0.0f};
  smoothedFrameTime = 0.0168f + 0.0004f * static_cast<float>(k % 3);
}

void drawIntoBackBuffer(int width, int height, const unsigned char* rgba) {
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_BLEND);
  glDrawBuffer(GL_BACK);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glRasterPos2f(-1.0f, -1.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}
