#include "camera/camera.h"
#include "camera/camera_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "stores/stores.h"
#include "math/random.h"
#include "tests/support/scripted_platform.h"

#ifndef QUILLORA_LONG_FLIGHT_STEPS
#define QUILLORA_LONG_FLIGHT_STEPS 10000000
#endif

namespace {

// One simulation step as the frame clock runs it: camera first, then the count.
void runStep() {
  updateCamera();
  ++stepCount;
}

// Per step, how many generator draws the camera took, starting at stepCount.
std::vector<int> drawsPerStep(uint32_t first, int steps) {
  stepCount = first;
  std::vector<int> draws;
  for (int i = 0; i < steps; ++i) {
    uint64_t before = scriptedDrawCount;
    runStep();
    draws.push_back(static_cast<int>(scriptedDrawCount - before));
  }
  return draws;
}

// Draws for randomUnitVector: a height draw of 32767 gives exactly (0, 1, 0)
// whatever the azimuth.
constexpr int kAnyAzimuth = 0;
constexpr int kHeightTop = 32767;

class CameraFlight : public ::testing::Test {
 protected:
  void SetUp() override {
    resetScriptedPlatform();
    stepCount = 0;
  }
  // Start state with the attractor at exactly (0, 1, 0).
  void startWithAttractorUp() {
    scriptDraws({kAnyAzimuth, kHeightTop});
    resetCamera();
  }
};

TEST_F(CameraFlight, ResetRestoresStartStateWithTwoDrawsAndIsRepeatable) {
  // Dirty every store first: a reset must not depend on what came before.
  resetCamera();
  seedRandom(7);
  for (int i = 0; i < 500; ++i) runStep();

  stepCount = 0;
  uint64_t before = scriptedDrawCount;
  resetCamera();
  EXPECT_EQ(scriptedDrawCount - before, 2u);
  EXPECT_EQ(eye.x, 0.0f);
  EXPECT_EQ(eye.y, 0.0f);
  EXPECT_EQ(eye.z, 0.2f);
  EXPECT_EQ(lookTarget.x, 0.0f);
  EXPECT_EQ(lookTarget.y, 0.0f);
  EXPECT_EQ(lookTarget.z, 0.0f);
  EXPECT_EQ(cameraVelocity().x, 0.0f);
  EXPECT_EQ(cameraVelocity().y, 0.0f);
  EXPECT_EQ(cameraVelocity().z, 0.0f);
  // The event steps are back at 0 as well: step 0 draws nothing.
  before = scriptedDrawCount;
  runStep();
  EXPECT_EQ(scriptedDrawCount, before);

  // Before any seeding the start attractor, and so the first pull, is the
  // same on every run.
  Float3 firstPull[2];
  for (Float3& pull : firstPull) {
    resetScriptedPlatform();
    stepCount = 0;
    resetCamera();
    runStep();
    pull = cameraVelocity();
  }
  EXPECT_EQ(firstPull[0].x, firstPull[1].x);
  EXPECT_EQ(firstPull[0].y, firstPull[1].y);
  EXPECT_EQ(firstPull[0].z, firstPull[1].z);
  EXPECT_GT(length(firstPull[0]), 0.0f);
}

TEST_F(CameraFlight, StepZeroLeavesEyeAtOrbitBlendDistanceWhateverTheAttractor) {
  // The orbit blend alone gives 0.2 × 0.95 + 2 × 0.05 = 0.29; the spring adds
  // at most |attractor − eye| × 0.2 × 0.0166² ≈ 7e-5 in the first step.
  // lookTarget = ((0, 0, 0.2) + 0 × 10) × 0.0625 × 0.2 = (0, 0, 0.0025).
  struct Start { const char* name; int azimuth, height; };
  const Start starts[] = {
      {"up", 0, 32767},          // (0, 1, 0)
      {"down", 0, 0},            // (0, -1, 0)
      {"ahead", 8192, 16384},    // θ ≈ π/2, h ≈ 0: about (0, 0, 1)
      {"behind", 24575, 16384},  // θ ≈ 3π/2: about (0, 0, -1)
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(s.name);
    resetScriptedPlatform();
    stepCount = 0;
    scriptDraws({s.azimuth, s.height});
    resetCamera();
    runStep();
    EXPECT_NEAR(length(eye), 0.29f, 0.0001f);
    EXPECT_EQ(lookTarget.x, 0.0f);
    EXPECT_EQ(lookTarget.y, 0.0f);
    EXPECT_NEAR(lookTarget.z, 0.0025f, 1e-9f);
  }
}

TEST_F(CameraFlight, SpringMoveOrbitAndLookFollowTheStepOrder) {
  // Hand values (double precision) for attractor (0, 1, 0), no kick yet:
  // step 0: v = ((0,1,0) − (0,0,0.2)) × 0.2 × 0.0166 = (0, 0.00332, −0.000664);
  //         e = (0, 0.00332, 0.2 − 0.000664 × 0.0166) blended 5% to radius 2
  //           = (0, 7.991392e-5, 0.28998952).
  // step 1: v += ((0,1,0) − e) × 0.00332 = (0, 0.0066397347, −0.0016267652);
  //         lookTarget = (0,0,0.0025) × 0.8 + (e + v_step0 × 10) × 0.0625 × 0.2
  //           = (0, 4.159989e-4, 0.0055418691), from eye and velocity before step 1;
  //         e = (0, 2.461986e-4, 0.37546437).
  startWithAttractorUp();
  runStep();
  EXPECT_EQ(cameraVelocity().x, 0.0f);
  EXPECT_NEAR(cameraVelocity().y, 0.00332f, 1e-9f);
  EXPECT_NEAR(cameraVelocity().z, -0.000664f, 1e-9f);
  EXPECT_EQ(eye.x, 0.0f);
  EXPECT_NEAR(eye.y, 7.991392e-5f, 1e-10f);
  EXPECT_NEAR(eye.z, 0.28998952f, 1e-7f);

  runStep();
  EXPECT_NEAR(cameraVelocity().y, 0.0066397347f, 1e-8f);
  EXPECT_NEAR(cameraVelocity().z, -0.0016267652f, 1e-8f);
  EXPECT_NEAR(lookTarget.y, 4.159989e-4f, 1e-9f);
  EXPECT_NEAR(lookTarget.z, 0.0055418691f, 1e-9f);
  EXPECT_NEAR(eye.y, 2.461986e-4f, 1e-9f);
  EXPECT_NEAR(eye.z, 0.37546437f, 1e-6f);
}

TEST_F(CameraFlight, EventsFirstFireAtStepOneAttractorFirstThenOnTheirIntervals) {
  startWithAttractorUp();
  // Step 1: attractor (u, then interval draw 0: next jump after 201 steps),
  // then kick (u, then interval draw 3: next redraw after 6 steps). Every later
  // draw is 1: kicks every 2 + 1 + 1 = 4 steps, attractor 201 + 1 = 202.
  // Were the kick drawn first it would take the 0 and come back at step 4.
  scriptDraws({kAnyAzimuth, kHeightTop, 0, kAnyAzimuth, kHeightTop, 3});
  for (int i = 0; i < 400; ++i) scriptDraws({1});

  std::vector<int> draws = drawsPerStep(0, 420);

  std::vector<int> expected(420, 0);
  expected[1] = 6;                                    // both events, 3 draws each
  for (int s = 7; s < 420; s += 4) expected[s] += 3;  // kicks: 7, 11, 15, ...
  expected[202] += 3;                                 // attractor: 1 + 201
  expected[404] += 3;                                 // then 202 + 202
  EXPECT_EQ(draws, expected);
  EXPECT_GT(scriptedDrawsLeft(), 0);  // never fell back to the real generator
}

TEST_F(CameraFlight, StepOneEventsMoveAttractorHalfWayAndSizeKickBySpeedAndTurn) {
  // Both events draw u = (0, 1, 0). The attractor goes from (0, 1, 0) half way
  // to (0, 2, 0): (0, 1.5, 0). The view turned about 0.042° in step 1
  // (c ≈ 0.99999973, hand-computed), so m ≈ 0.2554, and s = |v| × 0.33 + 0.25
  // ≈ 0.25226: kick ≈ (0, 0.06443, 0). Step 2's pull then gives
  // v = (0, 0.0118328, −0.0028733). Rounding of c in single precision moves m
  // by up to ~0.003 and v.y by ~1e-5; the kick's whole share of v.y is 2.1e-4,
  // and a kick without m (or with m = 1) would be off by over 5e-4.
  startWithAttractorUp();
  scriptDraws({kAnyAzimuth, kHeightTop, 0, kAnyAzimuth, kHeightTop, 0});
  runStep();
  runStep();
  runStep();
  EXPECT_NEAR(cameraVelocity().x, 0.0f, 1e-9f);
  EXPECT_NEAR(cameraVelocity().y, 0.0118328f, 2e-5f);
  EXPECT_NEAR(cameraVelocity().z, -0.0028733f, 1e-7f);
}

TEST_F(CameraFlight, EventTestsKeepWorkingAcrossTheWrapOfStepCount) {
  startWithAttractorUp();
  for (int i = 0; i < 400; ++i) scriptDraws({1});  // kicks every 4 steps, attractor every 202

  // Walk the event steps up to just below 2^32 through two fired steps, each
  // less than 2^31 past the last stored step (signed difference > 0).
  stepCount = 0x7FFFFFFFu;
  uint64_t before = scriptedDrawCount;
  updateCamera();
  EXPECT_EQ(scriptedDrawCount - before, 6u);

  const uint32_t primed = 0xFFFFFFFFu - 99u;  // 2^32 − 100
  stepCount = primed;
  before = scriptedDrawCount;
  updateCamera();
  EXPECT_EQ(scriptedDrawCount - before, 6u);
  // Next kick after 2^32 − 97, next jump after 2^32 − 100 + 201 = 101 (wrapped).

  std::vector<int> draws = drawsPerStep(primed + 1, 300);  // 2^32 − 99 .. 200
  std::vector<int> expected(300, 0);
  for (int i = 0; i < 300; ++i) {
    uint32_t s = primed + 1u + static_cast<uint32_t>(i);
    if (s % 4u == 0u) expected[i] += 3;  // 2^32 − 96, ..., 2^32 − 4, 0, 4, ...
    if (s == 102u) expected[i] += 3;     // not at the wrap itself
  }
  EXPECT_EQ(draws, expected);
  EXPECT_GT(scriptedDrawsLeft(), 0);
}

TEST(KickMultiplier, RisesWithTheViewTurnAndSaturates) {
  // m = min((1 − cos(a)^100) × 200, 10) + 0.25, evaluated by hand in double
  // precision. c comes in rounded to single, which near c = 1 moves m by up
  // to ~0.0012 (dm/dc ≈ 20000).
  struct Turn { double degrees; float expected; };
  const Turn turns[] = {
      {0.0, 0.25f},    {0.5, 1.0101f},  {1.0, 3.2733f},   {1.5, 6.9885f},
      {2.0, 10.25f},   {90.0, 10.25f},  {178.0, 10.25f},
      {180.0, 0.25f},  // c = −1: c enters only squared
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.degrees);
    float c = static_cast<float>(std::cos(t.degrees * std::numbers::pi / 180.0));
    EXPECT_NEAR(kickMultiplier(c), t.expected, 0.005f);
  }
  // No lower limit: c one step above 1 gives c·c = 1 + 2^-22, q ≈ 1 + 1.19e-5,
  // m ≈ 0.25 − 0.0024.
  EXPECT_NEAR(kickMultiplier(std::nextafter(1.0f, 2.0f)), 0.24762f, 0.0001f);
}

// The kick in flight grows with the turn of the view during its step. The
// eye starts on the vertical axis 2 units up, at rest, its attractor (0, 1, 0)
// below it, looking at (x0, 0.125, 0); stepCount 1, so both events fire and
// both draw u = (0, 1, 0). By hand: the spring gives v = (0, −0.00332, 0), the
// move and the orbit keep the eye on the axis at y = 1.99994764, and the
// look target goes to (0.8·x0, 0.125, 0) (its goal is (0, 0.125, 0)). So the
// view turns from atan(x0 / 1.875) to atan(0.8·x0 / 1.87494764) off the
// vertical, x0 = 0 being a straight step. The kick is u × s × m with
// s = 0.00332 × 0.33 + 0.25; m is the multiplier for that turn: 0.25 for a
// straight step, about 3.27 at 1°, 6.99 at 1.5° and 10.25 from 1.835° on.
double viewTurnDegrees(double x0) {
  return (std::atan(x0 / 1.875) - std::atan(0.8 * x0 / 1.87494764)) * 180.0 / std::numbers::pi;
}

// x0 for a given turn, by bisection on the hand formula above.
double lookOffsetForTurn(double degrees) {
  double low = 0.0, high = 2.0;
  for (int i = 0; i < 200; ++i) {
    double mid = 0.5 * (low + high);
    (viewTurnDegrees(mid) < degrees ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

TEST_F(CameraFlight, KickInFlightGrowsWithTheTurnOfTheViewFromTheFloorToTheSteepMultiplier) {
  struct Turn {
    double degrees;
    double multiplier;  // stated figures
    double tolerance;   // their rounding, plus c rounded to single (up to ~0.0012 near c = 1)
  };
  const Turn turns[] = {{0.0, 0.25, 0.0015}, {1.0, 3.27, 0.006}, {1.5, 6.99, 0.006}, {3.0, 10.25, 1e-5}};
  const double s = 0.00332 * 0.33 + 0.25;
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.degrees);
    resetScriptedPlatform();
    startWithAttractorUp();
    eye = {0.0f, 2.0f, 0.0f};
    lookTarget = {static_cast<float>(lookOffsetForTurn(t.degrees)), 0.125f, 0.0f};
    stepCount = 1;
    scriptDraws({kAnyAzimuth, kHeightTop, 0, kAnyAzimuth, kHeightTop, 0});
    updateCamera();
    EXPECT_NEAR(eye.y, 1.99994764, 1e-6);
    EXPECT_NEAR(cameraVelocity().y, -0.00332, 1e-8);
    Float3 kick = cameraKickOffset();
    EXPECT_EQ(kick.x, 0.0f);
    EXPECT_EQ(kick.z, 0.0f);
    EXPECT_NEAR(kick.y / s, t.multiplier, t.tolerance);
  }
}

TEST(LongFlight, StaysNearItsOrbitWithFiniteVelocity) {
  const uint32_t seeds[] = {1u, 20240607u, 0xDEADBEEFu};
  const int steps = QUILLORA_LONG_FLIGHT_STEPS;
  for (uint32_t seed : seeds) {
    SCOPED_TRACE(seed);
    resetScriptedPlatform();
    stepCount = 0;
    resetCamera();
    seedRandom(seed);
    for (int i = 0; i < 100; ++i) runStep();

    float minDistance = INFINITY, maxDistance = 0.0f, maxSpeed = 0.0f;
    bool finite = true;
    for (int i = 100; i < steps; ++i) {
      runStep();
      float d = length(eye);
      float v = length(cameraVelocity());
      finite = finite && std::isfinite(v);
      minDistance = std::fmin(minDistance, d);
      maxDistance = std::fmax(maxDistance, d);
      maxSpeed = std::fmax(maxSpeed, v);
    }
    std::printf("seed %u, %d steps: eye distance %.4f .. %.4f, max speed %.4f\n", seed, steps,
                minDistance, maxDistance, maxSpeed);
    EXPECT_TRUE(finite);
    EXPECT_GE(minDistance, 1.0f);
    EXPECT_LE(maxDistance, 4.0f);
  }
}

}  // namespace
