// Wave sets on fully scripted draws: overall amplitude, falloff base and
// jitter, the octave powers and the order of the draws.

#include <gtest/gtest.h>

#include <cmath>

#include "math/float3.h"
#include "stores/stores.h"
#include "math/random.h"
#include "tests/support/world_stores.h"
#include "world/world.h"
#include "world/world_internal.h"

// The Gaussian pair (24576, 19661) is accepted at once and gives 1.4461309
// (u ≈ 0.5000458, v ≈ 0.2000488, √(−ln q / q)·(u + v)).
static constexpr double kScriptedGaussian = 1.4461309;

// A whole set's draws: c, b, then per wave azimuth 0, height 32767 (the north
// pole), the jitter, and the accepted Gaussian pair. 2 + 200 × 5 = 1002 draws.
static void scriptWaveSet(int cDraw, int bDraw, int jitterDraw) {
  scriptDraws({cDraw, bDraw});
  for (int i = 0; i < kWaveCount; ++i) scriptDraws({0, 32767, jitterDraw, 24576, 19661});
}

class WaveSetTest : public ::testing::Test {
 protected:
  void SetUp() override { resetWorldStores(); }
};

TEST_F(WaveSetTest, AmplitudesFollowOverallSizeAndOctaveFalloff) {
  struct Case {
    int cDraw, bDraw, jitterDraw;
    double c;     // overall amplitude, by hand: (u² × 1.5 + 0.25), u = draw × 2/32767
    double base;  // (b draw × 0.17/32767 + 0.52) / (c × 0.05 + 0.9) + jitter draw × 0.05/32767
  };
  const Case cases[] = {
      {0, 0, 0, 0.25, 0.5698630},               // smallest c, smallest base
      {32767, 32767, 32767, 6.25, 0.6190722},   // largest c shrinks the base
      {0, 32767, 32767, 0.25, 0.8061644},       // largest base: octave 28 at about 0.0024
      {16384, 10000, 20000, 1.7500916, 0.6096363},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cDraw);
    scriptWaveSet(c.cDraw, c.bDraw, c.jitterDraw);
    generateWaveSet();
    EXPECT_EQ(scriptedDrawsLeft(), 0);
    for (int i : {0, 3, 6, 7, 13, 14, 27, 100, 195, 196, 199}) {
      double expected = kScriptedGaussian * std::pow(c.base, i / 7) * c.c;
      EXPECT_NEAR(waveAmps[i], expected, std::fabs(expected) * 1e-5) << "wave " << i;
    }
  }
}

TEST_F(WaveSetTest, OctaveZeroFalloffIsExactlyOneWhateverTheJitter) {
  // c = 0.25 is a power of two, so g × 1 × c is exact: all seven waves of
  // octave 0 carry the same amplitude although their jitter draws differ.
  scriptDraws({0, 12345});
  const int jitter[7] = {0, 32767, 1, 16000, 30000, 7, 2222};
  for (int i = 0; i < kWaveCount; ++i) scriptDraws({0, 32767, i < 7 ? jitter[i] : 0, 24576, 19661});
  generateWaveSet();
  for (int i = 1; i < 7; ++i) EXPECT_EQ(waveAmps[i], waveAmps[0]) << "wave " << i;
  EXPECT_NEAR(waveAmps[0], kScriptedGaussian * 0.25, 1e-6);
  EXPECT_NE(waveAmps[7], waveAmps[0]);
}

TEST_F(WaveSetTest, EachWaveDrawsPoleThenJitterThenGaussian) {
  scriptWaveSet(0, 0, 0);
  generateWaveSet();
  EXPECT_EQ(scriptedDrawCount, 1002u);
  for (int i = 0; i < kWaveCount; ++i) {
    ASSERT_EQ(waveDirs[i].y, 1.0f) << "wave " << i;
    ASSERT_EQ(waveDirs[i].x, 0.0f) << "wave " << i;
    ASSERT_EQ(waveDirs[i].z, 0.0f) << "wave " << i;
  }
}

TEST_F(WaveSetTest, ANewSetOverwritesEveryWaveOfTheLastOne) {
  for (int i = 0; i < kWaveCount; ++i) {
    waveDirs[i] = {NAN, NAN, NAN};
    waveAmps[i] = NAN;
  }
  seedRandom(5);
  generateWaveSet();
  float firstAmps[kWaveCount];
  for (int i = 0; i < kWaveCount; ++i) {
    ASSERT_NEAR(length(waveDirs[i]), 1.0f, 1e-6f) << "wave " << i;
    ASSERT_TRUE(std::isfinite(waveAmps[i])) << "wave " << i;
    firstAmps[i] = waveAmps[i];
  }
  generateWaveSet();
  int same = 0;
  for (int i = 0; i < kWaveCount; ++i) same += waveAmps[i] == firstAmps[i];
  EXPECT_EQ(same, 0);
}
