// The platform layer of a test build of quillora (quillora_stepped): the
// screensaver's own front end on the clock that quillora-still keeps, so the
// two can be compared picture for picture.
//   - The clock is the still tool's (tests/support/stepped_clock.h).
//   - The wall clock, the seed, is QUILLORA_TEST_SEED.
//   - After QUILLORA_TEST_FRAMES frames the clock stops, so the last frame
//     stays on the screen, and the file QUILLORA_TEST_DONE is created.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/platform.h"
#include "tests/support/stepped_clock.h"

static uint64_t frameLimit() {
  const char* frames = std::getenv("QUILLORA_TEST_FRAMES");
  return frames != nullptr ? std::strtoull(frames, nullptr, 10) : 0;
}

uint32_t platformMilliseconds() {
  if (steppedClockStopped(frameLimit())) {
    timespec rest = {0, 5000000L};  // a little rest between readings of a stopped clock
    nanosleep(&rest, nullptr);
  }
  return readSteppedClock(frameLimit());
}

void platformSleep(uint32_t) {
  if (countSteppedFrame() == frameLimit()) {
    if (const char* done = std::getenv("QUILLORA_TEST_DONE")) close(open(done, O_WRONLY | O_CREAT, 0644));
  }
}

uint32_t platformWallSeconds() {
  const char* seed = std::getenv("QUILLORA_TEST_SEED");
  return seed != nullptr ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 0;
}

uint64_t platformCpuMicroseconds() { return 0; }  // the stepped clock's frames take no time
// The machine's processors, as the C++ library counts them.
int platformProcessorCount() {
  unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}
