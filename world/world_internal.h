#pragma once
// The world's parts, for tests and benchmarks: each step of the start-up
// build on its own, and the ways of running the radius evaluation.

#include <cstdint>

#include "stores/stores.h"

void buildRingTable();   // start-up, first: fills ringTable
void buildPointCloud();  // start-up, second: fills pointDirs and pointColors (two draws per point)
void generateWaveSet();  // overwrites waveDirs and waveAmps with a fresh random set
void primeKeyRing();     // start-up, last: two wave sets into slots 2 and 3
void evaluateRadii(int slot, int first, int end); // radii of points first <= j < end into keyRadii[slot]; nothing if first >= end

// Pieces of the start-up build that may run side by side on several threads,
// each writing only its own part of the stores, with the same bits as the
// whole passes above.
void buildRingColumns(int first, int end);  // columns first <= i < end of every ringTable row
// Points first <= j < end of the cloud, drawn from the generator state
// cloudStart would have before point 0 (two draws per point before them).
void buildCloudPoints(uint32_t cloudStart, int first, int end);
// A wave set held apart from waveDirs and waveAmps, so that keys of two sets
// can be evaluated at the same time.
struct WaveSet {
  const Float3* dirs;  // kWaveCount poles
  const float* amps;   // kWaveCount amplitudes
};
inline WaveSet currentWaveSet() { return {waveDirs, waveAmps}; }
void evaluateRadiiOf(const WaveSet& waves, int slot, int first, int end);  // evaluateRadii with the given set

// Ways of running evaluateRadii; every one writes the same bits.
enum class RadiiPath {
  kScalar,  // one point at a time, the reference
  kSse2,    // 4 points of one family side by side (x86-64 baseline)
  kAvx2,    // 8 points of one family side by side
  kNeon,    // 4 points of one family side by side (arm64 baseline)
};
RadiiPath fastestRadiiPath();  // what evaluateRadii uses on this CPU: on x86-64 kAvx2 if supported, else kSse2; kNeon on arm64; else kScalar
bool radiiPathSupported(RadiiPath path); // whether this CPU can run the path
void evaluateRadiiWith(RadiiPath path, int slot, int first, int end); // evaluateRadii on the given path; an unsupported path runs the fastest one
int ringColumn(float d);       // table column of a dot product: 4096 + trunc(4095·d), 1..8191 for |d| <= 1, never outside 0..8191
