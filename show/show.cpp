// The one start-up and the frame clock: wall-clock time in, fixed 0.0166 s
// simulation steps and frames out.

#include "show/show.h"

#include "camera/camera.h"
#include "math/random.h"
#include "platform/platform.h"
#include "render/render.h"
#include "show/show_internal.h"
#include "stores/stores.h"
#include "world/world.h"

static uint32_t lastTimeMs = 0;  // millisecond clock at the previous idle call
float timeAccumulator = 0.0f;
int idleCalls = 0;

void startShow(uint32_t seed) {
  beginShow(seed);
  finishShow();
}

void beginShow(uint32_t seed) {
  resetCamera();  // before seeding: the first attractor is the same on every run
  seedRandom(seed);
  startWorldBuild();
}

void finishShow() {
  setFixedGlState();
  finishWorldBuild();
  startClock();   // right after the build, so the first idle call measures from here
}

void startClock() {
  timeAccumulator = 0.0f;
  lastTimeMs = platformMilliseconds();
}

void resizeShow(int width, int height) { setViewport(width, height); }

void resizeShowOnMonitors(int width, int height, const MonitorArea* monitors, int count) {
  setViewportLayout(width, height, monitors, count);
}

void setShowPicture(uint8_t level) { setPictureLevel(level); }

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

void disarmShow() {
  exitArmed = false;
  idleCalls = 0;
}

// Steps numbered below keysShownFrom skip their slice of the key under
// construction; everything else about them is the same.
static void runOwedSteps(uint32_t keysShownFrom) {
  do {
    updateCamera();
    if (stepCount >= keysShownFrom) advanceKeyRing();
    else advanceKeyRingUnshown();
    ++stepCount;
    timeAccumulator -= kStepSeconds;
  } while (timeAccumulator >= kStepSeconds);
}

// The idle call up to the frame: clock, arming, owed steps and the frame-time
// filter. False when no step was owed.
static bool stepIdleCall(uint32_t keysShownFrom) {
  float elapsed = readElapsedSeconds();
  countIdleCall();
  timeAccumulator += elapsed;
  if (timeAccumulator < kStepSeconds) return false;  // poll again; nothing due yet
  runOwedSteps(keysShownFrom);
  smoothedFrameTime += (elapsed - smoothedFrameTime) * 0.01f;
  return true;
}

// A frame drawn by GL is presented and then rested after. One the CPU
// drawer draws on its own threads is drawn while the show rests, and
// presented after: the rest then paces the frames as it does GL's, and the
// drawing costs the show no frame time.
bool idleShow(PresentFunction present) {
  if (!stepIdleCall(0)) return false;
  renderFrameToPresent();
  if (framesDrawDuringRest()) {
    platformSleep(kFrameSleepMs);
    finishFrameToPresent();
    present();
    return true;
  }
  present();
  keepPresentedPicture();
  platformSleep(kFrameSleepMs);
  return true;
}

bool idleShowUndrawn(uint32_t drawnFromStep) {
  if (!stepIdleCall(firstStepShownFrom(drawnFromStep))) return false;
  platformSleep(kFrameSleepMs);
  return true;
}
