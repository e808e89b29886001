// The whole frame in immediate mode against the fastest OpenGL 1.1 way to
// draw the same points: client vertex arrays (positions blended into a
// scratch array, colours straight from pointColors) and one glDrawArrays.
// Both frames share everything else: the draw-back of the kept picture, the
// fade, the camera, the copy into the history and the swap. Each iteration
// draws one frame of each, in alternating order, each ending with glFinish,
// and the benchmark reports the medians and minima of both and their ratio.
//
// Mesa's llvmpipe takes its rasteriser thread count from LP_NUM_THREADS when
// the context is created, so a thread count is a whole run of the benchmark:
//   tests/support/with-xvfb 1920x1080 quillora_bench --benchmark_filter=Frame
//   LP_NUM_THREADS=2 tests/support/with-xvfb 1920x1080 quillora_bench --benchmark_filter=Frame
// lp_threads is the number of llvmpipe rasteriser threads the context got.

#include <benchmark/benchmark.h>

#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench_window.h"
#include "render/render.h"
#include "render/render_internal.h"
#include "show/show.h"
#include "math/float3.h"
#include "stores/stores.h"

// The floor's frame: the product's frame with the points submitted as arrays.
static Float3 scratch[kPointCount];

static void drawPointsAsArrays() {
  float w[4];
  splineWeights(w);
  const float w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
  const float* s0 = keyRadii[keySlot];
  const float* s1 = keyRadii[(keySlot + 1) % kKeySlotCount];
  const float* s2 = keyRadii[(keySlot + 2) % kKeySlotCount];
  const float* s3 = keyRadii[(keySlot + 3) % kKeySlotCount];
  for (int j = 0; j < kPointCount; ++j) {
    float r = s0[j] * w0 + s1[j] * w1 + s3[j] * w3 + s2[j] * w2;
    scratch[j] = pointDirs[j] * r;
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, scratch);
  glColorPointer(4, GL_FLOAT, 0, pointColors);
  glDrawArrays(GL_POINTS, 0, kPointCount);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

static void floorFrame() {
  restorePicture();
  fadePicture();
  placeCamera();
  drawPointsAsArrays();
  keepPicture();
  glFlush();
  glutSwapBuffers();
}

// Our frame as the screensaver draws and presents it.
static void ourFrame() {
  renderFrame();
  glutSwapBuffers();
}

// The kept picture after one frame drawn from black.
static std::vector<unsigned char> pictureOf(void (*frame)(), int width, int height) {
  resetTrails(width, height, driverTakesAnyTextureSize());
  frame();
  std::vector<unsigned char> pixels(static_cast<size_t>(keptPicture().texWidth) * keptPicture().texHeight * 4);
  glBindTexture(GL_TEXTURE_2D, keptPicture().texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

static double threadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

struct FrameTimes {
  std::vector<double> wall, main;  // seconds per frame: wall clock, and this thread's CPU time
};

static void timeFrame(void (*frame)(), FrameTimes& times) {
  double c0 = threadSeconds();
  auto t0 = std::chrono::steady_clock::now();
  frame();
  glFinish();
  times.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  times.main.push_back(threadSeconds() - c0);
}

static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}
static double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Median over the iterations of one frame's time divided by the other's from
// the same iteration: neighbours in time share the machine's load.
static double pairedRatio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r(a.size());
  for (size_t i = 0; i < a.size(); ++i) r[i] = a[i] / b[i];
  return median(r);
}

static void BM_FrameSideBySide(benchmark::State& state) {
  int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  if (!benchWindowOfSize(state, width, height)) return;
  loadBenchScene();
  auto floorPicture = pictureOf(floorFrame, width, height);
  bool samePicture = pictureOf(ourFrame, width, height) == floorPicture;
  resizeShow(width, height);
  void (*const frames[2])() = {ourFrame, floorFrame};
  for (int i = 0; i < 2; ++i)  // warm every path up
    for (auto frame : frames) frame();
  glFinish();
  FrameTimes times[2];
  int turn = 0;
  for (auto _ : state) {
    // Each frame takes each place in the order in turn.
    for (int k = 0; k < 2; ++k) timeFrame(frames[(turn + k) % 2], times[(turn + k) % 2]);
    turn = (turn + 1) % 2;
  }
  const FrameTimes &ours = times[0], &floor = times[1];
  state.counters["ours_ms"] = median(ours.wall) * 1e3;
  state.counters["floor_ms"] = median(floor.wall) * 1e3;
  state.counters["ours_min_ms"] = minimum(ours.wall) * 1e3;
  state.counters["floor_min_ms"] = minimum(floor.wall) * 1e3;
  state.counters["ratio"] = pairedRatio(ours.wall, floor.wall);
  state.counters["ratio_min"] = minimum(ours.wall) / minimum(floor.wall);
  // The calling thread's share: submission, vertex processing and binning.
  state.counters["ours_main_ms"] = median(ours.main) * 1e3;
  state.counters["floor_main_ms"] = median(floor.main) * 1e3;
  state.counters["same_picture"] = samePicture ? 1 : 0;
  state.counters["lp_threads"] = rasteriserThreadCount();
}
BENCHMARK(BM_FrameSideBySide)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Each frame alone, for profiling one of them (perf record with a filter).
static void runFrames(benchmark::State& state, void (*frame)()) {
  if (!benchWindowOfSize(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) return;
  loadBenchScene();
  for (auto _ : state) {
    frame();
    glFinish();
  }
}
static void BM_FrameImmediate(benchmark::State& state) { runFrames(state, ourFrame); }
static void BM_FrameArrays(benchmark::State& state) { runFrames(state, floorFrame); }
BENCHMARK(BM_FrameImmediate)->Args({1280, 720})->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameArrays)->Args({1280, 720})->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
