#pragma once
// Random sampling on the process-wide 15-bit generator (platformRand, 0..32767).
// The scales assume exactly that range; the order of the draws inside each
// helper is fixed, since every shape and camera path depends on it.

#include "math/float3.h"

float uniformSigned();      // [-1, 1]: draw × 2/32767 − 1; never exactly 0 (32767 is odd)
float randomAngle();        // [0, 2π]: draw × 2π/32767
Float3 randomUnitVector();  // uniform on the sphere: azimuth draw, then height draw
float randomGaussian();     // standard normal, polar method; two draws per attempt
