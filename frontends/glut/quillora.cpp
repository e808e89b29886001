// quillora: the show full screen in a GLUT window, ended by any key, button
// or pointer movement once armed.

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "frontends/glut/leak_check.h"
#include "platform/platform.h"
#include "show/show.h"

static void openWindow() {
  // The command line is never looked at: whatever switches a screensaver
  // host passes, every start shows the full-screen animation.
  static char emptyArg[] = "";
  static char* argv[] = {emptyArg, nullptr};
  int argc = 1;
  glutInit(&argc, argv);  // without a display, freeglut says so and exits with status 1
  checkLeaksBeforeToolkitExit();  // sanitizer builds only
  glutInitWindowSize(kFirstWindowWidth, kFirstWindowHeight);
  glutInitWindowPosition(0, 0);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutCreateWindow(kShowTitle);
  if (glGetString(GL_VERSION) == nullptr) {
    std::fprintf(stderr, "quillora: no usable OpenGL context on this display\n");
    std::exit(1);
  }
  glutFullScreen();
}

static void present() { glutSwapBuffers(); }

static void onDisplay() {}  // every frame is drawn by onIdle
static void onIdle() { idleShow(present); }
static void onReshape(int width, int height) { resizeShow(width, height); }
static void onKeyboard(unsigned char, int, int) { if (pressEndsShow()) std::exit(0); }
static void onSpecialKey(int, int, int) { if (pressEndsShow()) std::exit(0); }
static void onMouseButton(int, int, int, int) { if (pressEndsShow()) std::exit(0); }
static void onMouseMove(int x, int y) { if (motionEndsShow(x, y)) std::exit(0); }

static void registerHandlers() {
  glutDisplayFunc(onDisplay);
  glutSpecialFunc(onSpecialKey);
  glutKeyboardFunc(onKeyboard);
  glutMouseFunc(onMouseButton);
  glutMotionFunc(onMouseMove);
  glutPassiveMotionFunc(onMouseMove);
  glutReshapeFunc(onReshape);
  glutIdleFunc(onIdle);
}

int main() {
  beginShow(platformWallSeconds());  // the world is built while the window opens
  openWindow();
  glutSetCursor(GLUT_CURSOR_NONE);
  finishShow();
  registerHandlers();
  glutMainLoop();
  return 0;
}
