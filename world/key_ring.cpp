// The ring of five key radius buffers: four complete keys for the renderer and
// one under construction, filled 334 points per step.

#include <cstdint>

#include "stores/stores.h"
#include "world/world.h"
#include "world/world_internal.h"

// Phase from the step count, and at phase 0 the ring turned and a new set drawn.
static void turnKeyRing() {
  phase = static_cast<int>(stepCount % static_cast<uint32_t>(kStepsPerKey));
  if (phase == 0) {
    keySlot = (keySlot + 1) % kKeySlotCount;
    generateWaveSet();
  }
}

void advanceKeyRingUnshown() { turnKeyRing(); }

uint32_t firstStepShownFrom(uint32_t step) {
  constexpr uint32_t kSegmentsShown = kKeySlotCount;  // four drawn keys and the rest of the oldest one
  uint32_t segment = step / static_cast<uint32_t>(kStepsPerKey);
  return segment > kSegmentsShown ? (segment - kSegmentsShown) * static_cast<uint32_t>(kStepsPerKey) : 0u;
}

void advanceKeyRing() {
  turnKeyRing();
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
