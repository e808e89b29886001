#include "math/sampling.h"

#include <cmath>

#include "math/elementary.h"
#include "math/random.h"

float uniformSigned() { return static_cast<float>(drawRandom()) * kDrawToTwo - 1.0f; }

float randomAngle() { return static_cast<float>(drawRandom()) * kDrawToAngle; }

// The azimuth is one of the generator's 32768 values, so the cosine and sine
// of each value are computed once (the first time a unit vector is made)
// and looked up after that: the same double-precision cos and sin of the
// same single-precision angle, rounded the same way, so the same bits as
// computing them per call, at a fraction of the cost for the 400,000 points
// of the cloud. Built as a function-local static, so that the start-up
// threads that make the cloud's vectors can share it safely.
static constexpr int kDrawValues = kRandomMax + 1;
struct AzimuthTable {
  float cosine[kDrawValues];
  float sine[kDrawValues];
};

static const AzimuthTable& azimuthTable() {
  static AzimuthTable table;
  static const bool built = [] {
    for (int a = 0; a < kDrawValues; ++a) {
      float theta = static_cast<float>(a) * kDrawToAngle;  // as randomAngle
      table.cosine[a] = roundedCos(theta);
      table.sine[a] = roundedSin(theta);
    }
    return true;
  }();
  (void)built;
  return table;
}

Float3 unitVectorFromDraws(int azimuthDraw, int heightDraw) {
  const AzimuthTable& table = azimuthTable();
  float h = static_cast<float>(heightDraw) * kDrawToTwo - 1.0f;  // as uniformSigned
  float s = std::sqrt(1.0f - h * h);
  return {table.cosine[azimuthDraw] * s, h, table.sine[azimuthDraw] * s};
}

Float3 randomUnitVector() {
  int azimuth = drawRandom();  // θ = draw × 2π/32767, first
  int height = drawRandom();   // height, second
  return unitVectorFromDraws(azimuth, height);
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
