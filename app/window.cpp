// The one toolkit window and the handler registrations.

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "app/leak_check.h"
#include "app/shell.h"
#include "render/render.h"

void openWindow() {
  // The command line is never looked at: whatever switches a screensaver
  // host passes, every start shows the full-screen animation.
  static char emptyArg[] = "";
  static char* argv[] = {emptyArg, nullptr};
  int argc = 1;
  glutInit(&argc, argv);  // without a display, freeglut says so and exits with status 1
  checkLeaksBeforeToolkitExit();  // sanitizer builds only
  glutInitWindowSize(kWindowWidth, kWindowHeight);
  glutInitWindowPosition(0, 0);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutCreateWindow(kWindowTitle);
  if (glGetString(GL_VERSION) == nullptr) {
    std::fprintf(stderr, "quillora: no usable OpenGL context on this display\n");
    std::exit(1);
  }
  glutFullScreen();
}

void onDisplay() {}

void registerHandlers() {
  glutDisplayFunc(onDisplay);
  glutSpecialFunc(onSpecialKey);
  glutKeyboardFunc(onKeyboard);
  glutMouseFunc(onMouseButton);
  glutMotionFunc(onMouseMove);
  glutPassiveMotionFunc(onMouseMove);
  glutReshapeFunc(onReshape);
  glutIdleFunc(onIdle);
}

void presentFrame() { glutSwapBuffers(); }
