// The platform layer of a test build of quillora-wayland
// (quillora_wayland_slow): the real clock, but every reading of it takes
// 200 ms, so that the show's 26 idle calls before it arms last at least
// 5.2 s of real time with its picture on the screen. Input sent in that time
// must not end it.

#include <ctime>
#include <thread>

#include "platform/platform.h"

static void rest(long ms) {
  timespec left = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0) {
  }
}

uint32_t platformMilliseconds() {
  rest(200);
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void platformSleep(uint32_t ms) { rest(static_cast<long>(ms)); }
uint32_t platformWallSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }
uint64_t platformCpuMicroseconds() { return 0; }
// The machine's processors, as the C++ library counts them.
int platformProcessorCount() {
  unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}
