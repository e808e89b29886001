#pragma once
// Shape synthesis: the point cloud, the ring-wave table, wave sets and the
// key ring. GL-free.
// Owns (stores/stores.h): pointDirs, pointColors, ringTable, waveDirs,
// waveAmps, keyRadii, keySlot and phase. Reads stepCount. Draws from the
// process-wide generator (math/random.h) in a fixed order.

void buildWorld();      // start-up, after seeding: ring table, point cloud, then key slots 2 and 3
void advanceKeyRing();  // once per simulation step, after the camera, before stepCount++:
                        // sets phase, turns the ring and draws a new wave set at phase 0,
                        // and evaluates the next 334 points of the key under construction
