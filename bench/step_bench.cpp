// One whole simulation step as the frame clock runs it: the camera update,
// the key-ring slice and the step count. Goal: a small share of the 16.6 ms
// that the step stands for. The world is the start-up build; the steps run
// in sequence, so every 1200th one turns the ring and draws a new wave set.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "stores/stores.h"
#include "camera/camera.h"
#include "math/random.h"
#include "world/world.h"

static void simulationStep() {
  updateCamera();
  advanceKeyRing();
  ++stepCount;
}

static void startWorld() {
  resetCamera();
  seedRandom(12345);
  keySlot = 4;
  phase = 0;
  stepCount = 0;
  buildWorld();
}

// Whole key segments of 1200 steps, each step timed: the mean, the 99th
// percentile and the mean as a share of the 16.6 ms step. (The longest
// single step on a shared machine is mostly preemption, so it is not shown.)
static void BM_SimulationStep(benchmark::State& state) {
  startWorld();
  std::vector<double> times;
  for (auto _ : state) {
    for (int k = 0; k < kStepsPerKey; ++k) {
      auto t0 = std::chrono::steady_clock::now();
      simulationStep();
      times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    benchmark::ClobberMemory();
  }
  double total = 0.0;
  for (double t : times) total += t;
  double mean = total / static_cast<double>(times.size());
  std::sort(times.begin(), times.end());
  state.counters["mean_us"] = mean * 1e6;
  state.counters["p99_us"] = times[times.size() * 99 / 100] * 1e6;
  state.counters["pct_of_step"] = 100.0 * mean / static_cast<double>(kStepSeconds);
}
BENCHMARK(BM_SimulationStep)->Iterations(20)->Unit(benchmark::kMillisecond);

// The heaviest step: the one that turns the ring (a new wave set plus the
// first 334 points).
static void BM_SimulationStepTurn(benchmark::State& state) {
  startWorld();
  uint32_t segment = 1;
  double total = 0.0;
  for (auto _ : state) {
    stepCount = segment * kStepsPerKey;
    auto t0 = std::chrono::steady_clock::now();
    simulationStep();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::ClobberMemory();
    ++segment;
  }
  double mean = total / static_cast<double>(state.iterations());
  state.counters["mean_us"] = mean * 1e6;
  state.counters["pct_of_step"] = 100.0 * mean / static_cast<double>(kStepSeconds);
}
BENCHMARK(BM_SimulationStepTurn)->Unit(benchmark::kMicrosecond);
