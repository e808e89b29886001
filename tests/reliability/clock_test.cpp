// Time faults through the scripted clock, with the real world and the real
// renderer: stalls, suspends, jumps and wraps of the millisecond clock, and
// stepCount running past 2^32.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "show/show.h"
#include "show/show_internal.h"
#include "stores/stores.h"
#include "camera/camera.h"
#include "math/random.h"
#include "tests/support/gl_window.h"
#include "tests/support/scripted_platform.h"
#include "world/world.h"

static constexpr int kSize = 64;

// The most steps one idle call may run: the gap is cut to 10 s (602.4 steps
// of 0.0166 s) and up to one step's worth may be left over from before.
static constexpr uint32_t kMostStepsPerCall = 603;

class ClockFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    openTestWindow(kSize);
    resetScriptedPlatform();
    seedRandom(1718000000u);
    resetCamera();
    buildWorld();
  }
  void SetUp() override {
    keySlot = 4;
    phase = 0;
    stepCount = 0;
    smoothedFrameTime = 0.0f;
    virtualNowMs = 1000;
    startClock();
  }
  // One idle call at the given reading; returns the steps it ran.
  uint32_t idleAt(uint32_t nowMs) {
    uint32_t before = stepCount;
    virtualNowMs = nowMs;
    idleShow(presentTestWindow);
    return stepCount - before;
  }
};

TEST_F(ClockFaults, OrdinaryStallsAreCaughtUpInFull) {
  struct Stall {
    uint32_t ms;
    uint32_t steps;   // floor(seconds / 0.0166)
    float remainder;  // seconds − steps × 0.0166
  };
  const Stall stalls[] = {
      {17, 1, 0.0004f},
      {5000, 301, 0.0034f},     // 301 × 0.0166 = 4.9966
      {9900, 596, 0.0064f},     // 596 × 0.0166 = 9.8936
      {10000, 602, 0.0068f},    // the longest gap caught up whole: 9.9932
  };
  for (const Stall& s : stalls) {
    timeAccumulator = 0.0f;
    virtualNowMs = 1000;
    startClock();
    int sleepsBefore = virtualSleepCalls;
    EXPECT_EQ(idleAt(1000 + s.ms), s.steps) << s.ms << " ms";
    // 600 single-precision subtractions near 10 drift by well under 5e-4 s.
    EXPECT_NEAR(timeAccumulator, s.remainder, 5e-4f) << s.ms << " ms";
    EXPECT_EQ(virtualSleepCalls - sleepsBefore, 1) << s.ms << " ms: one frame, one rest";
  }
}

// A machine that suspends, resumes, has its clock stepped backwards and wraps
// it, over and over. Every call must end with a bounded number of steps, one
// frame at most and less than a step left over. Wall time is printed only.
TEST_F(ClockFaults, EveryIdleCallStaysBoundedThroughSuspendsJumpsAndWraps) {
  const uint32_t gaps[] = {
      86400000u,    // a day's suspend
      86400000u,
      0x80000000u,  // 2^31 ms
      0xFFFFFFFFu,  // the clock one ms backwards
      3000000000u,  // backwards by 1,294,967,296 ms
      0u,
      16u,
      86400000u,
      10001u,       // just over the cut
      0x7FFFFFFFu,
      1u,
      604800000u,   // a week
  };
  uint32_t now = 0xFFFFF000u;  // close below the clock's wrap
  virtualNowMs = now;
  startClock();
  uint32_t worstSteps = 0;
  double worstMs = 0.0;
  int calls = 0;
  for (int round = 0; round < 2; ++round) {
    for (uint32_t gap : gaps) {
      now += gap;  // wraps freely
      int sleepsBefore = virtualSleepCalls;
      auto start = std::chrono::steady_clock::now();
      uint32_t steps = idleAt(now);
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      ++calls;
      EXPECT_LE(steps, kMostStepsPerCall) << "call " << calls << ", gap " << gap;
      EXPECT_LE(virtualSleepCalls - sleepsBefore, 1) << "call " << calls;
      EXPECT_GE(timeAccumulator, 0.0f) << "call " << calls;
      EXPECT_LT(timeAccumulator, kStepSeconds) << "call " << calls;
      EXPECT_TRUE(std::isfinite(smoothedFrameTime)) << "call " << calls;
      EXPECT_LE(smoothedFrameTime, 10.0f) << "call " << calls;
      if (steps > worstSteps) worstSteps = steps;
      worstMs = std::max(worstMs, ms);
    }
  }
  std::printf("%d idle calls: at most %u steps in one call; slowest call %.1f ms (steps and one frame)\n",
              calls, worstSteps, worstMs);
}

// 2^32 mod 1200 = 496, so the segment that starts at stepCount 2^32 − 496
// is cut short: after phase 495 at stepCount 2^32 − 1 comes phase 0 at
// stepCount 0, the ring turns early, and the key that becomes the renderer's
// last holds only the 496 × 334 = 165,664 points computed so far (the rest
// is the older key that slot held). The camera's kicks, due every 3..6
// steps, keep coming across the wrap.
TEST_F(ClockFaults, StepCountWrapTurnsTheRingEarlyAndTheCameraKeepsGoing) {
  const uint32_t segmentStart = 0u - 496u;  // 2^32 − 496, a phase 0
  const uint32_t firstStep = segmentStart - 1000u;
  const float kOld = 7.0f;  // no radius comes near it: |r| ≤ 1.5 √(0.84 |e|)

  // Bring the camera's event steps near firstStep, as a run that had really
  // got there would have them: two steps, each less than 2^31 after the last.
  stepCount = 0x7FFFFFFFu;
  updateCamera();
  stepCount = firstStep;
  updateCamera();

  std::vector<int> cameraDraws;  // generator draws the camera took per step
  std::vector<int> phases;
  int slotTurnedAtSegmentStart = -1;
  int keySlotBeforeWrap = -1;
  std::vector<float> ampsBeforeWrap;
  uint32_t endStep = 800u;  // 800 steps past the wrap
  for (stepCount = firstStep; stepCount != endStep;) {
    if (stepCount == segmentStart) {
      // The slot this segment will build: the renderer's oldest, about to be freed.
      slotTurnedAtSegmentStart = keySlot;
      std::fill(keyRadii[keySlot], keyRadii[keySlot] + kPointCount, kOld);
    }
    if (stepCount == 0u) {
      keySlotBeforeWrap = keySlot;
      ampsBeforeWrap.assign(waveAmps, waveAmps + kWaveCount);
    }
    uint64_t before = scriptedDrawCount;
    updateCamera();
    cameraDraws.push_back(static_cast<int>(scriptedDrawCount - before));
    advanceKeyRing();
    phases.push_back(phase);
    ++stepCount;
  }
  ASSERT_EQ(phases.size(), 2296u);
  const size_t wrapAt = 1496;  // index of the step with stepCount 0

  EXPECT_EQ(phases[1000], 0);  // stepCount 2^32 − 496
  EXPECT_EQ(phases[wrapAt - 2], 494);
  EXPECT_EQ(phases[wrapAt - 1], 495);  // stepCount 2^32 − 1
  EXPECT_EQ(phases[wrapAt], 0);        // stepCount 0
  EXPECT_EQ(phases[wrapAt + 1], 1);
  EXPECT_EQ(phases.back(), 799);

  // The early turn: one slot on, and a fresh wave set.
  EXPECT_EQ(keySlotBeforeWrap, (slotTurnedAtSegmentStart + 1) % kKeySlotCount);
  EXPECT_EQ(keySlot, (keySlotBeforeWrap + 1) % kKeySlotCount);
  EXPECT_FALSE(std::equal(ampsBeforeWrap.begin(), ampsBeforeWrap.end(), waveAmps));

  // The cut-short key is now the renderer's last (slot keySlot + 3) and holds
  // new radii for points 0..165,663 only.
  const float* cut = keyRadii[slotTurnedAtSegmentStart];
  EXPECT_EQ(slotTurnedAtSegmentStart, (keySlot + 3) % kKeySlotCount);
  int renewed = 0;
  while (renewed < kPointCount && cut[renewed] != kOld) ++renewed;
  EXPECT_EQ(renewed, 165664);
  EXPECT_TRUE(std::all_of(cut + renewed, cut + kPointCount, [&](float r) { return r == kOld; }));
  EXPECT_TRUE(std::all_of(cut, cut + renewed, [](float r) { return std::isfinite(r) && std::fabs(r) < 7.0f; }));

  // Kicks: any six steps in a row hold at least one camera event, before,
  // across and after the wrap; and events do not fire on every step (kicks
  // at most every third step, attractor jumps at most every 201st).
  for (size_t i = 0; i + 6 <= cameraDraws.size(); ++i) {
    bool any = std::any_of(cameraDraws.begin() + i, cameraDraws.begin() + i + 6, [](int d) { return d > 0; });
    EXPECT_TRUE(any) << "no camera event in the six steps from index " << i;
  }
  auto eventSteps = [&](size_t from, size_t to) {
    return std::count_if(cameraDraws.begin() + from, cameraDraws.begin() + to, [](int d) { return d > 0; });
  };
  EXPECT_LE(eventSteps(wrapAt - 300, wrapAt), 100 + 2 + 1);
  EXPECT_LE(eventSteps(wrapAt, wrapAt + 300), 100 + 2 + 1);
}

// The same wrap through the frame clock: one 5 s stall from 101 steps below
// 2^32 runs 301 steps, ends at stepCount 200 (phase 199) and turns the ring
// once, at stepCount 0.
TEST_F(ClockFaults, StallAcrossTheStepCountWrapRunsInFull) {
  stepCount = 0u - 101u;  // phase (496 − 101) = 395
  keySlot = 2;
  EXPECT_EQ(idleAt(6000), 301u);
  EXPECT_EQ(stepCount, 200u);
  EXPECT_EQ(phase, 199);
  EXPECT_EQ(keySlot, 3);
}
