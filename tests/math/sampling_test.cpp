// Sampling helpers on scripted draws: exact ends of the scales, the order of
// the draws, the Gaussian's rejection and its distribution.

#include <gtest/gtest.h>

#include <cmath>

#include "math/float3.h"
#include "math/sampling.h"
#include "math/random.h"
#include "tests/support/scripted_platform.h"

class SamplingTest : public ::testing::Test {
 protected:
  void SetUp() override { resetScriptedPlatform(); }
};

TEST_F(SamplingTest, UniformSignedMapsTheEndsOfTheRangeExactly) {
  struct Case {
    int draw;
    float expected;
    float tolerance;
  };
  const Case cases[] = {
      {0, -1.0f, 0.0f},
      {32767, 1.0f, 0.0f},
      {16383, -1.0f / 32767.0f, 1e-7f},  // the two draws either side of the middle
      {16384, 1.0f / 32767.0f, 1e-7f},
  };
  for (const Case& c : cases) {
    scriptDraws({c.draw});
    EXPECT_NEAR(uniformSigned(), c.expected, c.tolerance) << "draw " << c.draw;
  }
  EXPECT_EQ(scriptedDrawCount, 4u);
}

TEST_F(SamplingTest, UniformSignedIsNeverZeroAndStaysInRangeForEveryDraw) {
  for (int base = 0; base < 32768; base += 1024) {
    for (int d = base; d < base + 1024; ++d) scriptDraws({d});
    for (int d = base; d < base + 1024; ++d) {
      float v = uniformSigned();
      ASSERT_NE(v, 0.0f) << "draw " << d;
      ASSERT_GE(v, -1.0f) << "draw " << d;
      ASSERT_LE(v, 1.0f) << "draw " << d;
    }
  }
}

TEST_F(SamplingTest, RandomAngleCoversZeroToTwoPi) {
  scriptDraws({0, 32767});
  EXPECT_EQ(randomAngle(), 0.0f);
  EXPECT_NEAR(randomAngle(), 6.2831853f, 1e-6f);
}

TEST_F(SamplingTest, UnitVectorOnAHeightDrawAtAnEndIsExactlyAPole) {
  for (int azimuth : {0, 12345, 32767}) {
    scriptDraws({azimuth, 0, azimuth, 32767});
    Float3 south = randomUnitVector();
    Float3 north = randomUnitVector();
    EXPECT_EQ(south.x, 0.0f);
    EXPECT_EQ(south.y, -1.0f);
    EXPECT_EQ(south.z, 0.0f);
    EXPECT_EQ(north.x, 0.0f);
    EXPECT_EQ(north.y, 1.0f);
    EXPECT_EQ(north.z, 0.0f);
  }
  EXPECT_EQ(scriptedDrawCount, 12u);
}

TEST_F(SamplingTest, UnitVectorDrawsAzimuthFirstThenHeight) {
  // Azimuth 0 with the height next to the equator points along +x; taken the
  // other way round the draws would give a pole.
  scriptDraws({0, 16383});
  Float3 v = randomUnitVector();
  EXPECT_NEAR(v.x, 1.0f, 1e-6f);
  EXPECT_NEAR(v.y, -1.0f / 32767.0f, 1e-7f);
  EXPECT_EQ(v.z, 0.0f);
  // A quarter turn of azimuth points along +z: (cos θ·s, h, sin θ·s).
  scriptDraws({8192, 16384});
  v = randomUnitVector();
  EXPECT_NEAR(v.x, -4.7938e-05f, 1e-6f);
  EXPECT_NEAR(v.z, 1.0f, 1e-6f);
}

TEST_F(SamplingTest, UnitVectorsFromTheRealGeneratorHaveUnitLength) {
  seedRandom(2024);
  for (int n = 0; n < 10000; ++n) {
    Float3 v = randomUnitVector();
    ASSERT_NEAR(length(v), 1.0f, 1e-6f) << "vector " << n;
  }
}

TEST_F(SamplingTest, GaussianRejectsPairsOutsideTheDiscAndUsesTheFirstPairInside) {
  // (0, 0) gives u = v = −1 and (32767, 100) gives u = 1: both have q > 1.
  // Then u ≈ 0.5000458, v ≈ 0.2000488, q ≈ 0.2900653:
  // √(−ln q / q) · (u + v) ≈ 1.4461309.
  scriptDraws({0, 0, 32767, 100, 24576, 19661, 5, 5});
  EXPECT_NEAR(randomGaussian(), 1.4461309f, 2e-6f);
  EXPECT_EQ(scriptedDrawCount, 6u);
  EXPECT_EQ(scriptedDrawsLeft(), 2);
}

TEST_F(SamplingTest, GaussianIsStandardNormalAndDrawsInPairs) {
  // The sum of the two polar-method normals divided by √2: mean 0, variance 1.
  // A missing or doubled factor 2 inside the root would give variance 2 or ½.
  seedRandom(99);
  constexpr int kSamples = 200000;
  double sum = 0.0, sumSquares = 0.0;
  for (int n = 0; n < kSamples; ++n) {
    uint64_t before = scriptedDrawCount;
    double g = randomGaussian();
    ASSERT_EQ((scriptedDrawCount - before) % 2, 0u);
    ASSERT_TRUE(std::isfinite(g));
    sum += g;
    sumSquares += g * g;
  }
  double mean = sum / kSamples;
  double variance = sumSquares / kSamples - mean * mean;
  EXPECT_NEAR(mean, 0.0, 0.01);
  EXPECT_NEAR(variance, 1.0, 0.02);
}

// Jumping the generator ahead: n draws' worth of state in one call, checked
// against drawing them one by one, and the full period of 2^32 of a
// multiplier ≡ 1 (mod 4) with an odd increment, after which the state is back.
TEST(RandomJump, AdvancingTheStateEqualsDrawingThatManyTimes) {
  for (uint32_t start : {0u, 1u, 1766361600u, 4294967295u}) {
    uint32_t stepped = start;
    uint64_t drawn = 0;
    for (uint64_t n : {0ull, 1ull, 2ull, 3ull, 1000ull, 800000ull}) {
      for (; drawn < n; ++drawn) nextRandom(stepped);
      EXPECT_EQ(advanceRandomState(start, n), stepped) << "start " << start << ", " << n << " draws";
    }
    EXPECT_EQ(advanceRandomState(start, 1ull << 32), start);
    EXPECT_EQ(advanceRandomState(start, (1ull << 32) + 5), advanceRandomState(start, 5));
  }
}
