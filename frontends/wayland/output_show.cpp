// One output's show, in a process of its own: its own connection, a surface
// covering the output (a layer surface on the overlay layer, or a
// full-screen xdg_toplevel where the compositor has no layer shell), its
// drawer, and the show's idle loop. GL draws through EGL on that surface
// with a desktop OpenGL context; where that GL is itself drawn on the CPU,
// or there is none, the CPU drawer draws and its pictures go to wl_shm
// buffers (shm_pictures.cpp). Input on the surface ends it by the show's
// rules; so do the compositor's close and a lost connection. Frame
// callbacks only tell whether the output still shows what is drawn: while
// it does not (powered off, hidden), the idle call draws nothing, and the
// show's clock runs on as ever.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/glut/leak_check.h"
#include "frontends/wayland/wayland_show.h"
#include "platform/processes.h"
#include "render/render.h"
#include "show/show.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

inline constexpr int kMostSeats = 4;
// Frames presented and not yet answered by a frame callback before the
// output counts as not showing them: a compositor that shows the surface
// answers each within a refresh or two.
inline constexpr uint32_t kUnansweredFrames = 2;
inline constexpr int kAnswerWaitMs = 1000;  // how long a late answer is waited for before that

struct Seat {
  wl_seat* seat;
  wl_pointer* pointer;
  wl_keyboard* keyboard;
};

static wl_display* display = nullptr;
static wl_compositor* compositor = nullptr;
static zwlr_layer_shell_v1* layerShell = nullptr;
static xdg_wm_base* wmBase = nullptr;
static wl_shm* shm = nullptr;
static wl_output* output = nullptr;
static uint32_t outputName = 0;
static char outputLabel[64];  // the output's name, for the frame rate's lines
static Seat seats[kMostSeats];

static wl_surface* surface = nullptr;
static zwlr_layer_surface_v1* layerSurface = nullptr;
static xdg_surface* xdgSurface = nullptr;
static xdg_toplevel* toplevel = nullptr;
static wl_egl_window* eglWindow = nullptr;
static EGLDisplay eglDisplay = EGL_NO_DISPLAY;
static EGLContext eglContext = EGL_NO_CONTEXT;
static EGLSurface eglSurface = EGL_NO_SURFACE;
// The CPU drawer's pictures go to wl_shm buffers, not through GL.
static bool picturesOnShm = false;

// What the compositor has said: the output's scale and mode, the size the
// surface is to have (logical pixels; 0 leaves it to us), and how the show
// is to end (-1: it goes on).
static int32_t pendingScale = 1, outputScale = 1;
static int32_t modeWidth = 0, modeHeight = 0;
static int32_t configuredWidth = 0, configuredHeight = 0;
static bool configured = false;
static bool outputRemoved = false;
static int endStatus = -1;

// The drawable as the show last heard of it, in physical pixels.
static int drawnWidth = 0, drawnHeight = 0, drawnScale = 0;

// Frames presented, and the latest one a frame callback has answered.
static uint32_t framesPresented = 0, framesAnswered = 0;
static bool hidden = false;

// What the show needs and cannot have here; only called before it runs.
[[noreturn]] static void fail(const char* what) {
  std::fprintf(stderr, "%s: %s\n", kProgramName, what);
  std::exit(kShowCannotStart);
}

static void endShow(int status) {
  if (endStatus < 0) endStatus = status;
}

// A protocol error is a fault of ours or the compositor's, said in one
// line; any other failure of the connection is the compositor gone.
[[noreturn]] static void connectionEnded() {
  if (wl_display_get_error(display) == EPROTO) {
    const wl_interface* interface = nullptr;
    uint32_t id = 0;
    uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
    std::fprintf(stderr, "%s: the compositor reported protocol error %u on %s\n", kProgramName, code,
                 interface != nullptr ? interface->name : "an object");
    std::exit(kShowFailed);
  }
  std::exit(kShowEnded);
}

// Sends what is queued and dispatches what has arrived, waiting up to
// waitMs for something to arrive (0: not at all). True when anything was
// read.
static bool pumpEvents(int waitMs) {
  while (wl_display_prepare_read(display) != 0)
    if (wl_display_dispatch_pending(display) < 0) connectionEnded();
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    connectionEnded();
  }
  bool readable = platformWaitForInput(wl_display_get_fd(display), waitMs);
  if (readable) {
    if (wl_display_read_events(display) < 0) connectionEnded();
  } else {
    wl_display_cancel_read(display);
  }
  if (wl_display_dispatch_pending(display) < 0) connectionEnded();
  return readable;
}

// --- the output -------------------------------------------------------------

static void onGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {}
static void onMode(void*, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  modeWidth = width;
  modeHeight = height;
}
static void onOutputDone(void*, wl_output*) { outputScale = pendingScale; }
static void onScale(void*, wl_output*, int32_t factor) { pendingScale = factor > 0 ? factor : 1; }
static void onOutputName(void*, wl_output*, const char*) {}
static void onOutputDescription(void*, wl_output*, const char*) {}
static const wl_output_listener outputListener = {onGeometry, onMode, onOutputDone, onScale, onOutputName,
                                                  onOutputDescription};

// --- input ------------------------------------------------------------------

static void endIfMoved(wl_fixed_t x, wl_fixed_t y) {
  // In physical pixels, as the show sees the drawable.
  int scale = drawnScale > 0 ? drawnScale : 1;
  if (motionEndsShow(wl_fixed_to_int(x * scale), wl_fixed_to_int(y * scale))) endShow(kShowEnded);
}
static void endIfArmed() {
  if (pressEndsShow()) endShow(kShowEnded);
}

// The cursor is hidden over the show: no cursor surface at all.
static void onPointerEnter(void*, wl_pointer* pointer, uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
  wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
  endIfMoved(x, y);
}
static void onPointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
static void onPointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) { endIfMoved(x, y); }
static void onButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t) { endIfArmed(); }
// A turn of the wheel is a button on other systems, and ends the show too.
static void onAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) { endIfArmed(); }
static void onPointerFrame(void*, wl_pointer*) {}
static void onAxisSource(void*, wl_pointer*, uint32_t) {}
static void onAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
static void onAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
static void onAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
static const wl_pointer_listener pointerListener = {onPointerEnter, onPointerLeave, onPointerMotion, onButton,
                                                    onAxis,         onPointerFrame, onAxisSource,    onAxisStop,
                                                    onAxisDiscrete, onAxisValue120};

// The keymap comes as a descriptor of its own, which is not needed: closed.
static void onKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { platformCloseDescriptor(fd); }
static void onKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
static void onKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
static void onKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) { endIfArmed(); }
static void onModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
static void onRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
static const wl_keyboard_listener keyboardListener = {onKeymap,  onKeyboardEnter, onKeyboardLeave,
                                                      onKey,     onModifiers,     onRepeatInfo};

// A device gone from the seat: released, so that the compositor forgets it
// too (from version 3; before it, only this side can let go).
static void dropPointer(wl_pointer* pointer) {
  if (wl_pointer_get_version(pointer) >= WL_POINTER_RELEASE_SINCE_VERSION) wl_pointer_release(pointer);
  else wl_pointer_destroy(pointer);
}
static void dropKeyboard(wl_keyboard* keyboard) {
  if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) wl_keyboard_release(keyboard);
  else wl_keyboard_destroy(keyboard);
}

static void onCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
  Seat& entry = *static_cast<Seat*>(data);
  bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (pointer && entry.pointer == nullptr) {
    entry.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(entry.pointer, &pointerListener, nullptr);
  } else if (!pointer && entry.pointer != nullptr) {
    dropPointer(entry.pointer);
    entry.pointer = nullptr;
  }
  if (keyboard && entry.keyboard == nullptr) {
    entry.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(entry.keyboard, &keyboardListener, nullptr);
  } else if (!keyboard && entry.keyboard != nullptr) {
    dropKeyboard(entry.keyboard);
    entry.keyboard = nullptr;
  }
}
static void onSeatName(void*, wl_seat*, const char*) {}
static const wl_seat_listener seatListener = {onCapabilities, onSeatName};

// --- the globals --------------------------------------------------------------

static uint32_t lowest(uint32_t offered, uint32_t wanted) { return offered < wanted ? offered : wanted; }

static void bindSeat(wl_registry* registry, uint32_t name, uint32_t version) {
  for (Seat& entry : seats) {
    if (entry.seat != nullptr) continue;
    entry.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, lowest(version, 5)));
    wl_seat_add_listener(entry.seat, &seatListener, &entry);
    return;
  }
}

static void onGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  if (std::strcmp(interface, "wl_compositor") == 0) {
    compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, lowest(version, 4)));
  } else if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0 && layerShellWanted()) {
    layerShell = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, lowest(version, 4)));
  } else if (std::strcmp(interface, "xdg_wm_base") == 0) {
    wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  } else if (std::strcmp(interface, "wl_shm") == 0) {
    shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, "wl_seat") == 0) {
    bindSeat(registry, name, version);
  } else if (std::strcmp(interface, "wl_output") == 0 && name == outputName) {
    output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, lowest(version, 2)));
    wl_output_add_listener(output, &outputListener, nullptr);
  }
}

static void onGlobalRemove(void*, wl_registry*, uint32_t name) {
  if (name == outputName) outputRemoved = true;
}
static const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

static void onPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
static const xdg_wm_base_listener wmBaseListener = {onPing};

// Its own connection, the globals it needs, and the output's first state
// (mode and scale, sent on binding).
static void connect() {
  display = wl_display_connect(nullptr);
  if (display == nullptr) std::exit(kShowEnded);  // the compositor went while the show started
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, nullptr);
  if (wl_display_roundtrip(display) < 0) connectionEnded();
  if (output == nullptr || outputRemoved) std::exit(kOutputGone);
  if (compositor == nullptr) fail("the compositor offers no wl_compositor");
  if (layerShell == nullptr && wmBase == nullptr)
    fail("the compositor offers neither the layer shell (zwlr_layer_shell_v1) nor xdg-shell (xdg_wm_base)");
  if (wmBase != nullptr) xdg_wm_base_add_listener(wmBase, &wmBaseListener, nullptr);
  if (wl_display_roundtrip(display) < 0) connectionEnded();
  outputScale = pendingScale;
}

// --- the surface --------------------------------------------------------------

static void onLayerConfigure(void*, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  configuredWidth = static_cast<int32_t>(width);
  configuredHeight = static_cast<int32_t>(height);
  configured = true;
}
// Closed for good: the output went, or the compositor ended the show. Which
// of the two is told apart once the registry has been read to the end.
static void onLayerClosed(void*, zwlr_layer_surface_v1*) {
  if (wl_display_roundtrip(display) < 0) connectionEnded();
  endShow(outputRemoved ? kOutputGone : kShowEnded);
}
static const zwlr_layer_surface_v1_listener layerListener = {onLayerConfigure, onLayerClosed};

static void onToplevelConfigure(void*, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
  configuredWidth = width;
  configuredHeight = height;
}
static void onToplevelClose(void*, xdg_toplevel*) { endShow(kShowEnded); }
static void onConfigureBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
static void onWmCapabilities(void*, xdg_toplevel*, wl_array*) {}
static const xdg_toplevel_listener toplevelListener = {onToplevelConfigure, onToplevelClose, onConfigureBounds,
                                                       onWmCapabilities};
static void onXdgConfigure(void*, xdg_surface* xdg, uint32_t serial) {
  xdg_surface_ack_configure(xdg, serial);
  configured = true;
}
static const xdg_surface_listener xdgSurfaceListener = {onXdgConfigure};

// Over everything on the output, stretched to all four edges, over other
// surfaces' exclusive zones, and with every key.
static void makeLayerSurface() {
  layerSurface = zwlr_layer_shell_v1_get_layer_surface(layerShell, surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                       "quillora");
  zwlr_layer_surface_v1_add_listener(layerSurface, &layerListener, nullptr);
  zwlr_layer_surface_v1_set_anchor(layerSurface,
                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_size(layerSurface, 0, 0);
  zwlr_layer_surface_v1_set_exclusive_zone(layerSurface, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
}

// Asked for by the parent when another output's show, which may have had
// the keyboard, has gone: said again, so that the compositor looks again
// for the surface to give it to. It goes with the next frame's commit, not a
// commit of its own, which could carry a new buffer scale before the buffer
// of the new size. A window (xdg-shell) needs nothing: the compositor
// focuses what is left.
static void takeKeyboardAgain() {
  if (layerSurface == nullptr) return;
  zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
}

// Where there is no layer shell: a window, full screen on this output.
static void makeToplevel() {
  xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, surface);
  xdg_surface_add_listener(xdgSurface, &xdgSurfaceListener, nullptr);
  toplevel = xdg_surface_get_toplevel(xdgSurface);
  xdg_toplevel_add_listener(toplevel, &toplevelListener, nullptr);
  xdg_toplevel_set_title(toplevel, kShowTitle);
  xdg_toplevel_set_app_id(toplevel, "quillora");
  xdg_toplevel_set_fullscreen(toplevel, output);
}

// The first configure says the size; nothing is drawn before it.
static void makeSurface() {
  surface = wl_compositor_create_surface(compositor);
  if (layerShell != nullptr) {
    makeLayerSurface();
  } else {
    makeToplevel();
  }
  wl_surface_commit(surface);
  while (!configured && endStatus < 0 && !outputRemoved)
    if (wl_display_dispatch(display) < 0) connectionEnded();
  if (outputRemoved) std::exit(kOutputGone);
  if (endStatus >= 0) std::exit(endStatus);
}

// The surface's size in logical pixels: as configured, or the output's
// where the compositor left a side to us.
static void logicalSize(int& width, int& height) {
  width = configuredWidth > 0 ? configuredWidth : modeWidth / outputScale;
  height = configuredHeight > 0 ? configuredHeight : modeHeight / outputScale;
  if (width <= 0) width = kFirstWindowWidth;
  if (height <= 0) height = kFirstWindowHeight;
}

// --- EGL ----------------------------------------------------------------------

static EGLint configValue(EGLConfig config, EGLint attribute) {
  EGLint value = 0;
  eglGetConfigAttrib(eglDisplay, config, attribute, &value);
  return value;
}

// An 8-8-8 window config for desktop GL, with no alpha where there is one
// (a surface with alpha would let the desktop show through where the
// picture's alpha is below 1), then the fewest extras. Null: none.
static EGLConfig chooseConfig() {
  const EGLint attribs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                            EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                            EGL_BLUE_SIZE, 8, EGL_NONE};
  EGLConfig configs[256];
  EGLint count = 0;
  if (!eglChooseConfig(eglDisplay, attribs, configs, 256, &count)) count = 0;
  EGLConfig best = nullptr;
  int bestScore = -1;
  for (EGLint i = 0; i < count; ++i) {
    EGLConfig c = configs[i];
    if (configValue(c, EGL_RED_SIZE) != 8 || configValue(c, EGL_GREEN_SIZE) != 8 || configValue(c, EGL_BLUE_SIZE) != 8)
      continue;
    int score = 0;
    if (configValue(c, EGL_ALPHA_SIZE) == 0) score += 8;
    if (configValue(c, EGL_SAMPLES) == 0) score += 4;
    if (configValue(c, EGL_DEPTH_SIZE) == 0) score += 2;
    if (configValue(c, EGL_STENCIL_SIZE) == 0) score += 1;
    if (score > bestScore) {
      bestScore = score;
      best = c;
    }
  }
  return best;
}

static GlFunction lookUpGl(const char* name) { return reinterpret_cast<GlFunction>(eglGetProcAddress(name)); }

// Everything EGL made let go, in the reverse order (nothing for what was
// never made): with it go the driver's threads and buffers, which the CPU
// drawer has no use for.
static void stopEgl() {
  if (eglDisplay == EGL_NO_DISPLAY) return;
  eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (eglSurface != EGL_NO_SURFACE) eglDestroySurface(eglDisplay, eglSurface);
  if (eglContext != EGL_NO_CONTEXT) eglDestroyContext(eglDisplay, eglContext);
  if (eglWindow != nullptr) wl_egl_window_destroy(eglWindow);
  keepLibrariesLoaded();  // sanitizer builds only: the leak check still sees the driver's data
  eglTerminate(eglDisplay);
  eglReleaseThread();
  eglDisplay = EGL_NO_DISPLAY;
  eglContext = EGL_NO_CONTEXT;
  eglSurface = EGL_NO_SURFACE;
  eglWindow = nullptr;
}

// A desktop OpenGL context (the compatibility profile: OpenGL 1.1 calls),
// current on a double-buffered window surface of the buffer's physical
// size. Null when it is made; else what could not be had, with everything
// made on the way let go.
static const char* startEgl() {
  eglDisplay = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, display, nullptr);
  if (eglDisplay == EGL_NO_DISPLAY) return "cannot start EGL on the Wayland display";
  if (!eglInitialize(eglDisplay, nullptr, nullptr)) {
    eglDisplay = EGL_NO_DISPLAY;
    return "cannot start EGL on the Wayland display";
  }
  const char* failure = nullptr;
  EGLConfig config = nullptr;
  if (!eglBindAPI(EGL_OPENGL_API)) failure = "EGL offers no desktop OpenGL here";
  else if ((config = chooseConfig()) == nullptr)
    failure = "EGL offers no 8-bit RGB window configuration for desktop OpenGL on this display";
  else if ((eglContext = eglCreateContext(eglDisplay, config, EGL_NO_CONTEXT, nullptr)) == EGL_NO_CONTEXT)
    failure = "cannot make an OpenGL context with EGL";
  if (failure == nullptr) {
    int width = 0, height = 0;
    logicalSize(width, height);
    eglWindow = wl_egl_window_create(surface, width * outputScale, height * outputScale);
    if (eglWindow == nullptr) failure = "cannot make an EGL window for the surface";
  }
  if (failure == nullptr) {
    const EGLAttrib surfaceAttribs[] = {EGL_RENDER_BUFFER, EGL_BACK_BUFFER, EGL_NONE};
    eglSurface = eglCreatePlatformWindowSurface(eglDisplay, config, eglWindow, surfaceAttribs);
    if (eglSurface == EGL_NO_SURFACE || !eglMakeCurrent(eglDisplay, eglSurface, eglSurface, eglContext) ||
        glGetString(GL_VERSION) == nullptr)
      failure = "cannot make the OpenGL context current on the surface";
  }
  if (failure != nullptr) stopEgl();
  return failure;
}

// The GL drawer's own needs. A swap must never wait for the compositor: the
// show keeps its own pace, and a hidden output would hold the swap for ever.
static void useGl() {
  eglSwapInterval(eglDisplay, 0);
  if (currentDrawer() == Drawer::kGl && !drawBufferHoldsEightBits() && !startOffscreenPicture(lookUpGl))
    fail("the surface has fewer than 8 bits per colour channel and its OpenGL has no framebuffer objects");
}

// Who draws. QUILLORA_RENDERER=gl or software forces a drawer; unset, the
// context's GL_RENDERER decides: GL on a GPU, the CPU drawer where GL is
// itself drawn on the CPU (Mesa's llvmpipe under a compositor with no GPU,
// ten times slower at the show's points). The CPU drawer's pictures go
// straight to wl_shm buffers, one copy a frame, where GL's way would upload
// each as a texture, draw it and copy it again into the buffer it swaps:
// the context that told the renderer is let go. Where no GL context can be
// had at all (no EGL, a compositor without it), the CPU drawer shows the
// show the same way, unless GL was asked for; forced to software, no GL is
// tried.
static void chooseDrawer() {
  const char* setting = std::getenv("QUILLORA_RENDERER");
  DrawerSetting wanted = drawerSetting(setting);
  const char* renderer = nullptr;
  if (wanted != DrawerSetting::kSoftware || cpuPicturesThroughGl()) {
    const char* failure = startEgl();
    if (failure != nullptr && wanted == DrawerSetting::kGl) fail(failure);
    if (failure == nullptr) renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  }
  bool throughGl = renderer != nullptr && cpuPicturesThroughGl();
  if (!settleDrawer(setting, renderer, throughGl ? CpuDelivery::kThroughGl : CpuDelivery::kToFrontEnd,
                    PixelOrder::kBgra))
    fail("QUILLORA_RENDERER must be gl, software or empty");
  if (currentDrawer() == Drawer::kGl || throughGl) {
    useGl();
    return;
  }
  stopEgl();
  if (shm == nullptr) fail("the compositor offers no shared memory (wl_shm) for the pictures");
  picturesOnShm = true;
}

// --- frames ---------------------------------------------------------------------

static void onFrameDone(void* data, wl_callback* callback, uint32_t) {
  uint32_t frame = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
  if (frame - framesAnswered < 0x80000000u) framesAnswered = frame;  // later than the last answer, wrapping
  wl_callback_destroy(callback);
  hidden = false;
}
static const wl_callback_listener frameListener = {onFrameDone};

static void askToBeAnswered() {
  ++framesPresented;
  wl_callback* callback = wl_surface_frame(surface);
  wl_callback_add_listener(callback, &frameListener, reinterpret_cast<void*>(static_cast<uintptr_t>(framesPresented)));
}

// Each frame asks to be answered once the output shows it. The CPU
// drawer's picture is committed in a buffer of its own (the loop drew it
// only with one free); GL's is swapped, the swap committing.
static void present() {
  if (picturesOnShm) {
    if (!attachShmPicture(surface, finishedCpuPicture())) return;
    askToBeAnswered();
    wl_surface_commit(surface);
    return;
  }
  askToBeAnswered();
  presentOffscreenPicture();  // nothing unless the picture is offscreen
  eglSwapBuffers(eglDisplay, eglSurface);
}

// Every buffer still the compositor's: the frame would have nowhere to go,
// so none is drawn (the steps go on) until one comes back.
static bool bufferFree() { return !picturesOnShm || shmPictureFree(); }

// Two frames unanswered: a compositor that shows the surface answers in a
// refresh or two, so a late answer is waited for a little before the
// output counts as not showing anything (then nothing is drawn until an
// answer comes). The wait handles every event, input too.
static void noteWhetherShown() {
  if (hidden || framesPresented - framesAnswered < kUnansweredFrames) return;
  while (framesPresented - framesAnswered >= kUnansweredFrames && endStatus < 0) {
    if (!pumpEvents(kAnswerWaitMs)) break;
  }
  hidden = framesPresented - framesAnswered >= kUnansweredFrames;
}

// The show follows the size in physical pixels and the output's scale: the
// buffer is scale times the logical size, and points scale with it so that
// the picture looks as at scale 1, only sharper.
static void followSize() {
  int width = 0, height = 0;
  logicalSize(width, height);
  int scale = outputScale;
  if (width * scale == drawnWidth && height * scale == drawnHeight && scale == drawnScale) return;
  drawnWidth = width * scale;
  drawnHeight = height * scale;
  drawnScale = scale;
  wl_surface_set_buffer_scale(surface, scale);
  wl_region* opaque = wl_compositor_create_region(compositor);
  wl_region_add(opaque, 0, 0, width, height);
  wl_surface_set_opaque_region(surface, opaque);
  wl_region_destroy(opaque);
  if (picturesOnShm) {
    if (!makeShmPictures(shm, drawnWidth, drawnHeight)) {
      std::fprintf(stderr, "%s: no shared memory for pictures of %dx%d\n", kProgramName, drawnWidth, drawnHeight);
      std::exit(kShowFailed);
    }
  } else {
    wl_egl_window_resize(eglWindow, drawnWidth, drawnHeight, 0, 0);
  }
  setPointScale(static_cast<float>(scale));
  resizeShow(drawnWidth, drawnHeight);
}

// With --fps, the second just past on stderr, with the output's name.
static void sayFrameRate() {
  char line[128];
  if (!takeFrameRateLine(line, sizeof line)) return;
  std::fprintf(stderr, "%s: %s: %s\n", kProgramName, outputLabel, line);
}

[[noreturn]] static void runShow() {
  for (;;) {
    bool drew = hidden || !bufferFree() ? idleShowUndrawn(0) : idleShow(present);
    // When nothing was due, a millisecond's wait for events is the rest
    // that keeps the loop from spinning on the clock.
    pumpEvents(drew ? 0 : 1);
    if (outputRemoved) std::exit(kOutputGone);
    if (endStatus >= 0) std::exit(endStatus);
    if (platformWasNudged()) takeKeyboardAgain();
    followSize();
    noteWhetherShown();
    sayFrameRate();
  }
}

int runShowOnOutput(const OutputShow& show) {
  outputName = show.outputName;
  std::snprintf(outputLabel, sizeof outputLabel, "%s", show.label);
  beginShow(show.seed);  // the world is built while the connection, surface and drawer are made
  connect();
  makeSurface();
  chooseDrawer();
  finishShow();
  if (show.frameRate) showFrameRate(FrameRateShown::kDrawn);
  followSize();
  runShow();
}
