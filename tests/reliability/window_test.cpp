// Window faults in a real Mesa window: the window resized again and again,
// to tiny, odd, large and empty sizes, with frames drawn in between. Every
// resize and every frame must leave GL without an error.

#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <chrono>
#include <string>
#include <thread>

#include "show/show.h"
#include "show/show_internal.h"
#include "stores/stores.h"
#include "camera/camera.h"
#include "render/render.h"
#include "tests/support/gl_window.h"
#include "tests/support/scripted_platform.h"
#include "world/world.h"

static std::string glErrors() {
  std::string found;
  for (GLenum e; (e = glGetError()) != GL_NO_ERROR;) found += std::to_string(e) + " ";
  return found;
}

// Waits (up to 60 s) until the server has applied a resize asked for with
// glutReshapeWindow and the toolkit has seen it.
static void settle(int width, int height) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (glutGet(GLUT_WINDOW_WIDTH) != width || glutGet(GLUT_WINDOW_HEIGHT) != height) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "window never became " << width << "x" << height;
      return;
    }
    glutMainLoopEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(WindowFaults, ResizesWithFramesBetweenRaiseNoGlError) {
  openTestWindow(64);
  resetScriptedPlatform();
  resetCamera();
  buildWorld();
  keySlot = 0;
  smoothedFrameTime = 0.017f;
  glErrors();

  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  struct Size {
    int w, h;
  };
  // Sizes the window takes; then sizes only a host's report can bring: an
  // empty side, and a side wider than the driver can keep as a texture.
  const Size windowSizes[] = {{1, 1},    {17, 913}, {913, 17}, {2, 3},  {640, 480},
                              {1, 1},    {1280, 720}, {4096, 64}, {1, 999}, {333, 777}};
  const Size reportedSizes[] = {{0, 0}, {0, 240}, {240, 0}, {maxTexture + 1, 8}, {8, maxTexture + 1}};

  auto resizeAndDraw = [](Size s, bool resizeWindow) {
    if (resizeWindow) {
      glutReshapeWindow(s.w, s.h);
      settle(s.w, s.h);
    }
    resizeShow(s.w, s.h);
    std::string afterReshape = glErrors();
    for (int frame = 0; frame < 2; ++frame) {
      updateCamera();
      advanceKeyRing();
      ++stepCount;
      renderFrame();
    }
    std::string afterFrames = glErrors();
    EXPECT_EQ(afterReshape, "") << s.w << "x" << s.h << ": after onReshape";
    EXPECT_EQ(afterFrames, "") << s.w << "x" << s.h << ": after two frames";
  };
  for (Size s : windowSizes) resizeAndDraw(s, true);
  for (Size s : reportedSizes) resizeAndDraw(s, false);
  resizeAndDraw({64, 64}, true);
}
