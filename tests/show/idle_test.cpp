// The frame clock against a scripted clock, drawing into a real Mesa window.
// Whether a call drew is read off the picture: the stores hold no radii, so
// every point lies at the centre and a drawn frame lights the centre pixel.

#include <gtest/gtest.h>

#include <cmath>

#include "show/show.h"
#include "show/show_internal.h"
#include "stores/stores.h"
#include "tests/support/gl_window.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/world_stores.h"

static constexpr int kSize = 64;

class IdleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    openTestWindow(kSize);
    resetWorldStores();
    for (auto& c : pointColors) c[0] = c[1] = c[2] = 1.0f, c[3] = 0.008f;
    smoothedFrameTime = 0.0f;
    exitArmed = false;
    idleCalls = 0;
    eye = {0.0f, 0.0f, 0.2f};
    lookTarget = {0.0f, 0.0f, 0.0f};
    clearBackBuffer(0);
    virtualNowMs = 5000;
    startClock();
  }

  // Runs one idle call at the given clock reading.
  void idleAt(uint32_t nowMs) {
    virtualNowMs = nowMs;
    idleShow(presentTestWindow);
  }

  bool centreLit() {
    std::vector<uint8_t> px = readBackBuffer(kSize, kSize);
    size_t centre = (static_cast<size_t>(kSize / 2) * kSize + kSize / 2) * 3;
    return px[centre] > 128;
  }
};

TEST_F(IdleTest, BelowOneStepNothingHappensUntilTheTotalReachesAStep) {
  idleAt(5010);  // 10 ms after start-up
  EXPECT_EQ(stepCount, 0u);
  EXPECT_EQ(virtualSleepCalls, 0);
  EXPECT_FLOAT_EQ(timeAccumulator, 0.01f);
  EXPECT_EQ(smoothedFrameTime, 0.0f);
  EXPECT_FALSE(centreLit());

  idleAt(5017);  // 7 ms more: 17 ms stored, one step due
  EXPECT_EQ(stepCount, 1u);
  EXPECT_EQ(virtualSleepCalls, 1);
  EXPECT_EQ(virtualSleptMs, 16u);
  EXPECT_NEAR(timeAccumulator, 0.0004f, 1e-6f);
  // The filter moves 1% of the way toward this call's own 7 ms.
  EXPECT_NEAR(smoothedFrameTime, 0.00007f, 1e-9f);
  EXPECT_TRUE(centreLit());
}

TEST_F(IdleTest, OneSecondStallRunsSixtyStepsThenOneFrame) {
  idleAt(6000);
  EXPECT_EQ(stepCount, 60u);                          // 60 × 0.0166 = 0.996
  EXPECT_NEAR(timeAccumulator, 0.004f, 1e-5f);       // 1.0 − 0.996
  EXPECT_EQ(virtualSleepCalls, 1);
  EXPECT_NEAR(smoothedFrameTime, 0.01f, 1e-7f);
  EXPECT_TRUE(centreLit());
}

TEST_F(IdleTest, ClockWrapGivesTheTrueShortInterval) {
  virtualNowMs = 0xFFFFFFF6u;  // 10 ms before the wrap
  startClock();
  idleAt(7);                    // 17 ms later, across the wrap
  EXPECT_EQ(stepCount, 1u);
  EXPECT_NEAR(timeAccumulator, 0.0004f, 1e-6f);
  EXPECT_NEAR(smoothedFrameTime, 0.00017f, 1e-9f);
}

TEST_F(IdleTest, TwentySixthCallArmsTheExitAndItStaysArmed) {
  for (int call = 1; call <= 25; ++call) idleAt(5000);  // no time passes: nothing is stepped
  EXPECT_FALSE(exitArmed);
  idleAt(5000);
  EXPECT_TRUE(exitArmed);
  EXPECT_EQ(stepCount, 0u);
  for (int call = 0; call < 1000; ++call) idleAt(5000);
  EXPECT_TRUE(exitArmed);
  EXPECT_LE(idleCalls, 26);  // stops counting once armed, so it cannot overflow
}

// A suspend or a jumping clock must not owe millions of steps: each gap is
// caught up to 10 s at most (602 steps of 0.0166 s), and the fade stays finite.
TEST_F(IdleTest, HugeGapsAreBounded) {
  const uint32_t gaps[] = {86400000u /* a day */, 0x80000000u /* 2^31 ms */, 0xFFFFFFFFu};
  for (uint32_t gap : gaps) {
    timeAccumulator = 0.0f;
    smoothedFrameTime = 0.0f;
    virtualNowMs = 1000;
    startClock();
    uint32_t before = stepCount;
    idleAt(1000 + gap);
    EXPECT_EQ(stepCount - before, 602u) << "gap " << gap;  // 10 / 0.0166 = 602.4
    EXPECT_LT(timeAccumulator, kStepSeconds);
    EXPECT_NEAR(smoothedFrameTime, 0.1f, 1e-6f);          // 1% of the 10 s it was cut to
  }
}
