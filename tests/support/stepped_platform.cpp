// The platform layer of a test build of quillora (quillora_stepped): the
// screensaver's own front end on the clock that quillora-still keeps, so the
// two can be compared picture for picture.
//   - The millisecond clock reads 0 at start-up. Frame n is due at
//     floor(n × 1000 / 60) ms; each idle call reads the clock one millisecond
//     later than the one before until a frame is drawn (its rest is the only
//     sleep), and the next reading is the next frame's due time.
//   - The wall clock, the seed, is QUILLORA_TEST_SEED.
//   - After QUILLORA_TEST_FRAMES frames the clock stops, so the last frame
//     stays on the screen, and the file QUILLORA_TEST_DONE is created.

#include <fcntl.h>
#include <unistd.h>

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
    // Stopped at the last frame's reading: no step is due ever again. Rest a
    // little between readings.
    timespec rest = {0, 5000000L};
    nanosleep(&rest, nullptr);
    return lastReading;
  }
  lastReading = nextReading++;
  return lastReading;
}

void platformSleep(uint32_t) {
  ++framesDrawn;
  nextReading = frameDueMs(framesDrawn + 1);
  if (framesDrawn == frameLimit()) {
    if (const char* done = std::getenv("QUILLORA_TEST_DONE")) close(open(done, O_WRONLY | O_CREAT, 0644));
  }
}

uint32_t platformWallSeconds() {
  const char* seed = std::getenv("QUILLORA_TEST_SEED");
  return seed != nullptr ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 0;
}
