// The ring of five key radius buffers: four complete keys for the renderer and
// one under construction, filled 334 points per step.

#include <cstdint>

#include "stores/stores.h"
#include "world/world.h"
#include "world/world_internal.h"

void advanceKeyRing() {
  phase = static_cast<int>(stepCount % static_cast<uint32_t>(kStepsPerKey));
  if (phase == 0) {
    keySlot = (keySlot + 1) % kKeySlotCount;
    generateWaveSet();
  }
  // Phases 0..1197 cover all points (the last one 202 of them); 1198 and
  // 1199 get an empty range.
  int first = phase * kPointsPerStep;
  int end = first + kPointsPerStep;
  if (end > kPointCount) end = kPointCount;
  evaluateRadii((keySlot + 4) % kKeySlotCount, first, end);
}

void primeKeyRing() {
  generateWaveSet();
  evaluateRadii(2, 0, kPointCount);
  generateWaveSet();
  evaluateRadii(3, 0, kPointCount);
}

void buildWorld() {
  buildRingTable();
  buildPointCloud();
  primeKeyRing();
}
