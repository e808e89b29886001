// The pieces of the start-up world build, to see where its time goes: the
// ring-wave table, the point cloud and the two primed keys.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "stores/stores.h"
#include "math/random.h"
#include "world/world.h"
#include "world/world_internal.h"

static double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

static void BM_BuildRingTable(benchmark::State& state) {
  for (auto _ : state) {
    buildRingTable();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildRingTable)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

static void BM_BuildPointCloud(benchmark::State& state) {
  for (auto _ : state) {
    seedRandom(12345);
    buildPointCloud();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildPointCloud)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

static void BM_PrimeKeyRing(benchmark::State& state) {
  seedRandom(12345);
  buildRingTable();
  buildPointCloud();
  for (auto _ : state) {
    primeKeyRing();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PrimeKeyRing)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
