#include "math/sampling.h"

#include <cmath>

#include "platform/platform.h"

float uniformSigned() {
  return static_cast<float>(platformRand()) * 6.1037019e-05f - 1.0f;  // 2/32767
}

float randomAngle() {
  return static_cast<float>(platformRand()) * 0.00019175345f;  // 2π/32767
}

Float3 randomUnitVector() {
  float theta = randomAngle();
  float h = uniformSigned();
  float s = std::sqrt(1.0f - h * h);
  float c = static_cast<float>(std::cos(static_cast<double>(theta)));
  float n = static_cast<float>(std::sin(static_cast<double>(theta)));
  return {c * s, h, n * s};
}

float randomGaussian() {
  // Polar method. The sum of its two independent normals divided by √2 is
  // again standard normal: √(−2 ln q / q) · (u + v) / √2 = √(−ln q / q) · (u + v).
  for (;;) {
    float u = uniformSigned();
    float v = uniformSigned();
    float q = u * u + v * v;
    if (q >= 1.0f || q == 0.0f) continue;
    float lnq = static_cast<float>(std::log(static_cast<double>(q)));
    return std::sqrt(lnq * (-1.0f / q)) * (u + v);
  }
}
