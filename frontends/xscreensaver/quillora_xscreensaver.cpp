// quillora-xscreensaver: the show as an XScreenSaver GL display mode. It
// draws into the window the host gives it (--root, --window-id) with a GLX
// context made for that window's own visual, or into a window of its own.
// The host ends it: it never ends on input, only on a termination signal,
// on its window's destruction, or on the window manager's close of its own
// window.

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/x11/connection.h"
#include "frontends/x11/monitors.h"
#include "frontends/x11/window_picture.h"
#include "frontends/x11/window_state.h"
#include "frontends/x11/x_errors.h"
#include "frontends/x11/xft_dpi.h"
#include "frontends/xscreensaver/options.h"
#include "platform/platform.h"
#include "render/render.h"
#include "show/show.h"

static Display* display = nullptr;
static Window window = 0;
static Atom protocols = None;     // WM_PROTOCOLS: the window manager's messages to a window of our own
static Atom deleteWindow = None;  // WM_DELETE_WINDOW: its close
static bool windowSeen = false;   // the window existed: from then on an error saying it does not means it has gone
static bool windowGone = false;   // an X error said our window does not exist (before windowSeen)
static int glxErrorBase = 0;      // the first of GLX's error codes
static MonitorLayout drawnLayout;  // the drawable's size and monitors the show was last given
static bool windowMapped = true;     // as the window's state and its MapNotify and UnmapNotify say
static bool windowCovered = false;   // VisibilityFullyObscured: nothing of it can be seen
static bool windowHidden = false;    // the window manager's _NET_WM_STATE says _NET_WM_STATE_HIDDEN (minimised)

[[noreturn]] static void fail(const char* what) {
  std::fprintf(stderr, "quillora-xscreensaver: %s\n", what);
  std::exit(1);
}

[[noreturn]] static void failWindow(const char* what, unsigned long id) {
  std::fprintf(stderr, "quillora-xscreensaver: %s 0x%lx\n", what, id);
  std::exit(1);
}

// The help or the version on stdout, and the end. A write that fails
// (stdout a full disk, /dev/full) is said on stderr: status 1.
[[noreturn]] static void printAndEnd(const char* text, const char* end) {
  std::fputs(text, stdout);
  std::fputs(end, stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) std::exit(0);
  std::fprintf(stderr, "quillora-xscreensaver: cannot write to standard output: %s\n", std::strerror(errno));
  std::exit(1);
}

static void readOptions(int argc, char** argv, WindowChoice& choice, unsigned long& id, ShowOptions& show) {
  char message[256];
  switch (parseOptions(argc, argv, std::getenv("XSCREENSAVER_WINDOW"), choice, id, show, message, sizeof message)) {
    case ParseResult::kRun: return;
    case ParseResult::kHelp: printAndEnd(kUsageText, "");
    case ParseResult::kVersion: printAndEnd(message, "\n");
    case ParseResult::kError: fail(message);
  }
}

// Whether the error says our window does not exist. Any other error about
// it (a BadMatch from a window nothing can be drawn in) is a fault.
static bool saysWindowGone(const XErrorEvent* error) {
  return window != 0 && error->resourceid == window && saysNoSuchWindow(*error, glxErrorBase);
}

// The window gone once it was seen (the preview closed, the screensaver
// unblanked) ends the show here and now, quietly: the handler must not
// return into the GL driver, which would go on with the failed request's
// answer (Mesa 22 takes the uninitialised size of a failed XGetGeometry
// for the drawable's, reallocates its buffers to it, and its rasteriser
// threads then write outside them). Before the window was seen, the error
// is noted and the caller says there is no such window. Another window that
// does not exist (a dialog above a preview pane, watched for its moves, gone
// as it is asked about) ends nothing. Any other error is a fault, said in
// one line rather than Xlib's dump.
static int onXError(Display* errorDisplay, XErrorEvent* error) {
  if (saysWindowGone(error)) {
    if (windowSeen) std::_Exit(0);
    windowGone = true;
    return 0;
  }
  if (saysNoSuchWindow(*error, glxErrorBase) && error->resourceid != window) return 0;
  char text[160];
  XGetErrorText(errorDisplay, error->error_code, text, sizeof text);
  std::fprintf(stderr, "quillora-xscreensaver: X error: %s (request %d.%d)\n", text, error->request_code,
               error->minor_code);
  std::_Exit(1);
}

[[noreturn]] static int onXConnectionLost(Display*) {
  std::fputs("quillora-xscreensaver: lost the connection to the X server\n", stderr);
  std::_Exit(1);
}

// Whether the display has GLX at all. Without it the show is drawn by the
// CPU drawer and put straight on the window.
static bool displayHasGl = false;

static void openDisplay() {
  display = openXDisplay();
  if (display == nullptr) fail("cannot open the X display (is DISPLAY set?)");
  XSetErrorHandler(onXError);
  XSetIOErrorHandler(onXConnectionLost);
  int eventBase = 0;
  displayHasGl = glXQueryExtension(display, &glxErrorBase, &eventBase);
  if (!displayHasGl) glxErrorBase = 0;
  // Points of 6 of the desktop's logical pixels, as on Windows and Wayland.
  setPointScale(xftDesktopScale(display, "quillora-xscreensaver"));
}

// GLX 1.3, whose configurations say how they swap (GLX_OML_swap_method).
static bool offersSwapMethods(int screen) {
  int major = 0, minor = 0;
  if (!glXQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) return false;
  const char* extensions = glXQueryExtensionsString(display, screen);
  for (const char* at = extensions; at != nullptr && (at = std::strstr(at, "GLX_OML_swap_method")) != nullptr; ++at) {
    char after = at[std::strlen("GLX_OML_swap_method")];
    if ((at == extensions || at[-1] == ' ') && (after == ' ' || after == '\0')) return true;
  }
  return false;
}

// The visual for a window of our own: where the display offers one, a
// configuration whose swap copies the back buffer and leaves it as it was,
// so that the picture can stay in the buffer; otherwise any double-buffered
// RGB visual of 8 bits per channel.
static XVisualInfo* chooseOwnVisual(int screen) {
  if (offersSwapMethods(screen)) {
    const int copying[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_X_RENDERABLE, True,
                           GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                           GLX_SWAP_METHOD_OML, GLX_SWAP_COPY_OML, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, copying, &count);
    XVisualInfo* visual = configs != nullptr && count > 0 ? glXGetVisualFromFBConfig(display, configs[0]) : nullptr;
    if (configs != nullptr) XFree(configs);
    if (visual != nullptr) return visual;
  }
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
  return glXChooseVisual(display, screen, attributes);
}

// Whether the GLX configuration of this visual promises a copying swap.
static bool visualSwapCopies(VisualID id, int screen) {
  if (!offersSwapMethods(screen)) return false;
  int count = 0;
  GLXFBConfig* configs = glXGetFBConfigs(display, screen, &count);
  bool copies = false;
  for (int i = 0; i < count; ++i) {
    int visual = 0, method = 0;
    if (glXGetFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &visual) != Success ||
        static_cast<VisualID>(visual) != id)
      continue;
    copies = glXGetFBConfigAttrib(display, configs[i], GLX_SWAP_METHOD_OML, &method) == Success &&
             method == GLX_SWAP_COPY_OML;
    break;
  }
  if (configs != nullptr) XFree(configs);
  return copies;
}

// Without GL, the screen's own visual: the CPU drawer's pictures are put on it.
static XVisualInfo* chooseVisualWithoutGl(int screen) {
  XVisualInfo wanted = {};
  wanted.visualid = XVisualIDFromVisual(DefaultVisual(display, screen));
  int count = 0;
  XVisualInfo* visual = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
  if (visual != nullptr && !visualTakesPicture(display, visual->visual, visual->depth)) {
    XFree(visual);
    return nullptr;
  }
  return visual;
}

static void openOwnWindow() {
  int screen = DefaultScreen(display);
  XVisualInfo* visual = displayHasGl ? chooseOwnVisual(screen) : chooseVisualWithoutGl(screen);
  if (visual == nullptr)
    fail(displayHasGl ? "the X display has no double-buffered RGB OpenGL visual"
                      : "the X display has no OpenGL (GLX) and its visual does not take 8-bit B, G, R pixels");
  Window root = RootWindow(display, screen);
  XSetWindowAttributes set = {};
  set.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  set.background_pixel = BlackPixel(display, screen);
  set.border_pixel = 0;
  window = XCreateWindow(display, root, 0, 0, kFirstWindowWidth, kFirstWindowHeight, 0, visual->depth, InputOutput,
                         visual->visual, CWColormap | CWBackPixel | CWBorderPixel, &set);
  windowSeen = true;
  XFree(visual);
  XStoreName(display, window, kShowTitle);
  XClassHint hint = {const_cast<char*>("quillora"), const_cast<char*>("Quillora")};
  XSetClassHint(display, window, &hint);
  protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);
  XMapWindow(display, window);
}

static void chooseWindow(WindowChoice choice, unsigned long id) {
  if (choice == WindowChoice::kOwn) {
    openOwnWindow();
    return;
  }
  window = id != 0 ? id : DefaultRootWindow(display);
}


// The window's size and visual; a window that does not exist, or one that
// cannot be drawn in, is a bad argument here, not an ending.
static XWindowAttributes readWindow() {
  // Only the structure (size changes, destruction, mapping), whether it
  // can be seen and its properties (the window manager's state); chosen
  // before the state is read, so that no change between the two goes
  // unheard. Keys, buttons and pointer motion are the host's to watch.
  XSelectInput(display, window, StructureNotifyMask | VisibilityChangeMask | PropertyChangeMask);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || windowGone) failWindow("there is no window", window);
  windowSeen = true;
  windowHidden = windowManagerHides(display, window);
  if (attributes.c_class == InputOnly) failWindow("nothing can be drawn in the InputOnly window", window);
  windowMapped = attributes.map_state == IsViewable;
  return attributes;
}

// A GLX context for the window's own visual: a window's pixels have the
// format its visual says, so the context must be made for that visual.
static void makeContext(const XWindowAttributes& attributes) {
  XVisualInfo wanted = {};
  wanted.visualid = XVisualIDFromVisual(attributes.visual);
  int count = 0;
  XVisualInfo* visual = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
  if (visual == nullptr) failWindow("cannot look up the visual of window", window);
  int useGl = 0, rgba = 0, doubleBuffer = 0;
  bool queried = glXGetConfig(display, visual, GLX_USE_GL, &useGl) == 0 && glXGetConfig(display, visual, GLX_RGBA, &rgba) == 0 &&
                 glXGetConfig(display, visual, GLX_DOUBLEBUFFER, &doubleBuffer) == 0;
  if (!queried || !useGl || !rgba || !doubleBuffer) {
    std::fprintf(stderr, "quillora-xscreensaver: the visual 0x%lx of window 0x%lx has no double-buffered RGBA OpenGL configuration\n",
                 wanted.visualid, window);
    std::exit(1);
  }
  GLXContext context = glXCreateContext(display, visual, nullptr, True);
  XFree(visual);
  if (context == nullptr || !glXMakeCurrent(display, window, context) || glGetString(GL_VERSION) == nullptr) {
    failWindow("cannot make an OpenGL context for window", window);
  }
}

static GlFunction lookUpGl(const char* name) { return glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)); }

// Fewer than 8 bits per colour channel (a 16-bit window or root) would leave
// the screen black; the picture is then built offscreen and copied to the
// window.
static void choosePictureBuffer() {
  if (drawBufferHoldsEightBits()) return;
  if (!startOffscreenPicture(lookUpGl))
    fail("this display has fewer than 8 bits per colour channel and its OpenGL has no framebuffer objects");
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
  glXSwapBuffers(display, window);
}

// The window destroyed, or closed by the window manager: the frame sent to
// the driver last is finished first (its rasteriser threads idle), so that
// nothing is still drawing while the program's and libraries' exit handlers
// run.
[[noreturn]] static void endQuietly() {
  if (glXGetCurrentContext() != nullptr) glFinish();
  std::exit(0);
}

// Where the window's configuration promises a copying swap (our own window
// asks for one; a window we are given has the host's visual), the swap is
// tried, and if it keeps the back buffer frames are drawn in place.
static void choosePicturePath(const XWindowAttributes& attributes) {
  drawInPlaceIfSwapKeepsBuffer(visualSwapCopies(XVisualIDFromVisual(attributes.visual), XScreenNumberOfScreen(attributes.screen)),
                               present);
}

// A window the host gives is a preview when it is no top-level window (a
// pane in a settings dialog: XScreenSaver's and MATE's), or when it covers
// less than a quarter of the monitor that holds it: it then shows that
// monitor's picture scaled down to it. A full-screen host's window is a
// top-level window as big as its screen or monitor; a window of our own is
// for trying the show at its own size. Asked again whenever the window or
// a window above it moves or changes size, or the monitors change: a pane
// shrunk into a dialog becomes a preview, and one whose dialog is moved to
// another monitor stands for that one. 0 × 0: no preview.
static WindowChoice windowChoice = WindowChoice::kOwn;
static int standsForWidth = 0, standsForHeight = 0;  // what the show was last told the window stands for

static void previewOf(int& width, int& height) {
  width = height = 0;
  XWindowAttributes attributes;
  if (windowChoice == WindowChoice::kOwn || !XGetWindowAttributes(display, window, &attributes)) return;
  int screenWidth = 0, screenHeight = 0;
  monitorHolding(display, window, screenWidth, screenHeight);
  bool small = static_cast<double>(attributes.width) * attributes.height < 0.25 * screenWidth * screenHeight;
  if (small || !isTopLevel(display, window)) {
    width = screenWidth;
    height = screenHeight;
  }
}

// The windows above a given one, up to the root's child: a pane moves with
// its dialog (and the dialog with a window manager's frame) without an event
// of its own, so each of them is watched for its moves, and for being taken
// into another window.
constexpr int kMostWatchedAncestors = 16;
static Window ancestors[kMostWatchedAncestors];
static int ancestorCount = 0;

static bool isAncestor(Window w) {
  for (int i = 0; i < ancestorCount; ++i)
    if (ancestors[i] == w) return true;
  return false;
}

static void watchAncestors() {
  ancestorCount = 0;
  if (windowChoice == WindowChoice::kOwn) return;
  for (Window w = window; ancestorCount < kMostWatchedAncestors;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return;
    if (children != nullptr) XFree(children);
    if (parent == 0 || parent == root) return;
    XSelectInput(display, parent, StructureNotifyMask);
    ancestors[ancestorCount++] = w = parent;
  }
}

// The show follows the drawable's size, the monitors it shows and the screen
// it stands for: first, and on every change (the picture then restarts from
// black).
static void followLayout() {
  int width = 0, height = 0;
  previewOf(width, height);
  bool standsAnew = width != standsForWidth || height != standsForHeight;
  if (standsAnew) {
    standsForWidth = width;
    standsForHeight = height;
    setPictureStandsFor(width, height);
  }
  if (!readMonitorLayout(display, window, drawnLayout) && !standsAnew) return;
  sayMonitorsNotShown("quillora-xscreensaver", drawnLayout);
  resizeShowOnMonitors(drawnLayout.width, drawnLayout.height, drawnLayout.areas, drawnLayout.count);
}

// Handles what the X server has sent, then tells the show the window's size
// and monitors if they changed (once, for a burst of events). A window moved
// may cover other monitors; the monitors may change under it (RandR), and so
// may the root's size.
static void handleEvents() {
  bool layoutMayChange = false;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (saysMonitorsChanged(display, event)) layoutMayChange = true;
    if (event.type == ConfigureNotify && (event.xconfigure.window == window || isAncestor(event.xconfigure.window))) {
      layoutMayChange = true;
    } else if (event.type == ReparentNotify) {
      watchAncestors();
      layoutMayChange = true;
    } else if (event.type == MapNotify && event.xmap.window == window) {
      windowMapped = true;
    } else if (event.type == UnmapNotify && event.xunmap.window == window) {
      windowMapped = false;
    } else if (event.type == VisibilityNotify && event.xvisibility.window == window) {
      windowCovered = event.xvisibility.state == VisibilityFullyObscured;
    } else if (event.type == PropertyNotify && event.xproperty.window == window &&
               event.xproperty.atom == windowStateAtom(display)) {
      windowHidden = windowManagerHides(display, window);
    } else if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
      endQuietly();
    } else if (event.type == ClientMessage && deleteWindow != None && event.xclient.message_type == protocols &&
               static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
      endQuietly();
    }
  }
  if (layoutMayChange) followLayout();
}

// With -fps, the second just past on stderr.
static void sayFrameRate() {
  char line[128];
  if (!takeFrameRateLine(line, sizeof line)) return;
  std::fprintf(stderr, "quillora-xscreensaver: %s\n", line);
}

// The show's idle call whenever no events are waiting; while the window
// cannot be seen (unmapped, covered entirely, or minimised) the show steps
// on but draws nothing, resting as after a frame. When less than a step is owed it does
// not rest; a millisecond's rest then keeps the loop from spinning on the
// clock (the show measures the time itself, so no step is lost and none is
// added).
[[noreturn]] static void runShow() {
  for (;;) {
    handleEvents();
    bool seen = windowMapped && !windowCovered && !windowHidden;
    if (!(seen ? idleShow(present) : idleShowUndrawn(0))) platformSleep(1);
    sayFrameRate();
  }
}

// Where the context's GL is drawn on the CPU (or there is no GL at all), the
// renderer's own CPU drawer draws, and each finished picture is put straight
// on the window (MIT-SHM), which on such a GL costs a fraction of its texture
// upload and quad (docs/performance.md); through GL where the window's
// pixels are not the picture's (a 16-bit display). QUILLORA_RENDERER=gl or
// software forces either drawer. The GL drawer's picture path and offscreen
// picture are chosen only where it draws.
static void chooseDrawer(const XWindowAttributes& attributes) {
  DrawerSetting setting = drawerSetting(std::getenv("QUILLORA_RENDERER"));
  if (setting == DrawerSetting::kUnknown) fail("QUILLORA_RENDERER must be gl, software or empty");
  const char* renderer = displayHasGl ? reinterpret_cast<const char*>(glGetString(GL_RENDERER)) : nullptr;
  if (!displayHasGl && setting == DrawerSetting::kGl) fail("the X display has no OpenGL (GLX) support");
  if (chooseDrawer(setting, renderer) == Drawer::kGl) {
    choosePicturePath(attributes);
    choosePictureBuffer();
    return;
  }
  char why[160];
  putsPictures = visualTakesPicture(display, attributes.visual, attributes.depth) &&
                 openWindowPicture(DisplayString(display), window, why, sizeof why);
  if (!putsPictures && !displayHasGl)
    failWindow("the X display has no OpenGL (GLX) and this window does not take 8-bit B, G, R pixels:", window);
  useCpuDrawer(putsPictures ? CpuDelivery::kToFrontEnd : CpuDelivery::kThroughGl, PixelOrder::kBgra);
}

int main(int argc, char** argv) {
  platformOpenStandardStreams();  // before any file or socket is opened: none may become stderr
  platformEndOnTerminationSignals();
  WindowChoice choice = WindowChoice::kOwn;
  unsigned long id = 0;
  ShowOptions show;
  readOptions(argc, argv, choice, id, show);
  beginShow(show.seedGiven ? show.seed : platformWallSeconds());  // the world is built while the display and context are set up
  openDisplay();
  chooseWindow(choice, id);
  XWindowAttributes attributes = readWindow();
  if (displayHasGl) makeContext(attributes);
  chooseDrawer(attributes);
  finishShow();
  if (show.frameRate) showFrameRate(FrameRateShown::kDrawn);
  windowChoice = choice;
  watchAncestors();
  watchMonitorChanges(display, window);
  followLayout();
  runShow();
}
