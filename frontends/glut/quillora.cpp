// quillora: the show full screen in a GLUT window, ended by any key, button
// or pointer movement once armed.

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "frontends/glut/leak_check.h"
#include "platform/platform.h"
#include "render/render.h"
#include "show/show.h"

static Window showWindow = 0;         // the X window the show draws into
static bool windowDestroyed = false;  // an X request on it failed: someone else destroyed it
static XErrorHandler otherErrors = nullptr;

// A host (or xdotool windowclose) may destroy the window under the program;
// every request on it then fails. That is the end of the show, not an error:
// noted here, and the program exits quietly from its next handler. Errors
// about anything else go to the handler that was there before.
static int onXError(Display* display, XErrorEvent* error) {
  if (showWindow != 0 && error->resourceid == showWindow) {
    windowDestroyed = true;
    return 0;
  }
  return otherErrors != nullptr ? otherErrors(display, error) : 0;
}

static void failWith(const char* message) {
  std::fprintf(stderr, "quillora: %s\n", message);
  std::exit(1);
}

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
  // freeglut picks the deepest colour buffer the display offers.
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutCreateWindow(kShowTitle);
  if (glGetString(GL_VERSION) == nullptr) failWith("no usable OpenGL context on this display");
  showWindow = glXGetCurrentDrawable();
  otherErrors = XSetErrorHandler(onXError);
  glutFullScreen();
}

// Fewer than 8 bits per colour channel would leave the screen black; the
// picture is then built offscreen and copied to the window.
static void choosePictureBuffer() {
  if (drawBufferHoldsEightBits()) return;
  if (!startOffscreenPicture(glutGetProcAddress))
    failWith("this display has fewer than 8 bits per colour channel and its OpenGL has no framebuffer objects");
}

static void present() {
  presentOffscreenPicture();  // nothing unless the picture is offscreen
  glutSwapBuffers();
}

static void endIfWindowDestroyed() {
  if (windowDestroyed) std::exit(0);
}

static void onDisplay() {}  // every frame is drawn by onIdle
static void onIdle() {
  endIfWindowDestroyed();
  idleShow(present);
}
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
  platformOpenStandardStreams();  // before any file or socket is opened: none may become stderr
  beginShow(platformWallSeconds());  // the world is built while the window opens
  openWindow();
  choosePictureBuffer();
  glutSetCursor(GLUT_CURSOR_NONE);
  finishShow();
  registerHandlers();
  glutMainLoop();
  return 0;
}
