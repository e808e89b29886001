#pragma once
// Camera flight: a point mass on a spring pulled toward an attractor plus a
// small random kick, held near a sphere of radius 2, looking at a smoothed
// point near the centre. GL-free.
// Owns eye and lookTarget (stores/stores.h) and its own private velocity,
// attractor, kick offset and event steps. Reads stepCount. Draws from the
// process-wide generator (math/random.h).

void resetCamera();   // start state; draws the first attractor (before the generator is seeded)
void updateCamera();  // one 0.0166 s step; first thing in every simulation step, before stepCount++
