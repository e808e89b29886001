// World benchmarks: a whole key through each radius path (reported in ns per
// wave term), the start-up world build and single key-ring steps.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "stores/stores.h"
#include "math/random.h"
#include "world/world.h"
#include "world/world_internal.h"

static constexpr double kTermsPerKey = static_cast<double>(kPointCount) * (kWaveCount / 4);  // 20 million

// Table, cloud and one wave set, built once for all the key benchmarks.
static void prepareWorldOnce() {
  static bool ready = false;
  if (ready) return;
  seedRandom(12345);
  buildRingTable();
  buildPointCloud();
  generateWaveSet();
  ready = true;
}

// One whole key on the given path, timed by hand so that ns per term can be
// printed as a plain figure.
static void runWholeKey(benchmark::State& state, RadiiPath path) {
  if (!radiiPathSupported(path)) {
    state.SkipWithError("path not supported on this CPU");
    return;
  }
  prepareWorldOnce();
  double totalNs = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    evaluateRadiiWith(path, 0, 0, kPointCount);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
    totalNs += ns;
    state.SetIterationTime(ns * 1e-9);
  }
  state.counters["ns_per_term"] = totalNs / (static_cast<double>(state.iterations()) * kTermsPerKey);
}

static void BM_WholeKeyScalar(benchmark::State& state) { runWholeKey(state, RadiiPath::kScalar); }
static void BM_WholeKeySse2(benchmark::State& state) { runWholeKey(state, RadiiPath::kSse2); }
static void BM_WholeKeyAvx2(benchmark::State& state) { runWholeKey(state, RadiiPath::kAvx2); }
static void BM_WholeKeyNeon(benchmark::State& state) { runWholeKey(state, RadiiPath::kNeon); }
static void BM_WholeKeyFastest(benchmark::State& state) { runWholeKey(state, fastestRadiiPath()); }
// The machine may be shared: with --benchmark_repetitions the minimum is the
// figure least disturbed by other work.
static double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
BENCHMARK(BM_WholeKeyScalar)->UseManualTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(BM_WholeKeySse2)->UseManualTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(BM_WholeKeyAvx2)->UseManualTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(BM_WholeKeyNeon)->UseManualTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(BM_WholeKeyFastest)->UseManualTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

// The start-up build: table, cloud, two wave sets and two whole keys.
static void BM_WorldBuild(benchmark::State& state) {
  for (auto _ : state) {
    seedRandom(12345);
    keySlot = 4;
    phase = 0;
    stepCount = 0;
    buildWorld();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WorldBuild)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

// One ordinary step: 334 points of the key under construction. Phases 1..1197
// in turn, so no ring turn is included.
static void BM_AdvanceKeyRingStep(benchmark::State& state) {
  prepareWorldOnce();
  uint32_t step = 1;
  for (auto _ : state) {
    stepCount = step;
    advanceKeyRing();
    benchmark::ClobberMemory();
    step = step == 1197 ? 1 : step + 1;
  }
}
BENCHMARK(BM_AdvanceKeyRingStep)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", minimum);

// The step that turns the ring: a new wave set plus the first 334 points.
static void BM_AdvanceKeyRingTurn(benchmark::State& state) {
  prepareWorldOnce();
  for (auto _ : state) {
    stepCount = 0;
    advanceKeyRing();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AdvanceKeyRingTurn)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", minimum);
