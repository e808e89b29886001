// quillora: the show full screen in a GLUT window, ended by any key, button
// or pointer movement once armed.

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/glut/leak_check.h"
#include "frontends/glut/options.h"
#include "frontends/glut/plain_window.h"
#include "frontends/x11/connection.h"
#include "frontends/x11/monitors.h"
#include "frontends/x11/window_picture.h"
#include "frontends/x11/window_state.h"
#include "frontends/x11/x_errors.h"
#include "frontends/x11/xft_dpi.h"
#include "platform/platform.h"
#include "render/render.h"
#include "show/show.h"

static Window showWindow = 0;        // the X window the show draws into; 0 while glutCreateWindow makes it
static int glxErrorBase = 0;         // the first of GLX's error codes
static XErrorHandler otherErrors = nullptr;

// Whether the error says the show's window does not exist. While
// glutCreateWindow is making it, its id is not known yet, but it is the one
// window made on the toolkit's connection.
static bool saysWindowGone(const XErrorEvent* error) {
  if (!saysNoSuchWindow(*error, glxErrorBase)) return false;
  return showWindow != 0 ? error->resourceid == showWindow : madeOnConnection(error->display, error->resourceid);
}

// A host (or xdotool windowclose) may destroy the window under the program;
// every request on it then fails. That is the end of the show, not an error,
// and it ends here and now, quietly: the handler must not return into the GL
// driver, which would go on with the failed request's answer (Mesa 22 takes
// the uninitialised size of a failed XGetGeometry for the drawable's,
// reallocates its buffers to it, and its rasteriser threads then write
// outside them). Nothing is flushed or cleaned up on the way out: the
// toolkit's exit handler would only make more requests on the window that
// is gone. Another client's window that does not exist is that client's
// business and ends nothing: a window manager's check window that goes as
// the toolkit reads its property (onToolkitError says what the toolkit then
// makes of the read). Any other error goes to the handler that was there
// before (Xlib's: the error said, status 1).
static int onXError(Display* display, XErrorEvent* error) {
  if (saysWindowGone(error)) std::_Exit(0);
  if (saysNoSuchWindow(*error, glxErrorBase)) return 0;
  return otherErrors != nullptr ? otherErrors(display, error) : 0;
}

static void failWith(const char* message) {
  std::fprintf(stderr, "quillora: %s\n", message);
  std::exit(1);
}

// The toolkit's own errors end the program, as the toolkit would end it, but
// for one: a property of a window that went as it was read (the error let
// pass by onXError) fails freeglut's read of it, which it calls an internal
// error. Xlib hands back a failed read as no property at all (none of
// anything, from libX11 1.6 on), and that is what freeglut, let go on, makes
// of it: a window manager's check window gone is no window manager.
static void onToolkitError(const char* format, va_list arguments) {
  char message[512];
  std::vsnprintf(message, sizeof message, format, arguments);
  if (std::strstr(message, "<XGetWindowProperty fail") != nullptr) return;  // freeglut 3.4 spells it "failled"
  std::fprintf(stderr, "quillora: freeglut: %s\n", message);
  std::exit(1);
}

// Installed before the toolkit's first request, as the toolkit reads other
// clients' windows as it starts and the driver asks for the window's size as
// soon as its context is made current on it.
static void watchForWindowGone() {
  otherErrors = XSetErrorHandler(onXError);
  glutInitErrorFunc(onToolkitError);
}

// Once the window and its context exist: its id, GLX's error codes, and our
// handler still first (should the toolkit have set one of its own, errors
// about anything else now go to that).
static void knowShowWindow() {
  showWindow = glXGetCurrentDrawable();
  int eventBase = 0;
  if (!glXQueryExtension(glXGetCurrentDisplay(), &glxErrorBase, &eventBase)) glxErrorBase = 0;
  XErrorHandler previous = XSetErrorHandler(onXError);
  if (previous != onXError) otherErrors = previous;
}

// The program's own connection beside the toolkit's, opened before it and
// kept for the show's life. An X server that resets when its last client
// leaves (every one started without -noreset: xinit's, startx's, a kiosk's,
// Xvfb's) would otherwise reset between a short connection of ours and the
// toolkit's, and hang up the toolkit's as it opens. It does the stale check's
// clean-up before the toolkit starts, and then hears the monitors' changes,
// as the toolkit keeps its own connection's events to itself.
static Display* ownConnection = nullptr;

static void openOwnConnection() {
  ownConnection = openXDisplay();
  if (ownConnection == nullptr) failWith("cannot open the X display (is DISPLAY set?)");
}

// A window manager that was killed leaves the root's
// _NET_SUPPORTING_WM_CHECK naming its check window, which went with its
// connection. freeglut reads that window's property as it starts, and the
// read fails (BadWindow, about another client's window): freeglut would end
// there ("Internal error <XGetWindowProperty failled>", status 1) but for
// onXError and onToolkitError, which let it go on as with no window manager.
// A property naming no window tells no client anything (a window manager
// that starts sets its own), so it is removed first, with the server grabbed
// so that none is set between the look and the removal; a live window
// manager's is never touched (should it quit before freeglut reads it, the
// two handlers see to the failed read).
static bool lookedUpMissing = false;
static int onLookUpError(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow) lookedUpMissing = true;
  return 0;
}

static Window windowNamedBy(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && count == 1)
    named = *reinterpret_cast<unsigned long*>(data);
  if (data != nullptr) XFree(data);
  return named;
}

static void clearStaleWindowManagerCheck(Display* display) {
  XErrorHandler previous = XSetErrorHandler(onLookUpError);
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Window root = DefaultRootWindow(display);
  XGrabServer(display);
  Window named = windowNamedBy(display, root, check);
  if (named != 0) {
    XWindowAttributes attributes;
    lookedUpMissing = false;
    XGetWindowAttributes(display, named, &attributes);
    XSync(display, False);
    if (lookedUpMissing) XDeleteProperty(display, root, check);
  }
  XUngrabServer(display);
  XSync(display, False);
  XSetErrorHandler(previous);
}

static void openWindow() {
  // The command line is quillora's (answerCommandLine), not the toolkit's:
  // freeglut is given none of it.
  static char emptyArg[] = "";
  static char* argv[] = {emptyArg, nullptr};
  int argc = 1;
  clearStaleWindowManagerCheck(ownConnection);
  watchForWindowGone();
  glutInit(&argc, argv);
  checkLeaksBeforeToolkitExit();  // sanitizer builds only
  glutInitWindowSize(kFirstWindowWidth, kFirstWindowHeight);
  glutInitWindowPosition(0, 0);
  // freeglut picks the deepest colour buffer the display offers.
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutCreateWindow(kShowTitle);
  if (glGetString(GL_VERSION) == nullptr) failWith("no usable OpenGL context on this display");
  knowShowWindow();
  // Points of 6 of the desktop's logical pixels, as on Windows and Wayland.
  setPointScale(xftDesktopScale(glXGetCurrentDisplay(), "quillora"));
  glutFullScreen();
}

// Fewer than 8 bits per colour channel would leave the screen black; the
// picture is then built offscreen and copied to the window.
static void choosePictureBuffer() {
  if (drawBufferHoldsEightBits()) return;
  if (!startOffscreenPicture(glutGetProcAddress))
    failWith("this display has fewer than 8 bits per colour channel and its OpenGL has no framebuffer objects");
}

// Where the CPU drawer's pictures go straight to the window, there is no
// GL frame to swap.
static bool putsPictures = false;

static void present() {
  if (putsPictures) {
    putWindowPicture(finishedCpuPicture());
    return;
  }
  presentOffscreenPicture();  // nothing unless the picture is offscreen
  glutSwapBuffers();
}

// freeglut chooses the window's GLX configuration itself and has no way to
// ask for one whose swap copies (its display string knows no swap method),
// so the configuration it chose is asked: where it promises a copying swap
// (GLX_SWAP_COPY_OML), the swap is tried and frames may be drawn in place.
// (On Xvfb's Mesa, freeglut's choice says GLX_SWAP_UNDEFINED_OML: the kept
// picture.) Before the offscreen picture, which would take the draw buffer.
static bool configSwapCopies() {
  Display* display = glXGetCurrentDisplay();
  GLXContext context = glXGetCurrentContext();
  int major = 0, minor = 0, id = 0;
  if (display == nullptr || context == nullptr || !glXQueryVersion(display, &major, &minor) ||
      (major == 1 && minor < 3) || glXQueryContext(display, context, GLX_FBCONFIG_ID, &id) != Success)
    return false;
  const int wanted[] = {GLX_FBCONFIG_ID, id, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), wanted, &count);
  int method = 0;
  bool copies = configs != nullptr && count > 0 &&
                glXGetFBConfigAttrib(display, configs[0], GLX_SWAP_METHOD_OML, &method) == Success &&
                method == GLX_SWAP_COPY_OML;
  if (configs != nullptr) XFree(configs);
  return copies;
}

static void choosePicturePath() { drawInPlaceIfSwapKeepsBuffer(configSwapCopies(), glutSwapBuffers); }

// Where the context's GL is drawn on the CPU (Mesa's llvmpipe in a virtual
// machine or a remote desktop), the renderer's own CPU drawer draws, and
// each finished picture is put straight on the window (MIT-SHM), which on
// such a GL costs a fraction of its texture upload and quad
// (docs/performance.md); through GL where the window's pixels are not the
// picture's (a 16-bit display). QUILLORA_RENDERER=gl or software forces
// either drawer. The GL drawer's picture path and offscreen picture are
// chosen only where it draws.
static void chooseDrawer() {
  DrawerSetting setting = drawerSetting(std::getenv("QUILLORA_RENDERER"));
  if (setting == DrawerSetting::kUnknown) failWith("QUILLORA_RENDERER must be gl, software or empty");
  if (chooseDrawer(setting, reinterpret_cast<const char*>(glGetString(GL_RENDERER))) == Drawer::kGl) {
    choosePicturePath();
    choosePictureBuffer();
    return;
  }
  Display* display = glXGetCurrentDisplay();
  XWindowAttributes attributes;
  char why[160];
  putsPictures = XGetWindowAttributes(display, showWindow, &attributes) &&
                 visualTakesPicture(display, attributes.visual, attributes.depth) &&
                 openWindowPicture(DisplayString(display), showWindow, why, sizeof why);
  useCpuDrawer(putsPictures ? CpuDelivery::kToFrontEnd : CpuDelivery::kThroughGl, PixelOrder::kBgra);
}

// The full-screen window may span several monitors: each gets its own show.
// The monitors' changes (RandR, the root's size) are heard on the program's
// own connection, asked after every idle call; a move of the window is the
// toolkit's to tell.
static MonitorLayout shownLayout;

static void showOnMonitors() {
  sayMonitorsNotShown("quillora", shownLayout);
  resizeShowOnMonitors(shownLayout.width, shownLayout.height, shownLayout.areas, shownLayout.count);
}

static void watchMonitors() { watchMonitorChanges(ownConnection, DefaultRootWindow(ownConnection)); }

// The layout read again where something may have changed it; the show is
// told only of a change (the picture then restarts from black).
static void followMonitors() {
  if (readMonitorLayout(glXGetCurrentDisplay(), showWindow, shownLayout)) showOnMonitors();
}

static void heedMonitorChanges() {
  bool changed = false;
  while (XPending(ownConnection) > 0) {
    XEvent event;
    XNextEvent(ownConnection, &event);
    if (saysMonitorsChanged(ownConnection, event)) changed = true;
  }
  if (changed) followMonitors();
}

// A new size always restarts the picture, as before; the monitors are read
// for it. Should the window not answer (it is going), the size told is taken
// with no monitors.
static void onReshape(int width, int height) {
  if (!readMonitorLayout(glXGetCurrentDisplay(), showWindow, shownLayout) &&
      (shownLayout.width != width || shownLayout.height != height))
    shownLayout = {width, height, 0, {}};
  showOnMonitors();
}
static void onPosition(int, int) { followMonitors(); }

// Whether anything of the window can be seen, as the toolkit last said:
// hidden (unmapped, minimised) or fully covered, the show steps on but
// draws nothing.
static bool windowSeen = true;
static void onWindowStatus(int state) { windowSeen = state != GLUT_HIDDEN && state != GLUT_FULLY_COVERED; }

// Whether the window manager says the window is minimised. Under a
// compositing manager the X server reports no window as covered, and a
// window manager that keeps a minimised window mapped (for its thumbnail)
// says so only in the window's _NET_WM_STATE, which freeglut does not pass
// on: it is read after every frame and every step, one round trip each.
// Unseen, nothing is swapped, so no failed request would tell that a host
// has destroyed the window (freeglut says it is hidden first): the read
// also asks the server about it, and a failed answer reaches onXError,
// which ends the show there.
static bool windowHidden = false;
static void askWhetherHidden() { windowHidden = windowManagerHides(glXGetCurrentDisplay(), showWindow); }

static void onDisplay() {}  // every frame is drawn by onIdle

// Unseen, an idle call with no step due rests a millisecond rather than
// polling the clock flat out for the rest of the frame's time.
// With --fps, the second just past on stderr.
static void sayFrameRate() {
  char line[128];
  if (!takeFrameRateLine(line, sizeof line)) return;
  std::fprintf(stderr, "quillora: %s\n", line);
}

static void onIdle() {
  heedMonitorChanges();
  bool stepped = windowSeen && !windowHidden ? idleShow(present) : idleShowUndrawn(0);
  if (stepped) askWhetherHidden();
  else if (!windowSeen || windowHidden) platformSleep(1);
  sayFrameRate();
}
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
  glutPositionFunc(onPosition);
  glutIdleFunc(onIdle);
  glutWindowStatusFunc(onWindowStatus);
}

int main(int argc, char** argv) {
  platformOpenStandardStreams();  // before any file or socket is opened: none may become stderr
  QuilloraOptions options;
  // --help, --version, a bad argument
  if (int status = 0; answerCommandLine(kQuilloraText, argc, argv, options, status)) return status;
  beginShow(options.seedGiven ? options.seed : platformWallSeconds());  // the world is built while the window opens
  openOwnConnection();
  // Without GLX freeglut can make no window: the show goes to a plain one,
  // on the program's own connection.
  if (!displayOffersGl(ownConnection)) runInPlainWindow(ownConnection, options.frameRate);
  openWindow();
  chooseDrawer();
  glutSetCursor(GLUT_CURSOR_NONE);
  finishShow();
  if (options.frameRate) showFrameRate(FrameRateShown::kDrawn);
  watchMonitors();
  registerHandlers();
  glutMainLoop();
  return 0;
}
