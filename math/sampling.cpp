#include "math/sampling.h"

#include <cmath>

#include "math/elementary.h"
#include "math/random.h"

float uniformSigned() { return static_cast<float>(drawRandom()) * kDrawToTwo - 1.0f; }

float randomAngle() { return static_cast<float>(drawRandom()) * kDrawToAngle; }

// The azimuth is one of the generator's 32768 values, so the cosine and sine
// of each value are computed once (the first time a unit vector is drawn)
// and looked up after that: the same double-precision cos and sin of the
// same single-precision angle, rounded the same way, so the same bits as
// computing them per call, at a fraction of the cost for the 400,000 points
// of the cloud.
static constexpr int kDrawValues = kRandomMax + 1;
static float azimuthCos[kDrawValues];
static float azimuthSin[kDrawValues];
static bool azimuthTableBuilt = false;

static void buildAzimuthTable() {
  for (int a = 0; a < kDrawValues; ++a) {
    float theta = static_cast<float>(a) * kDrawToAngle;  // as randomAngle
    azimuthCos[a] = roundedCos(theta);
    azimuthSin[a] = roundedSin(theta);
  }
  azimuthTableBuilt = true;
}

Float3 randomUnitVector() {
  if (!azimuthTableBuilt) buildAzimuthTable();
  int azimuth = drawRandom();  // θ = draw × 2π/32767, first
  float h = uniformSigned();   // height, second
  float s = std::sqrt(1.0f - h * h);
  return {azimuthCos[azimuth] * s, h, azimuthSin[azimuth] * s};
}

float randomGaussian() {
  // Polar method. The sum of its two independent normals divided by √2 is
  // again standard normal: √(−2 ln q / q) · (u + v) / √2 = √(−ln q / q) · (u + v).
  for (;;) {
    float u = uniformSigned();
    float v = uniformSigned();
    float q = u * u + v * v;
    if (q >= 1.0f || q == 0.0f) continue;
    float lnq = roundedLog(q);
    return std::sqrt(lnq * (-1.0f / q)) * (u + v);
  }
}
