// Wave sets: the random recipe of one key shape, 200 poles with signed
// amplitudes whose size falls off from octave to octave.


#include "math/elementary.h"
#include "math/random.h"
#include "math/sampling.h"
#include "stores/stores.h"
#include "world/world_internal.h"

void generateWaveSet() {
  // Overall amplitude c in [0.25, 6.25], skewed toward small values.
  float u = static_cast<float>(drawRandom()) * kDrawToTwo;  // no offset: [0, 2]
  float c = roundedPow(u, 2) * 1.5f + 0.25f;
  // Falloff base b in about 0.429..0.756; louder sets fall off faster.
  float b = (static_cast<float>(drawRandom()) * 5.1881466e-06f + 0.52f) / (c * 0.05f + 0.9f);  // 0.17/32767
  for (int i = 0; i < kWaveCount; ++i) {
    waveDirs[i] = randomUnitVector();
    float base = b + static_cast<float>(drawRandom()) * 1.5259255e-06f;  // jitter up to 0.05
    float f = roundedPow(base, i / kWavesPerOctave);
    float g = randomGaussian();
    waveAmps[i] = g * f * c;
  }
}
