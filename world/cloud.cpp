// The two fixed ingredients of the world, built once at start-up: the
// ring-wave profile table and the point cloud.

#include "math/elementary.h"
#include "math/random.h"
#include "math/sampling.h"
#include "stores/stores.h"
#include "world/world_internal.h"

void buildRingColumns(int first, int end) {
  // Row r holds cos(k_r · acos(x)) with k_r = (π/2)^r; column i stands for
  // x = i/4096 − 1. Row 28 is built by the same rule so that waves 196..199
  // (octave 28) have a profile like every other wave. The angle of a column
  // is the same in every row, so each arc cosine is taken once.
  float k[kRingRows];
  for (int r = 0; r < kRingRows; ++r) k[r] = roundedPow(1.5707964f, r);
  for (int i = first; i < end; ++i) {
    float x = static_cast<float>(i) * 0.000244140625f - 1.0f;
    float phi = roundedAcos(x);
    for (int r = 0; r < kRingRows; ++r) ringTable[r][i] = roundedCos(phi * k[r]);
  }
}

void buildRingTable() { buildRingColumns(0, kRingColumns); }

// Point j from its two draws (azimuth, then height).
static void makePoint(int j, int azimuthDraw, int heightDraw) {
  Float3 d = unitVectorFromDraws(azimuthDraw, heightDraw);
  pointDirs[j] = d;
  // Light tints that follow the direction: every channel ends in 0.1..1.1.
  Float3 c = {0.8f * d.x + 0.3f, 0.3f * d.y + 0.5f, 0.8f * d.z + 0.3f};
  Float3 n = c * (1.0f / length(c));
  pointColors[j][0] = 0.5f * n.x + 0.6f;
  pointColors[j][1] = 0.5f * n.y + 0.6f;
  pointColors[j][2] = 0.5f * n.z + 0.6f;
  pointColors[j][3] = 0.008f;  // weight with which the point is added to the picture
}

void buildPointCloud() {
  for (int j = 0; j < kPointCount; ++j) {
    int azimuth = drawRandom();
    int height = drawRandom();
    makePoint(j, azimuth, height);
  }
}

void buildCloudPoints(uint32_t cloudStart, int first, int end) {
  uint32_t state = advanceRandomState(cloudStart, 2u * static_cast<uint64_t>(first));
  for (int j = first; j < end; ++j) {
    int azimuth = nextRandom(state);
    int height = nextRandom(state);
    makePoint(j, azimuth, height);
  }
}
