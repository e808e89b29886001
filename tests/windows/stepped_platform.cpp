// The platform layer of the tests' stepped build of the Windows screensaver
// (quillora-stepped.scr): Windows' counterpart of tests/support/
// stepped_platform.cpp, on the clock that quillora-still keeps, so that its
// preview can be compared with a still of the same moment.
//   - The millisecond clock reads 0 at start-up. Frame n is due at
//     floor(n × 1000 / 60) ms; each idle call reads the clock one millisecond
//     later than the one before until a frame is drawn (its rest is the only
//     sleep), and the next reading is the next frame's due time.
//   - The wall clock, the seed, is QUILLORA_TEST_SEED.
//   - After QUILLORA_TEST_FRAMES frames the clock stops, so the last frame
//     stays as it is.

#include <windows.h>

#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

static bool started = false;
static uint32_t nextReading = 0;
static uint32_t lastReading = 0;
static uint64_t framesDrawn = 0;

static uint32_t frameDueMs(uint64_t n) { return static_cast<uint32_t>(n * 1000u / 60u); }

static uint64_t frameLimit() {
  const char* frames = std::getenv("QUILLORA_TEST_FRAMES");
  return frames != nullptr ? std::strtoull(frames, nullptr, 10) : 0;
}

uint32_t platformMilliseconds() {
  if (!started) {
    started = true;
    nextReading = frameDueMs(1);
    return 0;
  }
  if (framesDrawn >= frameLimit()) {
    Sleep(5);  // stopped: no step is due ever again; rest a little between readings
    return lastReading;
  }
  lastReading = nextReading++;
  return lastReading;
}

void platformSleep(uint32_t) {
  ++framesDrawn;
  nextReading = frameDueMs(framesDrawn + 1);
}

uint32_t platformWallSeconds() {
  const char* seed = std::getenv("QUILLORA_TEST_SEED");
  return seed != nullptr ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 0;
}

bool platformClaimNamedToken(const char* name) {
  HANDLE token = CreateMutexA(nullptr, FALSE, name);
  return token != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}
