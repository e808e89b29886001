#pragma once
// Shape synthesis: the point cloud, the ring-wave table, wave sets and the
// key ring. GL-free.
// Owns (stores/stores.h): pointDirs, pointColors, ringTable, waveDirs,
// waveAmps, keyRadii, keySlot and phase. Reads stepCount. Draws from the
// process-wide generator (math/random.h) in a fixed order.

void buildWorld();      // start-up, after seeding: ring table, point cloud, then key slots 2 and 3
// buildWorld in two halves, to overlap the build with other start-up work:
// startWorldBuild takes every draw the build needs, so the generator is in
// its final state when it returns, and builds the stores on other threads;
// finishWorldBuild returns once they are all written. Nothing may touch the
// world's stores in between.
void startWorldBuild();
void finishWorldBuild();
#include <cstdint>

void advanceKeyRing();  // once per simulation step, after the camera, before stepCount++:
                        // sets phase, turns the ring and draws a new wave set at phase 0,
                        // and evaluates the next 334 points of the key under construction

// The same step without its 334 radii: phase, ring and wave set (with its
// draws) exactly as advanceKeyRing, the key under construction left as it
// is. For steps whose slice no later frame shows (firstStepShownFrom).
void advanceKeyRingUnshown();
// A frame drawn at step `step` or later shows keys built from this step on:
// the four keys it blends were built in the four segments before its own,
// and the slot under construction still holds the rest of the key built five
// segments back. Steps before it may use advanceKeyRingUnshown and the key
// ring is still the same, store for store, from `step` on.
uint32_t firstStepShownFrom(uint32_t step);
