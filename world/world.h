#pragma once
// Shape synthesis: the point cloud, the ring-wave table, wave sets and the key
// ring. Owns (see app/state.h) pointDirs, pointColors, ringTable, waveDirs,
// waveAmps, keyRadii, keySlot and phase. Reads stepCount. Draws from the
// process-wide generator (platformRand) in a fixed order.

void buildRingTable();   // start-up, first: fills ringTable
void buildPointCloud();  // start-up, second: fills pointDirs and pointColors (two draws per point)
void generateWaveSet();  // overwrites waveDirs and waveAmps with a fresh random set
void evaluateRadii(int slot, int first, int end); // radii of points first <= j < end into keyRadii[slot]; nothing if first >= end
void primeKeyRing();     // start-up, last: two wave sets into slots 2 and 3
void advanceKeyRing();   // once per simulation step, after the camera, before stepCount++

// The whole start-up build, in order: table, cloud, primed keys.
void buildWorld();
