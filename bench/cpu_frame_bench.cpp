// The CPU drawer's frame against a bare loop over the same points, both in
// memory, no GL (the drawer is driven through drawers.h, so the renderer of
// this process stays GL for the other benchmarks). The floor is the least a
// frame must do: the fade of the whole picture, then for each point its
// blended radius, its projection and clip test, its snapped square and the
// saturating adds of its rows (with the drawer's own vector add), a chunk of
// points at a time as the drawer takes them (their corners without a branch,
// then their rows) on one thread: no bands, no filing of squares, no threads.
// On T threads its time divided by T is the floor (a perfect division of
// that work). Each iteration draws one frame of each, in turn first, on the
// real scene (loadBenchScene) faded frame after frame; the benchmark reports
// medians, minima and their ratio (goal: ours at most 1.5 × the floor), and
// whether both drew the same bytes from black.
//   taskset -c 0,1 B/bin/quillora_bench --benchmark_filter=BM_CpuFrame
// (the drawer's threads on two processors, as on a 2-core machine).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "bench_window.h"
#include "render/drawers.h"
#include "render/frame_math.h"
#include "render/render_internal.h"
#include "stores/stores.h"

namespace {

// The floor's picture and frame, by the drawer's rules written out plainly.
struct BarePicture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // BGRA, top row first
};

void bareFrame(const FrameShape& shape, BarePicture& picture) {
  const int width = picture.width, height = picture.height;
  fadePixelsForTest(picture.pixels.data(), picture.pixels.size(), fadeFactorOf(fadeAlpha()));
  float w[4], view[16], projection[16], m[16];
  const float* slots[4];
  splineWeights(w);
  drawnKeys(slots);
  viewMatrix(view);
  shapeProjectionMatrix(shape, width, height, projection);
  multiplyMatrices(projection, view, m);
  const int s = drawnPointSize(planPoints(shape, width, height, shape.pointScale).size);
  const int even = s % 2 == 0 ? 128 : 0, half = s / 2;
  const float halfWidth = 0.5f * static_cast<float>(width), halfHeight = 0.5f * static_cast<float>(height);
  uint8_t* pixels = picture.pixels.data();
  // A chunk of points at a time: their squares' corners first, without a
  // branch (several points at once), then their rows added.
  constexpr int kChunk = 800;
  int left[kChunk], top[kChunk];
  for (int first = 0; first < kPointCount; first += kChunk) {
    for (int k = 0; k < kChunk; ++k) {
      int j = first + k;
      float r = slots[0][j] * w[0] + slots[1][j] * w[1] + slots[3][j] * w[3] + slots[2][j] * w[2];
      float px = pointDirs[j].x * r, py = pointDirs[j].y * r, pz = pointDirs[j].z * r;
      float cx = m[0] * px + m[4] * py + m[8] * pz + m[12];
      float cy = m[1] * px + m[5] * py + m[9] * pz + m[13];
      float cz = m[2] * px + m[6] * py + m[10] * pz + m[14];
      float cw = m[3] * px + m[7] * py + m[11] * pz + m[15];
      bool inside = (cw > 0.0f) & (cx >= -cw) & (cx <= cw) & (cy >= -cw) & (cy <= cw) & (cz >= -cw) & (cz <= cw);
      float inverse = 1.0f / (inside ? cw : 1.0f);
      float xw = inside ? (cx * inverse) * halfWidth + halfWidth : 0.0f;
      float yw = inside ? (cy * inverse) * halfHeight + halfHeight : 0.0f;
      int x = static_cast<int>(xw * 256.0f + 0.5f), y = static_cast<int>(yw * 256.0f + 0.5f);
      left[k] = ((x + even) >> 8) - half;
      top[k] = inside ? height - s - (((y + even) >> 8) - half) : -s;
    }
    for (int k = 0; k < kChunk; ++k) {
      int x0 = std::max(left[k], 0), x1 = std::min(left[k] + s, width);
      int y0 = std::max(top[k], 0), y1 = std::min(top[k] + s, height);
      if (y1 <= y0 || x1 <= x0) continue;
      uint32_t levels = pointLevels(pointColors[first + k], 1.0f, PixelOrder::kBgra);
      for (int row = y0; row < y1; ++row)
        addToPixelsForTest(pixels + (static_cast<size_t>(row) * width + x0) * 4, x1 - x0, levels);
    }
  }
}

void ourFrame(const FrameShape& shape) {
  cpuStartFrame(shape);
  cpuFinishFrame();
}

FrameShape shapeOf(int width, int height) {
  FrameShape shape;
  shape.width = width;
  shape.height = height;
  shape.monitorCount = clipMonitors(width, height, nullptr, 0, shape.monitors);
  return shape;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}
double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

template <typename Frame>
double secondsOf(Frame frame) {
  auto t0 = std::chrono::steady_clock::now();
  frame();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Arguments: width, height, the drawer's threads.
void BM_CpuFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  loadBenchScene();
  FrameShape shape = shapeOf(width, height);
  cpuSetPixelOrder(PixelOrder::kBgra);
  setCpuThreads(threads);
  BarePicture bare;
  bare.width = width;
  bare.height = height;

  // One frame of each from black: the same bytes?
  bare.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  bareFrame(shape, bare);
  cpuSetViewportLayout(shape);
  ourFrame(shape);
  CpuPicture ours = cpuPicture();
  bool same = ours.width == width && std::memcmp(ours.pixels, bare.pixels.data(), bare.pixels.size()) == 0;

  for (int k = 0; k < 3; ++k) {  // warm both up
    ourFrame(shape);
    bareFrame(shape, bare);
  }
  std::vector<double> oursSeconds, floorSeconds;
  bool oursFirst = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == oursFirst) oursSeconds.push_back(secondsOf([&] { ourFrame(shape); }));
      else floorSeconds.push_back(secondsOf([&] { bareFrame(shape, bare); }));
    }
    oursFirst = !oursFirst;
  }
  std::vector<double> ratios;
  for (size_t i = 0; i < oursSeconds.size(); ++i) ratios.push_back(oursSeconds[i] / (floorSeconds[i] / threads));
  state.counters["threads"] = cpuThreadCount();
  state.counters["ours_ms"] = median(oursSeconds) * 1e3;
  state.counters["bare_ms"] = median(floorSeconds) * 1e3;  // the bare loop on one thread
  state.counters["floor_ms"] = median(floorSeconds) * 1e3 / threads;
  state.counters["ours_min_ms"] = minimum(oursSeconds) * 1e3;
  state.counters["floor_min_ms"] = minimum(floorSeconds) * 1e3 / threads;
  state.counters["ratio"] = median(ratios);
  state.counters["ratio_min"] = minimum(oursSeconds) / (minimum(floorSeconds) / threads);
  state.counters["same_picture"] = same ? 1 : 0;
}
BENCHMARK(BM_CpuFrame)
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 2})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 2})
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
