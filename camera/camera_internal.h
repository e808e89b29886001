#pragma once
// The camera's internals, for tests and tools.

#include "math/float3.h"

// Read-only view of the private velocity (units per second).
Float3 cameraVelocity();
// Read-only view of the private kick offset, redrawn on every kick event.
Float3 cameraKickOffset();
// Kick size multiplier for a view that turned through acos(c) in one step:
// min((1 − c^100) × 200, 10) + 0.25, so 0.25 for a steady (or reversed) view,
// 10.25 from about 1.835° of turn on.
float kickMultiplier(float c);
