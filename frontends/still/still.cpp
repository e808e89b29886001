#include "frontends/still/still.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/still/output.h"
#include "platform/platform.h"
#include "platform/virtual.h"
#include "show/show.h"

static char message[PATH_MAX + 256];
static char fileName[PATH_MAX + 8];
static uint8_t* pixels = nullptr;  // one frame of 8-bit RGB, allocated once
static uint64_t presentedFrames = 0;

// A pbuffer has a single colour buffer and the framebuffer object one
// renderbuffer: the renderer's glFlush has finished the frame, nothing is
// swapped, and the next frame fades this one in place.
static void present() { ++presentedFrames; }

// Virtual time at which frame n (1, 2, ...) is due: floor(n × 1000 / 60) ms,
// so frames are 16 or 17 ms apart and exactly 60 fall in every second.
static uint32_t frameDueMs(uint64_t n) { return static_cast<uint32_t>(n * 1000u / 60u); }

static int failRun() {
  abandonOutput();
  std::fprintf(stderr, "quillora-still: %s\n", message);
  return 1;
}

static const char* nameOfFile(const StillOptions& o, int number) {
  if (!o.sequence) return o.output;
  numberedName(o.output, number, fileName, sizeof fileName);
  return fileName;
}

// Writes what is on the surface now as file number `number` (1-based); the
// first file was begun before rendering, each later one is begun here.
static bool writeFrame(const StillOptions& o, int number) {
  const char* name = nameOfFile(o, number);
  if (number > 1 && !beginOutput(name, message, sizeof message)) return false;
  readFrame(pixels, o.width, o.height);
  return finishOutput(name, pixels, o.width, o.height, message, sizeof message);
}

// Frames due at or before atMs: the n with frameDueMs(n) <= atMs.
static uint64_t framesDueBy(uint32_t atMs) { return (static_cast<uint64_t>(atMs + 1) * 60u - 1u) / 1000u; }

static void showProgress(bool tty, uint64_t done, uint64_t total) {
  if (!tty) return;
  std::fprintf(stderr, "\rquillora-still: frame %llu of %llu", static_cast<unsigned long long>(done),
               static_cast<unsigned long long>(std::max(done, total)));
}

// Steps the show frame by frame on the virtual clock. For each frame the
// clock is set to the frame's due time and idleShow is called; when it finds
// less than one step stored and returns without drawing, the clock moves on
// one millisecond and idleShow is called again, as a real machine polling its
// millisecond clock would. The picture for atMs is whatever the surface
// holds when the clock first has to pass atMs.
static bool runFrames(const StillOptions& o) {
  bool tty = isatty(STDERR_FILENO) != 0;
  uint64_t total = std::max<uint64_t>(framesDueBy(o.atMs), 1) + static_cast<uint64_t>(o.frames) - 1;
  int written = 0;
  bool capturing = false;  // every frame presented from now on is written
  for (;;) {
    uint64_t before = presentedFrames;
    for (uint32_t t = std::max(virtualNowMs, frameDueMs(before + 1));; ++t) {
      if (!capturing && t > o.atMs) {
        capturing = true;
        if (before > 0) {
          if (!writeFrame(o, ++written)) return false;
          if (written == o.frames) return true;
        }
      }
      virtualNowMs = t;
      if (idleShow(present)) break;
    }
    showProgress(tty, presentedFrames, total);
    if (capturing) {
      if (!writeFrame(o, ++written)) return false;
      if (written == o.frames) return true;
    }
  }
}

int runStill(const StillOptions& o, SurfaceChoice surface) {
  uint32_t seed = o.seedGiven ? o.seed : platformWallSeconds();

  removeOutputOnSignals();
  if (!beginOutput(nameOfFile(o, 1), message, sizeof message)) return failRun();
  pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(o.width) * static_cast<size_t>(o.height) * 3u));
  if (pixels == nullptr) {
    std::snprintf(message, sizeof message, "not enough memory for a %dx%d picture", o.width, o.height);
    return failRun();
  }

  // The screensaver's start-up, with the offscreen surface for the window
  // and the seed for the wall clock.
  if (!openOffscreen(o.width, o.height, surface, message, sizeof message)) return failRun();
  // Named once nothing can fail before the show starts, so that a failed
  // start says only what went wrong.
  if (!o.seedGiven) std::fprintf(stderr, "quillora-still: seed %u\n", seed);
  virtualNowMs = 0;
  startShow(seed);
  resizeShow(o.width, o.height);

  bool ok = runFrames(o);
  if (!ok) {
    if (isatty(STDERR_FILENO)) std::fputc('\n', stderr);
    return failRun();
  }
  // The last report counts every frame presented, whatever the estimate was.
  if (isatty(STDERR_FILENO))
    std::fprintf(stderr, "\rquillora-still: frame %llu of %llu\n", static_cast<unsigned long long>(presentedFrames),
                 static_cast<unsigned long long>(presentedFrames));
  return 0;
}
