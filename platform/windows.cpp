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

bool platformClaimNamedToken(const char* name) {
  // The mutex is never released or closed: Windows frees it when the
  // process ends, whichever way it ends.
  HANDLE token = CreateMutexA(nullptr, FALSE, name);
  return token != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}
