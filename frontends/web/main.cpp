// quillora in a web browser: the show on a canvas that covers the page, in
// WebGL, paced by requestAnimationFrame. The seed comes from the page's
// address (?seed=N), else the wall clock in seconds as the screensaver's
// does; the page shows it with a link that reproduces it. A click or a key
// asks for full screen, and in full screen the show's input rules end it, as
// input ends a screensaver.
//
// One idle call per animation frame: the browser calls back once per display
// refresh (and not at all for a hidden tab), and the page's main thread must
// return between frames, so the show's rest after a frame does nothing here
// (platform/web.cpp) and the frame clock's own steps keep the show's time.
// The world is built on this one thread (threads in WebAssembly need
// cross-origin isolation, which static hosts do not give).
//
// The WebGL context may be lost at any time (a GPU reset, a driver update,
// the browser short of contexts): the page then says so, its animation
// frames keep the show's time and draw nothing, and once the browser gives
// the context back the renderer's GL objects are made again and the picture
// starts from black; the world and the clock are untouched throughout.
//
// index.html reads the address and says what it must before this runs
// (opened as a file, loading); the message line is this program's from then on.

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"
#include "render/render.h"
#include "show/show.h"
#include "stores/stores.h"

static constexpr char kCanvas[] = "#show";
static EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
static int drawnWidth = 0, drawnHeight = 0;  // the canvas's buffer, in device pixels; 0: to be sized anew
static double drawnScale = 0.0;              // devicePixelRatio the points were sized for

// The page's side: what the address asks for, what it shows, what it reports.

// The seed of ?seed=N as index.html read it (a whole number 0..4294967295),
// else −1 (none asked for, or something else given, which the page names).
EM_JS(double, pageSeed, (), { return typeof Module.seedAsked === "number" ? Module.seedAsked : -1; });

EM_JS(void, showSeed, (double seed), {
  var link = document.getElementById("seed");
  link.textContent = "seed " + seed;
  link.href = "?seed=" + seed;
  window.quillora = {seed : seed, frames : 0, steps : 0, armed : false, buildMs : 0, firstFrameMs : 0, mainMs : 0,
                     frameMs : 0};
});

// A show that cannot start: the sentence why, and no seed or full screen offered.
EM_JS(void, showFailure, (const char* text), {
  document.getElementById("about").hidden = true;
  var message = document.getElementById("message");
  message.textContent = UTF8ToString(text);
  message.hidden = false;
});

// While the context is lost: a line saying the picture is coming back, and
// after kLostSeconds without it, one saying it has not (the browser may give
// up: too many losses, or WebGL blocked for the page since).
EM_JS(void, showPictureLost, (double seconds), {
  var message = document.getElementById("message");
  message.textContent = "The picture was lost; it is coming back\u2026";
  message.hidden = false;
  clearTimeout(Module.lostTimer);
  Module.lostTimer = setTimeout(function() {
    message.textContent = "The picture was lost and has not come back yet.\nReloading the page starts the show again.";
  }, seconds * 1000);
});
EM_JS(void, hideMessage, (), {
  clearTimeout(Module.lostTimer);
  document.getElementById("message").hidden = true;
});
static constexpr double kLostSeconds = 5.0;

// The canvas's size on the page in device pixels, and devicePixelRatio.
EM_JS(int, pageWidth, (), { return Math.round(Module.canvas.clientWidth * devicePixelRatio); });
EM_JS(int, pageHeight, (), { return Math.round(Module.canvas.clientHeight * devicePixelRatio); });
EM_JS(double, pixelRatio, (), { return devicePixelRatio; });

EM_JS(bool, pageHidden, (), { return document.hidden; });
EM_JS(bool, inFullScreen, (), { return document.fullscreenElement === Module.canvas; });
EM_JS(void, enterFullScreen, (), {
  if (Module.canvas.requestFullscreen) Module.canvas.requestFullscreen().catch(function() {});
});
EM_JS(void, leaveFullScreen, (), {
  if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
});

// What a test, a benchmark or a curious reader can see from the console
// (window.quillora): frames drawn, the show's steps, whether input ends full
// screen, start-up times, and the main thread's milliseconds in the idle
// calls that drew, in all (mainMs) and per frame (frameMs, the mean since
// start). The first frame also takes away the loading line.
EM_JS(void, reportFrame, (double frameMs), {
  var q = window.quillora;
  q.frames++;
  q.mainMs += frameMs;
  q.frameMs = q.mainMs / q.frames;
  if (q.frames == 1) {
    q.firstFrameMs = performance.now();
    document.getElementById("message").hidden = true;
    console.log("quillora: seed " + q.seed + ", world built in " + q.buildMs.toFixed(0) + " ms, first frame at " +
                q.firstFrameMs.toFixed(0) + " ms");
  }
});
EM_JS(void, reportIdle, (bool armed, double steps), {
  window.quillora.armed = armed;
  window.quillora.steps = steps;
});
EM_JS(void, reportBuild, (double ms), { window.quillora.buildMs = ms; });

// The show's side.

static void present() {}  // the browser presents the canvas when the frame's callback returns

// The canvas's buffer follows its size on the page (a window resized, full
// screen entered or left, the page zoomed), and points stay 6 CSS pixels.
static void followPageSize() {
  int width = pageWidth(), height = pageHeight();
  double scale = pixelRatio();
  if (scale != drawnScale) {
    drawnScale = scale;
    setPointScale(static_cast<float>(scale));
  }
  if (width == drawnWidth && height == drawnHeight) return;
  drawnWidth = width;
  drawnHeight = height;
  emscripten_set_canvas_element_size(kCanvas, width, height);
  resizeShow(width, height);
}

static bool contextLost() { return emscripten_is_webgl_context_lost(context); }

static EM_BOOL onAnimationFrame(double, void*) {
  // A hidden page gets no animation frames in a browser that follows the
  // page visibility rules; one that still calls back keeps the show's time
  // and draws nothing. So does a page whose context is lost: its GL calls
  // would do nothing, and a frame that nobody sees is not counted.
  if (pageHidden() || contextLost()) {
    idleShowUndrawn(0);
  } else {
    followPageSize();
    double start = emscripten_get_now();
    // A loss during the frame (the GPU reset under it) leaves it undrawn.
    if (idleShow(present) && !contextLost()) reportFrame(emscripten_get_now() - start);
  }
  reportIdle(pressEndsShow(), stepCount);  // as the input handlers see it until the next idle call
  return EM_TRUE;
}

// The context lost: true asks the browser (preventDefault) to give it back
// when it can; without that it never does.
static EM_BOOL onContextLost(int, const void*, void*) {
  showPictureLost(kLostSeconds);
  return EM_TRUE;
}

// The context back, empty: the renderer's shaders and buffers made again
// (the colours go up again with the next frame), and the canvas sized anew
// at the next animation frame, which restarts the picture from black. The
// objects of before went with the old context; Emscripten keeps a handful of
// dead names for them per loss (deleting them now would only make WebGL
// warn that they belong to no context).
static EM_BOOL onContextRestored(int, const void*, void*) {
  setFixedGlState();
  drawnWidth = drawnHeight = 0;
  hideMessage();
  return EM_TRUE;
}

// Input: outside full screen a click or a key asks for it, and the show's
// rules start again from there (armed 26 idle calls later, as at a
// screensaver's start); in full screen they decide whether the input ends it.
static void startFullScreen() {
  enterFullScreen();
  disarmShow();
  reportIdle(false, stepCount);
}

static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent*, void*) {
  if (inFullScreen()) {
    if (pressEndsShow()) leaveFullScreen();
  } else if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
    startFullScreen();
  }
  return EM_FALSE;
}

static EM_BOOL onButton(int type, const EmscriptenMouseEvent*, void*) {
  if (inFullScreen()) {
    if (pressEndsShow()) leaveFullScreen();
  } else if (type == EMSCRIPTEN_EVENT_CLICK) {
    startFullScreen();
  }
  return EM_FALSE;
}

static EM_BOOL onMotion(int, const EmscriptenMouseEvent* event, void*) {
  // Every report is seen, so that the first one after arming compares with
  // the last position before it.
  bool ends = motionEndsShow(static_cast<int>(event->clientX), static_cast<int>(event->clientY));
  if (ends && inFullScreen()) leaveFullScreen();
  return EM_FALSE;
}

static bool makeContext() {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.alpha = EM_FALSE;  // an opaque picture, as on the desktop
  attributes.depth = EM_FALSE;
  attributes.stencil = EM_FALSE;
  attributes.antialias = EM_FALSE;  // points are squares of whole pixels
  attributes.preserveDrawingBuffer = EM_TRUE;  // the picture: each frame is drawn on the one before
  attributes.majorVersion = 1;
  context = emscripten_webgl_create_context(kCanvas, &attributes);
  if (context <= 0) return false;
  return emscripten_webgl_make_context_current(context) == EMSCRIPTEN_RESULT_SUCCESS;
}

int main() {
  double seedGiven = pageSeed();
  uint32_t seed = seedGiven >= 0 ? static_cast<uint32_t>(seedGiven) : platformWallSeconds();
  showSeed(seed);
  if (!makeContext()) {
    showFailure("Quillora needs WebGL, which this browser does not offer here.");
    std::fprintf(stderr, "quillora: no WebGL context\n");
    return 1;
  }
  // The world build is all of beginShow here (one thread); finishShow then
  // compiles the shaders and has nothing to wait for.
  double start = emscripten_get_now();
  beginShow(seed);
  reportBuild(emscripten_get_now() - start);
  finishShow();
  followPageSize();

  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKey);
  emscripten_set_click_callback(kCanvas, nullptr, EM_FALSE, onButton);
  emscripten_set_mousedown_callback(kCanvas, nullptr, EM_FALSE, onButton);
  emscripten_set_mouseup_callback(kCanvas, nullptr, EM_FALSE, onButton);
  emscripten_set_mousemove_callback(kCanvas, nullptr, EM_FALSE, onMotion);
  emscripten_set_webglcontextlost_callback(kCanvas, nullptr, EM_FALSE, onContextLost);
  emscripten_set_webglcontextrestored_callback(kCanvas, nullptr, EM_FALSE, onContextRestored);
  emscripten_request_animation_frame_loop(onAnimationFrame, nullptr);
  return 0;
}
