#include "platform/virtual.h"

#include <ctime>
#include <thread>

#include "platform/platform.h"

uint32_t virtualNowMs = 0;
int virtualSleepCalls = 0;
uint64_t virtualSleptMs = 0;

uint32_t platformMilliseconds() { return virtualNowMs; }

// The rest after a frame is part of the schedule whoever moves the clock
// keeps; it must not move the clock a second time.
void platformSleep(uint32_t ms) {
  ++virtualSleepCalls;
  virtualSleptMs += ms;
}

uint32_t platformWallSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }
uint64_t platformCpuMicroseconds() { return 0; }  // no report is made on the virtual clock
// The machine's processors, as the C++ library counts them.
int platformProcessorCount() {
  unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}
