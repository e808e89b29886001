// The platform layer in a web browser (Emscripten). The page's main thread
// must return to the browser between frames, so it never blocks: the show's
// rest after a frame does nothing here, and requestAnimationFrame (the web
// front end) paces the idle calls instead.

#include "platform/platform.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <ctime>

uint32_t platformMilliseconds() {
  // performance.now(): milliseconds since the page started, monotonic, with
  // a fraction. Whole milliseconds, wrapping at 2^32 like every other clock.
  double ms = std::floor(emscripten_get_now());
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

void platformSleep(uint32_t) {}

uint32_t platformWallSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }
uint64_t platformCpuMicroseconds() { return 0; }  // a page is told nothing of its CPU time
int platformProcessorCount() { return 1; }
