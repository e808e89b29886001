// The key ring: which points each phase fills, when the ring turns, what
// priming leaves in the slots, a whole segment from start-up, and that a seed
// always gives the same world.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "stores/stores.h"
#include "math/random.h"
#include "tests/support/world_stores.h"
#include "world/world.h"
#include "world/world_internal.h"

static constexpr float kSentinel = 1234.5f;

static void fillAllSlots(float value) {
  for (auto& slot : keyRadii)
    for (float& r : slot) r = value;
}

// FNV-1a over every store the world writes.
static uint64_t worldHash() {
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  add(pointDirs, sizeof pointDirs);
  add(pointColors, sizeof pointColors);
  add(ringTable, sizeof ringTable);
  add(waveDirs, sizeof waveDirs);
  add(waveAmps, sizeof waveAmps);
  add(keyRadii, sizeof keyRadii);
  add(&keySlot, sizeof keySlot);
  add(&phase, sizeof phase);
  return h;
}

class KeyRingTest : public ::testing::Test {
 protected:
  void SetUp() override { resetWorldStores(); }
};

TEST_F(KeyRingTest, EachStepFillsItsSliceOfTheSlotUnderConstruction) {
  const struct {
    uint32_t step;
    int keySlotBefore;
    int phase;
    bool turns;
    int first, end;  // points written into slot (keySlot after the step + 4) mod 5
  } cases[] = {
      {0, 4, 0, true, 0, 334},              // the very first step: 4 → 0, slot 4 starts
      {1, 0, 1, false, 334, 668},
      {1197, 2, 1197, false, 399798, 400000},  // the last 202 points
      {1198, 2, 1198, false, 0, 0},
      {1199, 2, 1199, false, 0, 0},
      {1200, 3, 0, true, 0, 334},
      {2401, 1, 1, false, 334, 668},
      {4294967295u, 1, 495, false, 165330, 165664},  // 2^32 − 1 = 1200 × 3579139 + 495
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    fillAllSlots(kSentinel);
    resetScriptedPlatform();
    stepCount = c.step;
    keySlot = c.keySlotBefore;
    advanceKeyRing();
    EXPECT_EQ(phase, c.phase);
    EXPECT_EQ(keySlot, c.turns ? (c.keySlotBefore + 1) % 5 : c.keySlotBefore);
    EXPECT_EQ(scriptedDrawCount > 0, c.turns);  // a new wave set only when the ring turns
    const int target = (keySlot + 4) % 5;
    int wrongInside = 0, wrongOutside = 0, written = 0;
    for (int s = 0; s < kKeySlotCount; ++s) {
      for (int j = 0; j < kPointCount; ++j) {
        bool inside = s == target && j >= c.first && j < c.end;
        written += keyRadii[s][j] != kSentinel;
        if (inside) wrongInside += keyRadii[s][j] == kSentinel;
        else wrongOutside += keyRadii[s][j] != kSentinel;
      }
    }
    EXPECT_EQ(written, c.end - c.first);
    EXPECT_EQ(wrongInside, 0);
    EXPECT_EQ(wrongOutside, 0);
  }
}

TEST_F(KeyRingTest, PrimingFillsSlotsTwoAndThreeFromTwoFreshWaveSets) {
  static float copy[kPointCount];
  seedRandom(2718);
  buildRingTable();
  buildPointCloud();
  primeKeyRing();
  EXPECT_EQ(keySlot, 4);
  EXPECT_EQ(phase, 0);
  for (int s : {0, 1, 4}) {
    int nonZero = 0;
    for (float r : keyRadii[s]) nonZero += r != 0.0f;
    EXPECT_EQ(nonZero, 0) << "slot " << s;
  }
  // Slot 2 comes from the first wave set after the cloud, slot 3 from the
  // second: replay the same draws and recompute both with the reference.
  std::memcpy(copy, keyRadii[2], sizeof copy);
  seedRandom(2718);
  buildPointCloud();
  generateWaveSet();
  evaluateRadiiWith(RadiiPath::kScalar, 0, 0, kPointCount);
  EXPECT_EQ(std::memcmp(keyRadii[0], copy, sizeof copy), 0);
  generateWaveSet();
  evaluateRadiiWith(RadiiPath::kScalar, 0, 0, kPointCount);
  EXPECT_EQ(std::memcmp(keyRadii[0], keyRadii[3], sizeof copy), 0);
  EXPECT_NE(std::memcmp(keyRadii[2], keyRadii[3], sizeof copy), 0);
}

// Start-up and the first full key segments, as the step loop runs them.
TEST_F(KeyRingTest, FromStartUpTheRingTurnsEvery1200StepsAndEachSegmentBuildsAWholeKey) {
  static float finished[kPointCount];
  static float slot2[kPointCount], slot3[kPointCount];
  seedRandom(1);
  buildWorld();
  std::memcpy(slot2, keyRadii[2], sizeof slot2);
  std::memcpy(slot3, keyRadii[3], sizeof slot3);
  for (uint32_t step = 0; step <= 2400; ++step) {
    int before = keySlot;
    advanceKeyRing();
    ASSERT_EQ(keySlot != before, step % 1200 == 0) << "step " << step;
    if (step == 1197) {
      // Slot 4 is complete: it matches the reference for the set in force.
      std::memcpy(finished, keyRadii[4], sizeof finished);
      evaluateRadiiWith(RadiiPath::kScalar, 4, 0, kPointCount);
      EXPECT_EQ(std::memcmp(finished, keyRadii[4], sizeof finished), 0);
    }
    if (step == 1199) {
      EXPECT_EQ(std::memcmp(finished, keyRadii[4], sizeof finished), 0) << "phases 1198, 1199 wrote";
      // Nothing but slot 4 changed during the first segment.
      int nonZero = 0;
      for (int s : {0, 1})
        for (float r : keyRadii[s]) nonZero += r != 0.0f;
      EXPECT_EQ(nonZero, 0);
      EXPECT_EQ(std::memcmp(slot2, keyRadii[2], sizeof slot2), 0);
      EXPECT_EQ(std::memcmp(slot3, keyRadii[3], sizeof slot3), 0);
    }
    ++stepCount;
  }
  EXPECT_EQ(keySlot, (4 + 3) % 5);
}

TEST_F(KeyRingTest, TheSameSeedGivesTheSameWorldStepForStep) {
  auto run = [](uint32_t seed) {
    resetWorldStores();
    seedRandom(seed);
    buildWorld();
    for (int n = 0; n < 50; ++n) {
      advanceKeyRing();
      ++stepCount;
    }
    return worldHash();
  };
  uint64_t first = run(1700000000u);
  EXPECT_EQ(run(1700000000u), first);
  EXPECT_NE(run(1700000001u), first);
}

// The start-up build runs on several threads; it must leave every store and
// the generator exactly as the one-pass build (table, cloud, then two primed
// keys, all on this thread) does.
TEST_F(KeyRingTest, TheBuildOnThreadsLeavesTheStoresAndTheGeneratorOfTheOnePassBuild) {
  for (uint32_t seed : {1u, 20240611u, 4294967295u}) {
    SCOPED_TRACE(seed);
    resetWorldStores();
    seedRandom(seed);
    buildRingTable();
    buildPointCloud();
    primeKeyRing();
    uint64_t onePass = worldHash();
    int nextDraw = drawRandom();
    resetWorldStores();
    seedRandom(seed);
    buildWorld();
    EXPECT_EQ(worldHash(), onePass);
    EXPECT_EQ(drawRandom(), nextDraw);
  }
}

// Steps before firstStepShownFrom(s) may skip their radii: from step s on,
// every store is the same as when every step computes them. One segment
// later is too late: the slot being built still holds radii of that segment.
TEST_F(KeyRingTest, StepsBeforeTheFirstShownStepMaySkipTheirRadii) {
  constexpr uint32_t kDrawnFrom = 7300;  // segment 6: keys of segments 1..5 are shown
  ASSERT_EQ(firstStepShownFrom(kDrawnFrom), 1200u);
  EXPECT_EQ(firstStepShownFrom(5 * 1200 + 1199), 0u);  // segment 5 still shows the primed slots' neighbours
  auto run = [](uint32_t unshownBelow) {
    resetWorldStores();
    seedRandom(99);
    buildWorld();
    for (; stepCount < kDrawnFrom + 10; ++stepCount) {
      if (stepCount < unshownBelow) advanceKeyRingUnshown();
      else advanceKeyRing();
    }
    return worldHash();
  };
  uint64_t everyStep = run(0);
  EXPECT_EQ(run(firstStepShownFrom(kDrawnFrom)), everyStep);
  EXPECT_NE(run(firstStepShownFrom(kDrawnFrom) + 1200), everyStep);
}
