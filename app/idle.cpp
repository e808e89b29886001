// The frame clock: wall-clock time in, fixed 0.0166 s simulation steps and
// frames out. The only place that reads the clock or sleeps.

#include "app/shell.h"
#include "app/state.h"
#include "camera/camera.h"
#include "platform/platform.h"
#include "render/render.h"
#include "world/world.h"

uint32_t lastTimeMs = 0;
float timeAccumulator = 0.0f;
int idleCalls = 0;

void startClock() {
  timeAccumulator = 0.0f;
  lastTimeMs = platformMilliseconds();
}

// Seconds since the previous call. The unsigned difference survives the
// clock's wrap at 2^32 ms; gaps beyond kMaxCatchUpMs are cut to it.
static float readElapsedSeconds() {
  uint32_t now = platformMilliseconds();
  uint32_t ms = now - lastTimeMs;
  lastTimeMs = now;
  if (ms > kMaxCatchUpMs) ms = kMaxCatchUpMs;
  return static_cast<float>(static_cast<double>(ms) * 0.001);
}

// Arms the exit on the 26th call; the count stops there, so it never overflows.
static void countIdleCall() {
  if (exitArmed) return;
  ++idleCalls;
  if (idleCalls > kArmingIdleCalls) exitArmed = true;
}

static void runOwedSteps() {
  do {
    updateCamera();
    advanceKeyRing();
    ++stepCount;
    timeAccumulator -= kStepSeconds;
  } while (timeAccumulator >= kStepSeconds);
}

void onIdle() {
  float elapsed = readElapsedSeconds();
  countIdleCall();
  timeAccumulator += elapsed;
  if (timeAccumulator < kStepSeconds) return;  // poll again; nothing due yet
  runOwedSteps();
  smoothedFrameTime += (elapsed - smoothedFrameTime) * 0.01f;
  renderFrame();
  platformSleep(kFrameSleepMs);
}
