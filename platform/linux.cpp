// The platform layer on Linux.

#include "platform/platform.h"

#include <cerrno>
#include <sched.h>

#include <ctime>

uint32_t platformMilliseconds() {
  // CLOCK_MONOTONIC never jumps with the wall clock; truncating to 32 bits
  // gives the wrapping millisecond counter the frame clock expects.
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void platformSleep(uint32_t ms) {
  timespec left = {static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  // A signal cuts nanosleep short; go on sleeping for what remains.
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

uint32_t platformWallSeconds() { return static_cast<uint32_t>(time(nullptr)); }

uint64_t platformCpuMicroseconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

int platformProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

