// The platform layer of the test build of the page (tests/web, page-stepped):
// the page's own front end on the clock that quillora-still keeps, as
// tests/support/stepped_platform.cpp does for quillora, so that the two can
// be compared picture for picture.
//   - The clock is the still tool's (tests/support/stepped_clock.h).
//   - After the number of frames the page's address asks for (?frames=N) the
//     clock stops, so the last frame stays on the canvas, and
//     window.quilloraSteppedDone becomes true.

#include <emscripten/emscripten.h>

#include <cstdint>

#include "platform/platform.h"
#include "tests/support/stepped_clock.h"

EM_JS(double, framesAskedFor, (), {
  var frames = new URLSearchParams(location.search).get("frames");
  return frames === null ? 0 : Number(frames);
});
EM_JS(void, sayDone, (), { window.quilloraSteppedDone = true; });

static uint64_t frameLimit() {
  static const uint64_t limit = static_cast<uint64_t>(framesAskedFor());
  return limit;
}

uint32_t platformMilliseconds() { return readSteppedClock(frameLimit()); }

void platformSleep(uint32_t) {
  if (countSteppedFrame() == frameLimit()) sayDone();
}

uint32_t platformWallSeconds() { return 0; }  // the tests give the seed in the address
uint64_t platformCpuMicroseconds() { return 0; }
int platformProcessorCount() { return 1; }
