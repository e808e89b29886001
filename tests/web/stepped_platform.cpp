// The platform layer of the test build of the page (tests/web, page-stepped):
// the page's own front end on the clock that quillora-still keeps, as
// tests/support/stepped_platform.cpp does for quillora, so that the two can
// be compared picture for picture.
//   - The millisecond clock reads 0 at start-up. Frame n is due at
//     floor(n × 1000 / 60) ms; each idle call reads the clock one millisecond
//     later than the one before until a frame is drawn (its rest is the only
//     sleep), and the next reading is the next frame's due time.
//   - After the number of frames the page's address asks for (?frames=N) the
//     clock stops, so the last frame stays on the canvas, and
//     window.quilloraSteppedDone becomes true.

#include <emscripten/emscripten.h>

#include <cstdint>

#include "platform/platform.h"

EM_JS(double, framesAskedFor, (), {
  var frames = new URLSearchParams(location.search).get("frames");
  return frames === null ? 0 : Number(frames);
});
EM_JS(void, sayDone, (), { window.quilloraSteppedDone = true; });

static bool started = false;
static uint32_t nextReading = 0;
static uint32_t lastReading = 0;
static uint64_t framesDrawn = 0;

static uint32_t frameDueMs(uint64_t n) { return static_cast<uint32_t>(n * 1000u / 60u); }

static uint64_t frameLimit() {
  static const uint64_t limit = static_cast<uint64_t>(framesAskedFor());
  return limit;
}

uint32_t platformMilliseconds() {
  if (!started) {
    started = true;
    nextReading = frameDueMs(1);
    return 0;
  }
  if (framesDrawn >= frameLimit()) return lastReading;  // stopped: no step is due ever again
  lastReading = nextReading++;
  return lastReading;
}

void platformSleep(uint32_t) {
  ++framesDrawn;
  nextReading = frameDueMs(framesDrawn + 1);
  if (framesDrawn == frameLimit()) sayDone();
}

uint32_t platformWallSeconds() { return 0; }  // the tests give the seed in the address
