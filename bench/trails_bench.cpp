// What keeping the picture costs: the copy of the finished frame into the
// history texture plus drawing it back, at 1280×720 and 1920×1080, against
// the whole frame. Needs an X display with GLX (run under Xvfb for Mesa's
// figures: tests/support/with-xvfb 1920x1080 quillora_bench); without
// DISPLAY these benchmarks skip with a message.
// Every timed piece ends with glFinish, so the rasteriser's work is counted,
// and times are wall-clock (the rasteriser runs on its own threads).

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <random>

#include "show/show.h"
#include "show/show_internal.h"
#include "stores/stores.h"
#include "bench_window.h"
#include "render/render.h"
#include "render/render_internal.h"

// The shared window at the benchmark's size, showing this file's cloud.
static bool windowOfSize(benchmark::State& state, int width, int height) {
  if (!benchWindowOfSize(state, width, height)) return false;
  fillBenchCloud(11, 2.0f);
  return true;
}

static double secondsOf(void (*work)(), int repeats) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) {
    work();
    glFinish();
  }
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count() / repeats;
}

static void keepAndRestore() {
  restorePicture();
  keepPicture();
}

// The measure alone: the draw-back and the copy that every frame adds.
static void BM_TrailsMeasure(benchmark::State& state) {
  if (!windowOfSize(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) return;
  for (auto _ : state) {
    keepAndRestore();
    glFinish();
  }
}

// The whole frame with the measure, with the measure's share of it: the
// measure is timed again beside the frame so both figures come from the
// same conditions.
static void BM_FrameWithTrails(benchmark::State& state) {
  if (!windowOfSize(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) return;
  for (auto _ : state) {
    renderFrame();
    glFinish();
  }
  double frame = secondsOf(renderFrame, 10);
  double measure = secondsOf(keepAndRestore, 30);
  state.counters["frame_ms"] = frame * 1e3;
  state.counters["measure_ms"] = measure * 1e3;
  state.counters["measure_pct"] = 100.0 * measure / frame;
}

// The same frame trusting the back buffer (no history), for comparison.
static void BM_FrameTrustingBackBuffer(benchmark::State& state) {
  int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  if (!windowOfSize(state, width, height)) return;
  resetTrails(0, 0, true);
  for (auto _ : state) {
    renderFrame();
    glFinish();
  }
  resizeShow(width, height);
}

BENCHMARK(BM_TrailsMeasure)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWithTrails)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameTrustingBackBuffer)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
