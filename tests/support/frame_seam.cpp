// The test seam of the X front ends' test builds, never in an installed
// program. Linked into a front end built for the tests with
//   -Wl,--wrap=_Z28drawInPlaceIfSwapKeepsBufferbPFvvE -Wl,--wrap=_Z13platformSleepj
//   -Wl,--wrap=_Z18visualTakesPictureP9_XDisplayP6Visuali
// (the mangled drawInPlaceIfSwapKeepsBuffer(bool, void (*)()),
// platformSleep(uint32_t) and visualTakesPicture(Display*, Visual*, int)), it
//   - sends the CPU drawer's pictures through GL, not straight to the
//     window, where QUILLORA_TEST_CPU_DELIVERY is "gl" (the benchmarks
//     measure both ways);
//   - forces the picture's path with QUILLORA_TEST_PICTURE_PATH: "kept" never
//     tries the swap; "in-place" tries it whatever the configuration says
//     (and draws in place only if the swap is seen to keep the buffer);
//     unset, the program chooses as installed. The path taken is said on
//     stderr: "quillora test: picture path kept" or "... in-place" (or, by
//     the CPU drawer, "... software", at the first rest);
//   - says the point size the frames are drawn with (from GL state, or the
//     CPU drawer's plan), at the first rest after a frame was presented and
//     at every rest where it has changed since: "quillora test: point size 12";
//   - counts buffer swaps (glXSwapBuffers, which the program and freeglut
//     call, is interposed here) and the CPU drawer's pictures put on the
//     window (XShmPutImage, XPutImage);
//   - before every rest of the show (platformSleep) writes the step count,
//     the swap count and the path to the file QUILLORA_TEST_STATUS, as one
//     line "steps swaps path", so that a test can watch both from outside.

#include <GL/glx.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/render.h"
#include "render/render_internal.h"
#include "stores/stores.h"

extern "C" bool __real__Z28drawInPlaceIfSwapKeepsBufferbPFvvE(bool swapCopies, SwapFunction swap);
extern "C" bool __real__Z18visualTakesPictureP9_XDisplayP6Visuali(Display* display, Visual* visual, int depth);

extern "C" bool __wrap__Z18visualTakesPictureP9_XDisplayP6Visuali(Display* display, Visual* visual, int depth) {
  const char* delivery = std::getenv("QUILLORA_TEST_CPU_DELIVERY");
  if (delivery != nullptr && std::strcmp(delivery, "gl") == 0) return false;
  return __real__Z18visualTakesPictureP9_XDisplayP6Visuali(display, visual, depth);
}
extern "C" void __real__Z13platformSleepj(uint32_t ms);

static unsigned long swaps = 0;

// The CPU drawer keeps its picture in memory: its path is "software".
static const char* pathName() {
  if (currentDrawer() == Drawer::kCpu) return "software";
  return picturePath() == PicturePath::kInPlace ? "in-place" : "kept";
}

// The size the frames' points are drawn at: GL's state, or the CPU drawer's
// plan for the first monitor of its layout.
static double pointSizeDrawn() {
  if (currentDrawer() == Drawer::kCpu) {
    const FrameShape& shape = frameShape();
    if (shape.monitorCount == 0) return 0.0;
    const MonitorArea& m = shape.monitors[0];
    float scale = m.pointScale > 0.0f ? m.pointScale : shape.pointScale;
    return drawnPointSize(planPoints(shape, m.width, m.height, scale).size);
  }
  GLfloat size = 0.0f;
  glGetFloatv(GL_POINT_SIZE, &size);
  return size;
}

extern "C" bool __wrap__Z28drawInPlaceIfSwapKeepsBufferbPFvvE(bool swapCopies, SwapFunction swap) {
  const char* forced = std::getenv("QUILLORA_TEST_PICTURE_PATH");
  bool inPlace = false;
  if (forced == nullptr) {
    inPlace = __real__Z28drawInPlaceIfSwapKeepsBufferbPFvvE(swapCopies, swap);
  } else if (std::strcmp(forced, "in-place") == 0) {
    inPlace = __real__Z28drawInPlaceIfSwapKeepsBufferbPFvvE(true, swap);
  }
  std::fprintf(stderr, "quillora test: picture path %s\n", pathName());
  return inPlace;
}

extern "C" void __wrap__Z13platformSleepj(uint32_t ms) {
  static bool pathSaid = false;
  if (!pathSaid && currentDrawer() == Drawer::kCpu) {
    // The CPU drawer never asks for a GL path: its own is said here.
    pathSaid = true;
    std::fprintf(stderr, "quillora test: picture path %s\n", pathName());
  }
  static double saidSize = -1.0;
  if (swaps > 0 && (glXGetCurrentContext() != nullptr || currentDrawer() == Drawer::kCpu)) {
    double size = pointSizeDrawn();
    if (size != saidSize) std::fprintf(stderr, "quillora test: point size %g\n", size);
    saidSize = size;
  }
  static int status = -2;  // -2: not opened yet; -1: no file asked for
  if (status == -2) {
    const char* name = std::getenv("QUILLORA_TEST_STATUS");
    status = name != nullptr ? open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
  }
  if (status >= 0) {
    // Fixed width, so that each line overwrites the one before whole.
    char line[64];
    int n = std::snprintf(line, sizeof line, "%10u %10lu %-8s\n", stepCount, swaps, pathName());
    if (pwrite(status, line, static_cast<size_t>(n), 0) != n) std::fputs("quillora test: cannot write the status\n", stderr);
  }
  __real__Z13platformSleepj(ms);
}

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
  using Swap = void (*)(Display*, GLXDrawable);
  static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  real(display, drawable);
  ++swaps;
}

// The CPU drawer's pictures put straight on the window are frames too.
extern "C" Bool XShmPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int sx, int sy, int dx, int dy,
                             unsigned width, unsigned height, Bool sendEvent) {
  using Put = Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool);
  static Put real = reinterpret_cast<Put>(dlsym(RTLD_NEXT, "XShmPutImage"));
  ++swaps;
  return real(display, drawable, gc, image, sx, sy, dx, dy, width, height, sendEvent);
}

extern "C" int XPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int sx, int sy, int dx, int dy,
                         unsigned width, unsigned height) {
  using Put = int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
  static Put real = reinterpret_cast<Put>(dlsym(RTLD_NEXT, "XPutImage"));
  ++swaps;
  return real(display, drawable, gc, image, sx, sy, dx, dy, width, height);
}
