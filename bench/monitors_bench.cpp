// The frame on one 1920x1080 monitor against the same frame on a drawable of
// two of them side by side (3840x1080, as quillora full screen or --root on
// such a desktop draws it): the fade and the kept picture cover the drawable
// once, the points are drawn once per monitor. Each iteration draws one
// frame of each, in alternating order, each ending with glFinish; reported
// are the medians of the wall time and of the calling thread's CPU time
// (submission, vertex processing and binning: the part that grows with the
// points), that CPU time per point drawn, and the ratios of two monitors to
// one.
//   tests/support/with-xvfb 3840x1080 quillora_bench --benchmark_filter=BM_FrameOnMonitors

#include <benchmark/benchmark.h>

#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "bench_window.h"
#include "render/render.h"
#include "show/show.h"
#include "stores/stores.h"

static constexpr int kMonitorWidth = 1920, kMonitorHeight = 1080;

static double threadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The layout of `monitors` 1920x1080 monitors side by side, tops aligned.
static void layOut(int monitors) {
  MonitorArea areas[2] = {{0, 0, kMonitorWidth, kMonitorHeight, 0.0f},
                          {kMonitorWidth, 0, kMonitorWidth, kMonitorHeight, 0.0f}};
  resizeShowOnMonitors(kMonitorWidth * monitors, kMonitorHeight, areas, monitors);
}

struct Times {
  std::vector<double> wall, main;
};

// One frame on the layout of `monitors`, timed. The layouts share the window
// (the two-monitor one's size): the one-monitor frame keeps to its left half.
static void timeFrame(int monitors, Times& times) {
  layOut(monitors);
  renderFrame();  // the first from black after the layout: both alike
  double c0 = threadSeconds();
  auto t0 = std::chrono::steady_clock::now();
  renderFrame();
  glutSwapBuffers();
  glFinish();
  times.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  times.main.push_back(threadSeconds() - c0);
}

static void BM_FrameOnMonitors(benchmark::State& state) {
  if (!benchWindowOfSize(state, 2 * kMonitorWidth, kMonitorHeight)) return;
  fillBenchCloud(7, 3.0f);
  for (int monitors : {1, 2, 1, 2}) {  // warm every path up
    layOut(monitors);
    renderFrame();
  }
  glFinish();
  Times times[2];
  int turn = 0;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      int monitors = 1 + (turn + k) % 2;
      timeFrame(monitors, times[monitors - 1]);
    }
    turn = (turn + 1) % 2;
  }
  const Times &one = times[0], &two = times[1];
  state.counters["one_ms"] = median(one.wall) * 1e3;
  state.counters["two_ms"] = median(two.wall) * 1e3;
  state.counters["ratio"] = median(two.wall) / median(one.wall);
  state.counters["one_main_ms"] = median(one.main) * 1e3;
  state.counters["two_main_ms"] = median(two.main) * 1e3;
  state.counters["main_ratio"] = median(two.main) / median(one.main);
  // Main-thread CPU per point drawn: 400,000 points on one monitor, twice that on two.
  state.counters["one_main_ns_per_point"] = median(one.main) * 1e9 / kPointCount;
  state.counters["two_main_ns_per_point"] = median(two.main) * 1e9 / (2.0 * kPointCount);
  state.counters["lp_threads"] = rasteriserThreadCount();
}
BENCHMARK(BM_FrameOnMonitors)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
