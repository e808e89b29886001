// The platform layer on Windows.

#include "platform/platform.h"
#include "platform/windows.h"

#include <windows.h>
#include <timeapi.h>

#include <ctime>

// Sleep and timeGetTime tick at the system timer's period, 15.6 ms unless a
// process asks for better; a 16 ms rest would then take 31 ms. The request
// lasts for the life of the process, which Windows ends for us.
static void askForMillisecondTimer() {
  static bool asked = false;
  if (asked) return;
  timeBeginPeriod(1);
  asked = true;
}

uint32_t platformMilliseconds() {
  askForMillisecondTimer();
  return timeGetTime();  // ms since boot, wrapping at 2^32 like the show's clock
}

void platformSleep(uint32_t ms) {
  askForMillisecondTimer();
  Sleep(ms);
}

uint32_t platformWallSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

uint64_t platformCpuMicroseconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto ticks = [](const FILETIME& t) { return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
  return (ticks(kernel) + ticks(user)) / 10u;  // 100 ns ticks
}

int platformProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

bool platformClaimNamedToken(const char* name) {
  // The mutex is never released or closed: Windows frees it when the
  // process ends, whichever way it ends.
  HANDLE token = CreateMutexA(nullptr, FALSE, name);
  return token != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}
