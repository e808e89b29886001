#include "frontends/glut/plain_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

#include "frontends/x11/monitors.h"
#include "frontends/x11/window_picture.h"
#include "frontends/x11/window_state.h"
#include "frontends/x11/xft_dpi.h"
#include "platform/platform.h"
#include "render/render.h"
#include "show/show.h"

// The window's state, in one block.
static struct {
  Display* display = nullptr;
  Window window = 0;
  Atom protocols = None, deleteWindow = None;  // the window manager's close
  MonitorLayout layout;   // the drawable's size and monitors the show was last given
  bool mapped = false;    // as MapNotify and UnmapNotify say
  bool covered = false;   // VisibilityFullyObscured
  bool hidden = false;    // _NET_WM_STATE_HIDDEN: minimised
} plain;

bool displayOffersGl(Display* display) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, "GLX", &opcode, &event, &error);
}

[[noreturn]] static void fail(const char* what) {
  std::fprintf(stderr, "quillora: %s\n", what);
  std::exit(1);
}

// The window gone (a host destroyed it) ends the show quietly; an error
// about anything else (another client's window gone as it is read) is no
// reason to end it.
static int onXError(Display*, XErrorEvent* error) {
  bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (gone && plain.window != 0 && error->resourceid == plain.window) std::_Exit(0);
  return 0;
}

// An invisible cursor: a 1 × 1 bitmap with nothing set.
static void hideCursor() {
  static const char empty[1] = {0};
  Pixmap bitmap = XCreateBitmapFromData(plain.display, plain.window, empty, 1, 1);
  XColor black = {};
  Cursor cursor = XCreatePixmapCursor(plain.display, bitmap, bitmap, &black, &black, 0, 0);
  XDefineCursor(plain.display, plain.window, cursor);
  XFreePixmap(plain.display, bitmap);
}

// A window over the whole screen, asking the window manager for full screen
// (_NET_WM_STATE_FULLSCREEN) as freeglut does; without one it is the
// screen's size at its corner.
static void openWindow() {
  Display* d = plain.display;
  int screen = DefaultScreen(d);
  Window root = RootWindow(d, screen);
  if (!visualTakesPicture(d, DefaultVisual(d, screen), DefaultDepth(d, screen)))
    fail("the X display has no OpenGL (GLX), and its screen's pixels are not 8-bit B, G, R");
  XSetWindowAttributes set = {};
  set.background_pixel = BlackPixel(d, screen);
  set.event_mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask |
                   VisibilityChangeMask | PropertyChangeMask;
  plain.window = XCreateWindow(d, root, 0, 0, static_cast<unsigned>(DisplayWidth(d, screen)),
                               static_cast<unsigned>(DisplayHeight(d, screen)), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWBackPixel | CWEventMask, &set);
  XStoreName(d, plain.window, kShowTitle);
  XClassHint hint = {const_cast<char*>("quillora"), const_cast<char*>("Quillora")};
  XSetClassHint(d, plain.window, &hint);
  plain.protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  plain.deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, plain.window, &plain.deleteWindow, 1);
  Atom fullScreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  XChangeProperty(d, plain.window, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&fullScreen), 1);
  hideCursor();
  XMapWindow(d, plain.window);
}

static void present() { putWindowPicture(finishedCpuPicture()); }

static void followLayout() {
  if (readMonitorLayout(plain.display, plain.window, plain.layout))
    resizeShowOnMonitors(plain.layout.width, plain.layout.height, plain.layout.areas, plain.layout.count);
}

// The freeglut window's rules: a key, a button pressed or released, or the
// pointer moved ends the show once it is armed.
static void handleEvents() {
  bool layoutMayChange = false;
  while (XPending(plain.display) > 0) {
    XEvent event;
    XNextEvent(plain.display, &event);
    if (saysMonitorsChanged(plain.display, event)) layoutMayChange = true;
    switch (event.type) {
      case KeyPress:
      case ButtonPress:
      case ButtonRelease:
        if (pressEndsShow()) std::exit(0);
        break;
      case MotionNotify:
        if (motionEndsShow(event.xmotion.x, event.xmotion.y)) std::exit(0);
        break;
      case ConfigureNotify:
        if (event.xconfigure.window == plain.window) layoutMayChange = true;
        break;
      case MapNotify:
        if (event.xmap.window == plain.window) plain.mapped = true;
        break;
      case UnmapNotify:
        if (event.xunmap.window == plain.window) plain.mapped = false;
        break;
      case VisibilityNotify:
        if (event.xvisibility.window == plain.window) plain.covered = event.xvisibility.state == VisibilityFullyObscured;
        break;
      case PropertyNotify:
        if (event.xproperty.window == plain.window && event.xproperty.atom == windowStateAtom(plain.display))
          plain.hidden = windowManagerHides(plain.display, plain.window);
        break;
      case DestroyNotify:
        if (event.xdestroywindow.window == plain.window) std::exit(0);
        break;
      case ClientMessage:
        if (event.xclient.message_type == plain.protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == plain.deleteWindow)
          std::exit(0);
        break;
    }
  }
  if (layoutMayChange) followLayout();
}

static void sayFrameRate() {
  char line[128];
  if (!takeFrameRateLine(line, sizeof line)) return;
  std::fprintf(stderr, "quillora: %s\n", line);
}

void runInPlainWindow(Display* display, bool frameRate) {
  switch (drawerSetting(std::getenv("QUILLORA_RENDERER"))) {
    case DrawerSetting::kGl: fail("the X display has no OpenGL (GLX) support");
    case DrawerSetting::kUnknown: fail("QUILLORA_RENDERER must be gl, software or empty");
    default: break;
  }
  plain.display = display;
  XSetErrorHandler(onXError);
  openWindow();
  char why[160];
  if (!openWindowPicture(DisplayString(display), plain.window, why, sizeof why)) fail(why);
  useCpuDrawer(CpuDelivery::kToFrontEnd, PixelOrder::kBgra);
  // Points of 6 of the desktop's logical pixels, as on Windows and Wayland.
  setPointScale(xftDesktopScale(display, "quillora"));
  finishShow();
  if (frameRate) showFrameRate(FrameRateShown::kDrawn);
  watchMonitorChanges(display, plain.window);
  followLayout();
  // Unseen (unmapped, covered, minimised), the show steps on but draws
  // nothing; with less than a step owed it rests a millisecond rather than
  // polling the clock flat out.
  for (;;) {
    handleEvents();
    bool seen = plain.mapped && !plain.covered && !plain.hidden;
    if (!(seen ? idleShow(present) : idleShowUndrawn(0))) platformSleep(1);
    sayFrameRate();
  }
}
