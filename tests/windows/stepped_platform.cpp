// The platform layer of the tests' stepped build of the Windows screensaver
// (quillora-stepped.scr): Windows' counterpart of tests/support/
// stepped_platform.cpp, on the clock that quillora-still keeps, so that its
// preview can be compared with a still of the same moment.
//   - The clock is the still tool's (tests/support/stepped_clock.h).
//   - The wall clock, the seed, is QUILLORA_TEST_SEED.
//   - After QUILLORA_TEST_FRAMES frames the clock stops, so the last frame
//     stays as it is.

#include <windows.h>

#include <cstdlib>
#include <thread>

#include "platform/platform.h"
#include "tests/support/stepped_clock.h"

static uint64_t frameLimit() {
  const char* frames = std::getenv("QUILLORA_TEST_FRAMES");
  return frames != nullptr ? std::strtoull(frames, nullptr, 10) : 0;
}

uint32_t platformMilliseconds() {
  if (steppedClockStopped(frameLimit())) Sleep(5);  // a little rest between readings of a stopped clock
  return readSteppedClock(frameLimit());
}

void platformSleep(uint32_t) { countSteppedFrame(); }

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

bool platformClaimNamedToken(const char* name) {
  HANDLE token = CreateMutexA(nullptr, FALSE, name);
  return token != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}
