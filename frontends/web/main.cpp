// quillora in a web browser: the show on a canvas that covers the page,
// paced by requestAnimationFrame. The seed comes from the page's address
// (?seed=N), else the wall clock in seconds as the screensaver's does; the
// page shows it with a link that reproduces it. A click or a key asks for
// full screen, and in full screen the show's input rules end it, as input
// ends a screensaver.
//
// Who draws: the browser's WebGL on a GPU; the renderer's own CPU drawer
// where WebGL is itself drawn on the CPU (SwiftShader, as Chrome draws WebGL
// without GPU access: there the CPU drawer makes seven times the frames at a
// twentieth of the CPU a frame) or is missing altogether. ?renderer=gl or
// ?renderer=software forces either. The CPU drawer's pictures go onto a 2D
// canvas with putImageData: as many frames as through a WebGL texture and
// quad, for a quarter less CPU in all (docs/performance.md), and the page
// draws without WebGL too. ?present=webgl sends them through WebGL instead,
// for measuring the two.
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
static EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;  // 0 where the CPU drawer puts its pictures on a 2D canvas
static bool putsPictures = false;  // the CPU drawer's pictures go onto the canvas with putImageData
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
                     frameMs : 0, renderer : null, drawer : "", present : "", simd : !!Module.simd, frameRate : "",
                     memoryBytes : 0};
});

// ?renderer= as index.html read it: "gl", "software", or "" (chosen here).
EM_JS(void, rendererAsked, (char* setting, int size), {
  stringToUTF8(Module.rendererAsked || "", setting, size);
});
EM_JS(bool, webglPresentAsked, (), { return Module.presentAsked === "webgl"; });
EM_JS(bool, frameRateAsked, (), { return !!Module.frameRateAsked; });

// The renderer of this browser's WebGL, asked of a canvas of its own, whose
// context is let go at once: the show's canvas can then still take a 2D
// context. Where RENDERER is masked ("WebKit WebGL": Chrome, Safari),
// WEBGL_debug_renderer_info unmasks it; Firefox gives it as RENDERER and
// warns of the extension. False without WebGL.
EM_JS(bool, askWebglRenderer, (char* name, int size), {
  var gl = document.createElement("canvas").getContext("webgl");
  if (!gl) return false;
  var renderer = String(gl.getParameter(gl.RENDERER) || "");
  var info = /^WebKit/.test(renderer) ? gl.getExtension("WEBGL_debug_renderer_info") : null;
  if (info) renderer = String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL) || "");
  var lose = gl.getExtension("WEBGL_lose_context");
  if (lose) lose.loseContext();
  stringToUTF8(renderer, name, size);
  window.quillora.renderer = renderer;
  return true;
});

EM_JS(void, reportDrawer, (bool software, bool webglPresent), {
  window.quillora.drawer = software ? "software" : "gl";
  window.quillora.present = software ? (webglPresent ? "webgl" : "2d") : "";
});

// The 2D canvas's context for the CPU drawer's pictures, opaque as the
// picture is.
EM_JS(bool, makePictureContext, (), {
  Module.pictureContext = Module.canvas.getContext("2d", {alpha : false});
  return !!Module.pictureContext;
});

// The CPU drawer's finished picture onto the canvas. The ImageData is a view
// of the picture in the module's memory, made again only when the picture
// moves or changes size, or the memory grows (which replaces its buffer).
EM_JS(void, putPicture, (const uint8_t* pixels, int width, int height), {
  var image = Module.pictureImage;
  if (!image || image.width != width || image.height != height || Module.picturePixels != pixels ||
      image.data.buffer !== HEAPU8.buffer) {
    image = Module.pictureImage = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                                                width, height);
    Module.picturePixels = pixels;
  }
  Module.pictureContext.putImageData(image, 0, 0);
});

// A line small in the top-right corner, once a second with ?fps.
EM_JS(void, showFrameRateLine, (const char* text), {
  var line = document.getElementById("fps");
  line.textContent = UTF8ToString(text);
  line.hidden = false;
  window.quillora.frameRate = line.textContent;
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
EM_JS(void, showPictureTooLarge, (int width, int height), {
  var message = document.getElementById("message");
  message.textContent = "Quillora's software renderer cannot hold a picture of " + width + "\u00d7" + height +
                        " pixels in this browser.";
  message.hidden = false;
});

// Whether index.html loaded the module whose CPU drawer has WebAssembly's
// 128-bit vectors (quillora.js) or the one without (quillora-nosimd.js).
EM_JS(bool, simdBuild, (), { return !!Module.simd; });

// The canvas's size on the page in device pixels, and devicePixelRatio.
EM_JS(int, pageWidth, (), { return Math.round(Module.canvas.clientWidth * devicePixelRatio); });
EM_JS(int, pageHeight, (), { return Math.round(Module.canvas.clientHeight * devicePixelRatio); });
EM_JS(double, pixelRatio, (), { return devicePixelRatio; });

EM_JS(bool, pageHidden, (), { return document.hidden; });
// Full screen takes the canvas and the frame rate's line over it.
EM_JS(bool, inFullScreen, (), { return document.fullscreenElement === document.getElementById("stage"); });
EM_JS(void, enterFullScreen, (), {
  var stage = document.getElementById("stage");
  if (stage.requestFullscreen) stage.requestFullscreen().catch(function() {});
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
  q.memoryBytes = HEAPU8.length;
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

// The browser presents the canvas when the frame's callback returns: a
// WebGL frame is on it already, a picture of the CPU drawer is put there.
static void present() {
  if (!putsPictures) return;
  CpuPicture picture = finishedCpuPicture();
  if (picture.pixels != nullptr) putPicture(picture.pixels, picture.width, picture.height);
}

// The CPU drawer makes its picture as the canvas is sized, the memory
// growing for it; where it cannot (the browser gives no more memory, or a
// side beyond 16384 pixels) nothing is drawn, and the page says so until
// the canvas has a size it can hold.
static bool pictureMissing = false;
static void sayWhetherPictureFits(int width, int height) {
  bool missing = currentDrawer() == Drawer::kCpu && width > 0 && height > 0 && finishedCpuPicture().pixels == nullptr;
  if (missing == pictureMissing) return;
  pictureMissing = missing;
  if (missing) showPictureTooLarge(width, height);
  else hideMessage();
}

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
  sayWhetherPictureFits(width, height);
}

// With ?fps, the second just past, in the corner: the page knows no CPU time.
static void showFrameRateOnce() {
  FrameRateReport report;
  if (!takeFrameRateReport(report)) return;
  char line[96];
  if (report.drawer == Drawer::kCpu)
    std::snprintf(line, sizeof line, "%.1f frames/s, software renderer on %d thread%s (%s)", report.framesPerSecond,
                  report.threads, report.threads == 1 ? "" : "s",
                  simdBuild() ? "WebAssembly SIMD" : "WebAssembly without SIMD");
  else
    std::snprintf(line, sizeof line, "%.1f frames/s, WebGL renderer", report.framesPerSecond);
  showFrameRateLine(line);
}

static bool contextLost() { return context > 0 && emscripten_is_webgl_context_lost(context); }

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
    if (pictureMissing) idleShowUndrawn(0);
    else if (idleShow(present) && !contextLost()) reportFrame(emscripten_get_now() - start);
  }
  showFrameRateOnce();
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

// The drawer for ?renderer= and this browser's WebGL (render.h's choice),
// and the canvas's context it draws with: WebGL for the GL drawer (and for
// the CPU drawer's pictures with ?present=webgl), else 2D. False, having
// said why on the page, where neither can be had.
static bool startDrawer() {
  char setting[16] = "", renderer[256] = "";
  rendererAsked(setting, sizeof setting);
  bool webgl = askWebglRenderer(renderer, sizeof renderer);
  if (!webgl && drawerSetting(setting) == DrawerSetting::kGl) {
    // The choice would fall to the software renderer, which is not what was asked for.
    showFailure("Quillora's WebGL renderer (?renderer=gl) needs WebGL, which this browser does not offer here.");
    return false;
  }
  bool throughWebgl = webglPresentAsked();
  settleDrawer(setting, webgl ? renderer : nullptr, throughWebgl ? CpuDelivery::kThroughGl : CpuDelivery::kToFrontEnd,
               PixelOrder::kRgba);
  bool software = currentDrawer() == Drawer::kCpu;
  reportDrawer(software, throughWebgl);
  if (software && !throughWebgl) {
    putsPictures = makePictureContext();
    if (!putsPictures) showFailure("Quillora cannot draw on this page's canvas in this browser.");
    return putsPictures;
  }
  if (!makeContext()) {
    showFailure(software ? "Quillora could not start WebGL for ?present=webgl in this browser."
                         : "Quillora could not start WebGL in this browser.");
    std::fprintf(stderr, "quillora: no WebGL context\n");
    return false;
  }
  return true;
}

int main() {
  double seedGiven = pageSeed();
  uint32_t seed = seedGiven >= 0 ? static_cast<uint32_t>(seedGiven) : platformWallSeconds();
  showSeed(seed);
  if (!startDrawer()) return 1;
  // The world build is all of beginShow here (one thread); finishShow then
  // compiles the shaders, where WebGL draws, and has nothing to wait for.
  double start = emscripten_get_now();
  beginShow(seed);
  reportBuild(emscripten_get_now() - start);
  finishShow();
  // Counted from the clock's start, which finishShow makes.
  if (frameRateAsked()) showFrameRate(FrameRateShown::kReportOnly);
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
