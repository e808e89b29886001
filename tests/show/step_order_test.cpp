// The order of work in a simulation step as the frame clock runs it: the
// camera, then the key ring, then the step count. A fixed seed is run past
// camera events and a turn of the key ring by idle calls; the same seed run
// by hand, step by step in that order, must give the same stores bit for
// bit. A step run in any other order reads the step count at another value
// (events a step off, the wrong phase) or interleaves the camera's and the
// wave sets' random draws differently, and the stores part.

#include <gtest/gtest.h>

#include <cstring>

#include "camera/camera.h"
#include "camera/camera_internal.h"
#include "math/random.h"
#include "show/show.h"
#include "show/show_internal.h"
#include "stores/stores.h"
#include "tests/support/gl_window.h"
#include "tests/support/world_stores.h"
#include "world/world.h"

namespace {

constexpr uint32_t kSeed = 1718000001u;

struct Snapshot {
  Float3 eye, lookTarget, velocity, kick;
  int keySlot, phase;
  uint32_t stepCount;
  float waveAmps[kWaveCount];
  float keyRadii[kKeySlotCount][kPointCount];
};
Snapshot byIdleCalls, byHand;

void take(Snapshot& s) {
  s.eye = eye;
  s.lookTarget = lookTarget;
  s.velocity = cameraVelocity();
  s.kick = cameraKickOffset();
  s.keySlot = keySlot;
  s.phase = phase;
  s.stepCount = stepCount;
  std::memcpy(s.waveAmps, waveAmps, sizeof waveAmps);
  std::memcpy(s.keyRadii, keyRadii, sizeof keyRadii);
}

bool sameBits(Float3 a, Float3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(StepOrder, IdleCallsRunCameraThenKeyRingThenCount) {
  openTestWindow(64);
  // Through the show: start-up, then nine stalls of 7 s (421 steps each),
  // past the ring's turns at steps 1200, 2400 and 3600 and a thousand camera
  // events.
  resetWorldStores();
  virtualNowMs = 1000;
  startShow(kSeed);
  for (uint32_t call = 1; call <= 9; ++call) {
    virtualNowMs = 1000 + call * 7000;
    idleShow(presentTestWindow);
  }
  take(byIdleCalls);
  ASSERT_GT(byIdleCalls.stepCount, 3600u) << "the run must pass three turns of the ring";

  // By hand: the same start-up order, then each step as camera, key ring, count.
  resetWorldStores();
  resetCamera();
  seedRandom(kSeed);
  buildWorld();
  stepCount = 0;
  int turnsWithACameraEvent = 0;
  while (stepCount != byIdleCalls.stepCount) {
    uint64_t before = scriptedDrawCount;
    updateCamera();
    if (stepCount % kStepsPerKey == 0 && scriptedDrawCount != before) ++turnsWithACameraEvent;
    advanceKeyRing();
    ++stepCount;
  }
  take(byHand);
  // The camera and the ring draw from the one generator; only on a step where
  // both draw does their order show in the stores.
  ASSERT_GT(turnsWithACameraEvent, 0) << "the run needs a turn of the ring on a step with a camera event";

  EXPECT_EQ(byIdleCalls.keySlot, byHand.keySlot);
  EXPECT_EQ(byIdleCalls.phase, byHand.phase);
  EXPECT_TRUE(sameBits(byIdleCalls.eye, byHand.eye));
  EXPECT_TRUE(sameBits(byIdleCalls.lookTarget, byHand.lookTarget));
  EXPECT_TRUE(sameBits(byIdleCalls.velocity, byHand.velocity));
  EXPECT_TRUE(sameBits(byIdleCalls.kick, byHand.kick));
  EXPECT_EQ(std::memcmp(byIdleCalls.waveAmps, byHand.waveAmps, sizeof waveAmps), 0);
  EXPECT_EQ(std::memcmp(byIdleCalls.keyRadii, byHand.keyRadii, sizeof keyRadii), 0);
  // The phase is the count of the step before the last increment.
  EXPECT_EQ(byHand.phase, static_cast<int>((byHand.stepCount - 1) % 1200));
}

}  // namespace
