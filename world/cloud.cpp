// The two fixed ingredients of the world, built once at start-up: the
// ring-wave profile table and the point cloud.


#include "math/elementary.h"
#include "math/sampling.h"
#include "stores/stores.h"
#include "world/world_internal.h"

void buildRingTable() {
  // Row r holds cos(k_r · acos(x)) with k_r = (π/2)^r; column i stands for
  // x = i/4096 − 1. Row 28 is built by the same rule so that waves 196..199
  // (octave 28) have a profile like every other wave. The angle of a column
  // is the same in every row, so each arc cosine is taken once.
  static_assert(sizeof(float) * kRingColumns <= 32 * 1024, "the column angles live on the stack");
  float phi[kRingColumns];
  for (int i = 0; i < kRingColumns; ++i) {
    float x = static_cast<float>(i) * 0.000244140625f - 1.0f;
    phi[i] = roundedAcos(x);
  }
  for (int r = 0; r < kRingRows; ++r) {
    float k = roundedPow(1.5707964f, r);
    for (int i = 0; i < kRingColumns; ++i) ringTable[r][i] = roundedCos(phi[i] * k);
  }
}

void buildPointCloud() {
  for (int j = 0; j < kPointCount; ++j) {
    Float3 d = randomUnitVector();
    pointDirs[j] = d;
    // Light tints that follow the direction: every channel ends in 0.1..1.1.
    Float3 c = {0.8f * d.x + 0.3f, 0.3f * d.y + 0.5f, 0.8f * d.z + 0.3f};
    Float3 n = c * (1.0f / length(c));
    pointColors[j][0] = 0.5f * n.x + 0.6f;
    pointColors[j][1] = 0.5f * n.y + 0.6f;
    pointColors[j][2] = 0.5f * n.z + 0.6f;
    pointColors[j][3] = 0.008f;  // weight with which the point is added to the picture
  }
}
