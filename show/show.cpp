// The one start-up and the frame clock: wall-clock time in, fixed 0.0166 s
// simulation steps and frames out.

#include "show/show.h"

#include <charconv>
#include <cstdio>
#include <cstring>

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

bool readSeed(const char* text, uint32_t& seed) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  const char* end = text + std::strlen(text);
  uint32_t value = 0;
  auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end) return false;
  seed = value;
  return true;
}

void beginShow(uint32_t seed) {
  resetCamera();  // before seeding: the first attractor is the same on every run
  seedRandom(seed);
  startWorldBuild();
}

void finishShow() {
  // The CPU drawer draws on as many threads as the process has processors.
  setDrawerThreads(platformProcessorCount());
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
// The frame rate's count (showFrameRate): frames presented since the last
// report, when it was (the idle call's own clock reading: a clock read again
// here would move a stepped clock on), and the process's CPU time then.
static struct {
  bool counted = false;
  bool drawn = false;
  bool started = false;  // the first frame counted has set the second's start
  uint32_t frames = 0;
  uint32_t sinceMs = 0;
  uint64_t sinceCpuUs = 0;
  bool ready = false;
  FrameRateReport report = {};
} frameRate;

void showFrameRate(FrameRateShown shown) {
  frameRate.counted = true;
  frameRate.drawn = shown == FrameRateShown::kDrawn;
  frameRate.started = false;
}

// A presented frame counted; once a second has gone by, the report made.
static void countFrame() {
  if (!frameRate.counted) return;
  if (!frameRate.started) {
    frameRate.started = true;
    frameRate.frames = 0;
    frameRate.sinceMs = lastTimeMs;
    frameRate.sinceCpuUs = platformCpuMicroseconds();
    return;
  }
  ++frameRate.frames;
  uint32_t now = lastTimeMs, ms = now - frameRate.sinceMs;
  if (ms < 1000u) return;
  uint64_t cpuUs = platformCpuMicroseconds();
  FrameRateReport& r = frameRate.report;
  r.framesPerSecond = frameRate.frames * 1000.0 / ms;
  r.cpuMsPerFrame = static_cast<double>(cpuUs - frameRate.sinceCpuUs) / 1000.0 / frameRate.frames;
  r.drawer = currentDrawer();
  r.threads = drawerThreadCount();
  frameRate.ready = true;
  frameRate.frames = 0;
  frameRate.sinceMs = now;
  frameRate.sinceCpuUs = cpuUs;
  if (frameRate.drawn) {
    char line[16];
    std::snprintf(line, sizeof line, "%.1f fps", r.framesPerSecond);
    setOverlayText(line);
  }
}

bool takeFrameRateReport(FrameRateReport& report) {
  if (!frameRate.ready) return false;
  frameRate.ready = false;
  report = frameRate.report;
  return true;
}

void describeFrameRate(const FrameRateReport& r, char* line, int size) {
  if (r.drawer == Drawer::kCpu)
    std::snprintf(line, static_cast<size_t>(size), "%.1f frames/s, %.1f ms of CPU a frame, software renderer on %d thread%s",
                  r.framesPerSecond, r.cpuMsPerFrame, r.threads, r.threads == 1 ? "" : "s");
  else
    std::snprintf(line, static_cast<size_t>(size), "%.1f frames/s, %.1f ms of CPU a frame, GL renderer",
                  r.framesPerSecond, r.cpuMsPerFrame);
}

bool takeFrameRateLine(char* line, int size) {
  FrameRateReport report;
  if (!takeFrameRateReport(report)) return false;
  describeFrameRate(report, line, size);
  return true;
}

bool idleShow(PresentFunction present) {
  if (!stepIdleCall(0)) return false;
  renderFrameToPresent();
  if (framesDrawDuringRest()) {
    platformSleep(kFrameSleepMs);
    finishFrameToPresent();
    present();
    countFrame();
    return true;
  }
  present();
  keepPresentedPicture();
  countFrame();
  platformSleep(kFrameSleepMs);
  return true;
}

bool idleShowUndrawn(uint32_t drawnFromStep) {
  if (!stepIdleCall(firstStepShownFrom(drawnFromStep))) return false;
  platformSleep(kFrameSleepMs);
  return true;
}
