// The still tool's clock for the stepped test builds (stepped_clock.h).

#include "tests/support/stepped_clock.h"

static bool started = false;
static uint32_t nextReading = 0;
static uint32_t lastReading = 0;
static uint64_t framesDrawn = 0;

static uint32_t frameDueMs(uint64_t n) { return static_cast<uint32_t>(n * 1000u / 60u); }

bool steppedClockStopped(uint64_t frameLimit) { return started && framesDrawn >= frameLimit; }

uint32_t readSteppedClock(uint64_t frameLimit) {
  if (!started) {
    started = true;
    nextReading = frameDueMs(1);
    return 0;
  }
  if (framesDrawn >= frameLimit) return lastReading;
  lastReading = nextReading++;
  return lastReading;
}

uint64_t countSteppedFrame() {
  ++framesDrawn;
  nextReading = frameDueMs(framesDrawn + 1);
  return framesDrawn;
}
