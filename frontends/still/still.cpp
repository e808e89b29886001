#include "frontends/still/still.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/still/output.h"
#include "platform/platform.h"
#include "platform/virtual.h"
#include "render/render.h"
#include "show/show.h"

static char message[PATH_MAX + 256];
static char fileName[PATH_MAX + 8];
static uint8_t* pixels = nullptr;  // one frame of 8-bit RGB, allocated once
static uint64_t framesDone = 0;  // frames presented, or passed undrawn

// A pbuffer has a single colour buffer and the framebuffer object one
// renderbuffer: nothing is swapped, and the next frame fades this one in
// place (the renderer bounds the frames queued; reading the picture back
// waits for the last).
static void present() { ++framesDone; }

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

// Where light that fell on a pixel long ago ends: the fade multiplies a
// level v by 1 − alpha in 8 bits and rounds, so level v stays for ever while
// v · alpha < 1/2. The smoothed frame time starts at 0 and rises toward the
// 16.6 ms frame interval; from frame 77 (1.28 s) on alpha is above 0.25
// (64 of 255), so 1 is the only level held and every level above it sinks
// to 1 within a dozen frames. Drawing starts no earlier than kFadeSettledFrame,
// with a margin; a still before it is drawn in full.
static constexpr uint8_t kOldLightLevel = 1;
static constexpr uint64_t kFadeSettledFrame = 120;

// The first frame to draw: with o.trailFrames, that many frames before the
// one presented at T (one more, since that frame may be the one before the
// frame due by T); without, frame 1.
static uint64_t firstDrawnFrame(const StillOptions& o) {
  uint64_t atT = std::max<uint64_t>(framesDueBy(o.atMs), 1);
  if (o.trailFrames == 0 || atT < kFadeSettledFrame + static_cast<uint64_t>(o.trailFrames)) return 1;
  return atT - static_cast<uint64_t>(o.trailFrames);
}

// A step count the show has surely not passed when frame n is due: the steps
// of its due time, less a whole key segment for the single-precision drift of
// the clock's accumulator (far less than one step in a day).
static uint32_t stepsSurelyBefore(uint64_t n) {
  uint64_t steps = static_cast<uint64_t>(frameDueMs(n)) * 10u / 166u;
  return steps > 1200u ? static_cast<uint32_t>(steps - 1200u) : 0u;
}

static double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Once the first drawn frames have shown what a frame costs here, says on
// stderr how long the render will take if that is over a minute.
struct Estimate {
  std::chrono::steady_clock::time_point start;
  uint64_t framesAtStart = 0;
  bool said = false;
};

static void estimateOnce(Estimate& e, uint64_t done, uint64_t total) {
  static constexpr uint64_t kSampleFrames = 8;
  static constexpr double kSampleSeconds = 1.0;
  if (e.said) return;
  uint64_t sampled = done - e.framesAtStart;
  double spent = secondsSince(e.start);
  if (sampled < kSampleFrames && spent < kSampleSeconds) return;
  e.said = true;
  double each = spent / static_cast<double>(sampled);
  double minutes = each * static_cast<double>(total - done) / 60.0;
  if (minutes <= 1.0) return;
  const char* unit = "minutes";
  double amount = minutes;
  if (minutes >= 48.0 * 60.0) {
    unit = "days";
    amount = minutes / (24.0 * 60.0);
  } else if (minutes >= 120.0) {
    unit = "hours";
    amount = minutes / 60.0;
  }
  long rounded = std::lround(amount);
  std::fprintf(stderr, "quillora-still: %llu frames to draw at %.2f s each, about %ld %.*s (--trail draws fewer)\n",
               static_cast<unsigned long long>(total - done), each, rounded,
               static_cast<int>(std::strlen(unit)) - (rounded == 1 ? 1 : 0), unit);
}

// Steps the show frame by frame on the virtual clock. For each frame the
// clock is set to the frame's due time and the show is idled; when it finds
// less than one step stored and returns without a frame, the clock moves on
// one millisecond and it is idled again, as a real machine polling its
// millisecond clock would. Frames before firstDrawnFrame are stepped but not
// drawn. The picture for atMs is whatever the surface holds when the clock
// first has to pass atMs.
static bool runFrames(const StillOptions& o) {
  bool tty = isatty(STDERR_FILENO) != 0;
  uint64_t total = std::max<uint64_t>(framesDueBy(o.atMs), 1) + static_cast<uint64_t>(o.frames) - 1;
  uint64_t firstDrawn = firstDrawnFrame(o);
  uint32_t drawnFromStep = stepsSurelyBefore(firstDrawn);
  Estimate estimate;
  int written = 0;
  bool capturing = false;  // every frame presented from now on is written
  for (;;) {
    uint64_t before = framesDone;
    bool draw = before + 1 >= firstDrawn;
    if (before + 1 == firstDrawn) {
      estimate.start = std::chrono::steady_clock::now();
      estimate.framesAtStart = before;
    }
    for (uint32_t t = std::max(virtualNowMs, frameDueMs(before + 1));; ++t) {
      if (!capturing && t > o.atMs) {
        capturing = true;
        if (before > 0) {
          if (!writeFrame(o, ++written)) return false;
          if (written == o.frames) return true;
        }
      }
      virtualNowMs = t;
      if (draw) {
        if (idleShow(present)) break;
      } else if (idleShowUndrawn(drawnFromStep)) {
        ++framesDone;
        break;
      }
    }
    if (draw) {
      showProgress(tty, framesDone, total);
      estimateOnce(estimate, framesDone, total);
    }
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
  // and the seed for the wall clock. Where the context's GL is drawn on the
  // CPU, or there is no GL to be had at all (no EGL), the renderer's own CPU
  // drawer draws instead, and the picture is read from it; only the GL
  // drawer, asked for by name, needs the surface.
  const char* setting = std::getenv("QUILLORA_RENDERER");
  DrawerSetting drawer = drawerSetting(setting);
  if (drawer == DrawerSetting::kUnknown) {
    std::snprintf(message, sizeof message, "QUILLORA_RENDERER is '%.40s': it must be gl, software or empty", setting);
    return failRun();
  }
  bool haveGl = openOffscreen(o.width, o.height, surface, message, sizeof message);
  if (!haveGl && drawer == DrawerSetting::kGl) return failRun();
  settleDrawer(setting, haveGl ? offscreenRenderer() : nullptr, CpuDelivery::kToFrontEnd, PixelOrder::kRgba);
  // Named once nothing can fail before the show starts, so that a failed
  // start says only what went wrong.
  if (!o.seedGiven) std::fprintf(stderr, "quillora-still: seed %u\n", seed);
  // The surface is never swapped: it holds the picture from frame to frame.
  if (currentDrawer() == Drawer::kGl) drawInPlaceOnUnswappedSurface(lookUpOffscreenGl);
  virtualNowMs = 0;
  startShow(seed);
  // Without --as-seen-on nothing is asked: the picture is the one drawn for its own size.
  if (o.seenOnHeight != 0) setPictureStandsFor(o.seenOnWidth, o.seenOnHeight);
  resizeShow(o.width, o.height);
  if (firstDrawnFrame(o) > 1) setShowPicture(kOldLightLevel);

  bool ok = runFrames(o);
  if (!ok) {
    if (isatty(STDERR_FILENO)) std::fputc('\n', stderr);
    return failRun();
  }
  // The last report counts every frame presented, whatever the estimate was.
  if (isatty(STDERR_FILENO))
    std::fprintf(stderr, "\rquillora-still: frame %llu of %llu\n", static_cast<unsigned long long>(framesDone),
                 static_cast<unsigned long long>(framesDone));
  return 0;
}
