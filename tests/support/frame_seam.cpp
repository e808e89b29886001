// The test seam of the X front ends' test builds, never in an installed
// program. Linked into a front end built for the tests with
//   -Wl,--wrap=_Z28drawInPlaceIfSwapKeepsBufferbPFvvE -Wl,--wrap=_Z13platformSleepj
// (the mangled drawInPlaceIfSwapKeepsBuffer(bool, void (*)()) and
// platformSleep(uint32_t)), it
//   - forces the picture's path with QUILLORA_TEST_PICTURE_PATH: "kept" never
//     tries the swap; "in-place" tries it whatever the configuration says
//     (and draws in place only if the swap is seen to keep the buffer);
//     unset, the program chooses as installed. The path taken is said on
//     stderr: "quillora test: picture path kept" or "... in-place";
//   - says the point size the frames are drawn with, from GL state, at the
//     first rest after a frame was presented and at every rest where it has
//     changed since: "quillora test: point size 12";
//   - counts buffer swaps (glXSwapBuffers, which the program and freeglut
//     call, is interposed here);
//   - before every rest of the show (platformSleep) writes the step count,
//     the swap count and the path to the file QUILLORA_TEST_STATUS, as one
//     line "steps swaps path", so that a test can watch both from outside.

#include <GL/glx.h>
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
extern "C" void __real__Z13platformSleepj(uint32_t ms);

static unsigned long swaps = 0;

static const char* pathName() { return picturePath() == PicturePath::kInPlace ? "in-place" : "kept"; }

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
  static GLfloat saidSize = -1.0f;
  if (swaps > 0 && glXGetCurrentContext() != nullptr) {
    GLfloat size = 0.0f;
    glGetFloatv(GL_POINT_SIZE, &size);
    if (size != saidSize) std::fprintf(stderr, "quillora test: point size %g\n", static_cast<double>(size));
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
