#include "tests/support/gl_window.h"

#include <GL/freeglut.h>

#include <chrono>
#include <thread>

#include "frontends/glut/leak_check.h"
#include "render/render.h"
#include "show/show.h"

void openTestWindow(int size) {
  static bool open = false;
  if (open) return;
  open = true;
  static char name[] = "quillora-test";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  glutInit(&argc, argv);
  checkLeaksBeforeToolkitExit();
  glutInitWindowSize(size, size);
  glutInitWindowPosition(0, 0);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutCreateWindow("quillora-test");
  // Wait (up to 60 s) for the server to map the window, so that the default
  // framebuffer is backed: the toolkit reports it visible, then asks for
  // its first display.
  static bool displayed = false;
  glutDisplayFunc([] { displayed = true; });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!displayed && std::chrono::steady_clock::now() < deadline) {
    glutMainLoopEvent();
    if (!displayed) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  glutDisplayFunc([] {});
  setFixedGlState();
  resizeShow(size, size);
}

std::vector<uint8_t> readBackBuffer(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

void clearBackBuffer(int level) {
  glDrawBuffer(GL_BACK);
  float v = static_cast<float>(level) / 255.0f;
  glClearColor(v, v, v, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void presentTestWindow() { glutSwapBuffers(); }
