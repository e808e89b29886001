#pragma once
// Camera flight: a point mass on a spring pulled toward an attractor plus a
// small random kick, held near a sphere of radius 2, looking at a smoothed
// point near the centre. Owns eye and lookTarget (app/state.h) and its own
// private velocity, attractor, kick offset and event steps. Reads stepCount.

#include "math/float3.h"

void resetCamera();   // start state; draws the first attractor (before the generator is seeded)
void updateCamera();  // one 0.0166 s step; first thing in every simulation step, before stepCount++

// Read-only view of the private velocity (units per second), for tests and tools.
Float3 cameraVelocity();
// Kick size multiplier for a view that turned through acos(c) in one step:
// min((1 − c^100) × 200, 10) + 0.25, so 0.25 for a steady (or reversed) view,
// 10.25 from about 1.835° of turn on.
float kickMultiplier(float c);
