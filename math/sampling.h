#pragma once
// Random sampling on the process-wide 15-bit generator (drawRandom, 0..32767).
// The scales assume exactly that range; the order of the draws inside each
// helper is fixed, since every shape and camera path depends on it.

#include "math/float3.h"

// Scales from a draw to a quantity, as single-precision literals.
inline constexpr float kDrawToTwo = 6.1037019e-05f;       // 2/32767: a draw onto 0..2
inline constexpr float kDrawToAngle = 0.00019175345f;     // 2π/32767: a draw onto 0..2π

float uniformSigned();      // [-1, 1]: draw × 2/32767 − 1; never exactly 0 (32767 is odd)
float randomAngle();        // [0, 2π]: draw × 2π/32767
Float3 randomUnitVector();  // uniform on the sphere: azimuth draw, then height draw
// The unit vector of one azimuth draw and one height draw, as randomUnitVector
// makes it from its two draws; safe to call from several threads.
Float3 unitVectorFromDraws(int azimuthDraw, int heightDraw);
float randomGaussian();     // standard normal, polar method; two draws per attempt
