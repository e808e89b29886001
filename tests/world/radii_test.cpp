// Radius evaluation on hand-built stores: base radii and signs, column and
// row selection, family selection, ranges; and every vector path against the
// one-point-at-a-time reference, bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "math/float3.h"
#include "stores/stores.h"
#include "math/random.h"
#include "tests/support/world_stores.h"
#include "world/world.h"
#include "world/world_internal.h"

static std::vector<RadiiPath> supportedPaths() {
  std::vector<RadiiPath> paths;
  for (RadiiPath p : {RadiiPath::kScalar, RadiiPath::kSse2, RadiiPath::kAvx2, RadiiPath::kNeon}) {
    if (radiiPathSupported(p)) paths.push_back(p);
  }
  return paths;
}

static const char* pathName(RadiiPath p) {
  switch (p) {
    case RadiiPath::kScalar: return "scalar";
    case RadiiPath::kSse2: return "sse2";
    case RadiiPath::kAvx2: return "avx2";
    case RadiiPath::kNeon: return "neon";
  }
  return "?";
}

static uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Radius of point j for a wave sum e, by hand: ±1.5·√(R0·e) with
// R0 = j/400000 × 0.03 + 0.81, + for odd j.
static double expectedRadius(int j, double e) {
  double r0 = j / 400000.0 * 0.03 + 0.81;
  return (j % 2 ? 1.0 : -1.0) * 1.5 * std::sqrt(r0 * e);
}

class RadiiTest : public ::testing::Test {
 protected:
  void SetUp() override { resetWorldStores(); }
};

TEST_F(RadiiTest, ColumnOfADotProductTruncatesTowardZeroAndStaysInTheTable) {
  struct Case {
    float d;
    int column;
  };
  const Case cases[] = {
      {1.0f, 8191},
      {-1.0f, 1},
      {0.0f, 4096},
      {0.5f, 6143},      // 4096 + trunc(2047.5)
      {-0.5f, 2049},     // trunc, not floor: 4096 − 2047
      {-1e-4f, 4096},
      {std::nextafter(1.0f, 2.0f), 8191},    // a unit dot product rounded up
      {1.0f + 4 * 1.1920929e-07f, 8191},
      {std::nextafter(-1.0f, -2.0f), 1},
      {3.0f, 8191},      // not a unit dot product: held at the last column
      {-3.0f, 0},
      {NAN, 8191},
  };
  for (const Case& c : cases) EXPECT_EQ(ringColumn(c.d), c.column) << "d = " << c.d;
}

TEST_F(RadiiTest, AllAmplitudesZeroGiveTheBaseRadiusSignedByParity) {
  seedRandom(3);
  buildRingTable();
  buildPointCloud();
  generateWaveSet();
  for (float& a : waveAmps) a = 0.0f;
  const struct {
    int j;
    float r;
  } cases[] = {
      {0, -1.3500000f}, {1, 1.3500001f}, {2, -1.3500001f}, {3, 1.3500002f},
      {199999, 1.3624426f}, {200000, -1.3624427f}, {399998, -1.3747726f}, {399999, 1.3747726f},
  };
  for (RadiiPath path : supportedPaths()) {
    SCOPED_TRACE(pathName(path));
    evaluateRadiiWith(path, 1, 0, kPointCount);
    for (const auto& c : cases) EXPECT_NEAR(keyRadii[1][c.j], c.r, 1e-6f) << "point " << c.j;
  }
}

TEST_F(RadiiTest, AWaveSumOfExactlyZeroPutsThePointAtTheCentreAsNegativeZero) {
  for (auto& row : ringTable)
    for (float& v : row) v = 0.5f;
  for (int f = 0; f < 4; ++f) waveAmps[f] = -2.0f;  // e = 1 + 0.5 × −2 = 0, then + 0.5 × 0
  for (RadiiPath path : supportedPaths()) {
    SCOPED_TRACE(pathName(path));
    for (int j = 0; j < 40; ++j) keyRadii[0][j] = 7.0f;
    evaluateRadiiWith(path, 0, 0, 40);
    for (int j = 0; j < 40; ++j) EXPECT_EQ(bitsOf(keyRadii[0][j]), bitsOf(-0.0f)) << "point " << j;
  }
}

TEST_F(RadiiTest, EachPointReadsTheColumnOfItsDotProduct) {
  // Every row holds its column number and the four octave-0 waves point
  // along +x with amplitude 2^−13, so e = 1 + n/8192 for the column n read.
  for (auto& row : ringTable)
    for (int n = 0; n < kRingColumns; ++n) row[n] = static_cast<float>(n);
  for (int f = 0; f < 4; ++f) {
    waveDirs[f] = {1.0f, 0.0f, 0.0f};
    waveAmps[f] = 1.0f / 8192.0f;
  }
  const struct {
    float x;  // the point's direction is (x, 0, 0), so d = x
    int column;
  } cases[] = {
      {1.0f, 8191}, {-1.0f, 1}, {0.0f, 4096}, {0.5f, 6143}, {-0.5f, 2049}, {0.25f, 5119},
      {-0.25f, 3073}, {1e-4f, 4096}, {-1e-4f, 4096}, {std::nextafter(1.0f, 2.0f), 8191},
      {std::nextafter(-1.0f, -2.0f), 1}, {3.0f, 8191}, {-3.0f, 0},
  };
  constexpr int kCases = sizeof cases / sizeof cases[0];
  // Spread over 200 points from an odd start, so every lane position of the
  // vector paths and a short tail see several cases.
  constexpr int kFirst = 4001, kEnd = 4201;
  for (int j = kFirst; j < kEnd; ++j) pointDirs[j] = {cases[j % kCases].x, 0.0f, 0.0f};
  for (RadiiPath path : supportedPaths()) {
    SCOPED_TRACE(pathName(path));
    evaluateRadiiWith(path, 0, kFirst, kEnd);
    for (int j = kFirst; j < kEnd; ++j) {
      double e = 1.0 + cases[j % kCases].column / 8192.0;
      ASSERT_NEAR(keyRadii[0][j], expectedRadius(j, e), 2e-6) << "point " << j << " d = " << cases[j % kCases].x;
    }
  }
}

TEST_F(RadiiTest, EachPointSumsTheWavesOfItsFamilyFromTheRowOfTheirOctave) {
  // Row r holds r + 1 everywhere, so a wave of octave r with amplitude 2^−6
  // adds (r + 1)/64 exactly.
  for (int r = 0; r < kRingRows; ++r)
    for (float& v : ringTable[r]) v = static_cast<float>(r + 1);
  seedRandom(11);
  buildPointCloud();
  constexpr int kFirst = 6, kEnd = 6 + 70;
  for (RadiiPath path : supportedPaths()) {
    SCOPED_TRACE(pathName(path));
    for (int wave : {0, 5, 6, 7, 13, 14, 99, 189, 195, 196, 197, 198, 199}) {
      for (float& a : waveAmps) a = 0.0f;
      waveAmps[wave] = 1.0f / 64.0f;
      evaluateRadiiWith(path, 0, kFirst, kEnd);
      for (int j = kFirst; j < kEnd; ++j) {
        double e = j % 4 == wave % 4 ? 1.0 + (wave / 7 + 1) / 64.0 : 1.0;
        ASSERT_NEAR(keyRadii[0][j], expectedRadius(j, e), 2e-6) << "wave " << wave << " point " << j;
      }
    }
    // All 50 waves of a family add up: family f gets Σ over i ≡ f of (i/7 + 1)/64.
    for (float& a : waveAmps) a = 1.0f / 64.0f;
    evaluateRadiiWith(path, 0, kFirst, kEnd);
    for (int j = kFirst; j < kEnd; ++j) {
      int sum = 0;
      for (int i = j % 4; i < kWaveCount; i += 4) sum += i / 7 + 1;
      ASSERT_NEAR(keyRadii[0][j], expectedRadius(j, 1.0 + sum / 64.0), 4e-6) << "point " << j;
    }
  }
}

TEST_F(RadiiTest, OnlyThePointsOfTheRangeAreWritten) {
  const struct {
    int first, end;
  } cases[] = {
      {kPointCount, kPointCount}, {10, 5}, {7, 7}, {0, 1}, {5, 339}, {1, 33},
      {3, 2051}, {2040, 2060}, {123457, 123457 + 334}, {399798, kPointCount}, {399970, kPointCount},
  };
  const float sentinel = 1234.5f;
  for (RadiiPath path : supportedPaths()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << pathName(path) << " [" << c.first << ", " << c.end << ")");
      for (int s = 0; s < kKeySlotCount; ++s)
        for (float& r : keyRadii[s]) r = sentinel;
      evaluateRadiiWith(path, 2, c.first, c.end);
      int wrongInside = 0, wrongOutside = 0;
      for (int s = 0; s < kKeySlotCount; ++s) {
        for (int j = 0; j < kPointCount; ++j) {
          bool inside = s == 2 && j >= c.first && j < c.end;
          if (inside) wrongInside += keyRadii[s][j] == sentinel;
          else wrongOutside += keyRadii[s][j] != sentinel;
        }
      }
      EXPECT_EQ(wrongInside, 0);
      EXPECT_EQ(wrongOutside, 0);
    }
  }
}

// The vector paths against the scalar reference over whole keys of several
// seeds, over slices that start and end anywhere, and over points placed
// exactly on (or opposite) the poles of their waves, where the dot product
// may round just above 1 in magnitude, plus a few points that are not unit
// length at all.
TEST_F(RadiiTest, VectorPathsGiveTheReferenceBitsEverywhere) {
  static float reference[kPointCount];
  buildRingTable();
  const struct {
    int first, end;
  } slices[] = {{0, 1}, {1, 2}, {3, 30}, {17, 351}, {334 * 7 + 1, 334 * 8 + 1}, {2047, 2049},
                {399797, kPointCount}, {399999, kPointCount}, {98765, 98765 + 334}};
  for (uint32_t seed : {1u, 424242u, 31337u}) {
    seedRandom(seed);
    buildPointCloud();
    generateWaveSet();
    if (seed == 31337u) {
      for (int j = 0; j < 4000; ++j) {
        Float3 pole = waveDirs[(j % 4) + 4 * ((j / 4) % 50)];
        pointDirs[j] = j % 8 < 4 ? pole : pole * -1.0f;
      }
      for (int j = 4000; j < 4064; ++j) pointDirs[j] = pointDirs[j] * (1.0f + (j % 5));
    }
    evaluateRadiiWith(RadiiPath::kScalar, 0, 0, kPointCount);
    std::memcpy(reference, keyRadii[0], sizeof reference);
    for (RadiiPath path : supportedPaths()) {
      if (path == RadiiPath::kScalar) continue;
      SCOPED_TRACE(testing::Message() << pathName(path) << " seed " << seed);
      std::memset(keyRadii[1], 0, sizeof keyRadii[1]);
      evaluateRadiiWith(path, 1, 0, kPointCount);
      EXPECT_EQ(std::memcmp(keyRadii[1], reference, sizeof reference), 0);
      for (const auto& s : slices) {
        std::memset(keyRadii[1], 0, sizeof keyRadii[1]);
        evaluateRadiiWith(path, 1, s.first, s.end);
        EXPECT_EQ(std::memcmp(&keyRadii[1][s.first], &reference[s.first], (s.end - s.first) * sizeof(float)), 0)
            << "slice [" << s.first << ", " << s.end << ")";
      }
    }
  }
}

// Every CPU the show is built for has a vector path, and takes its fastest.
TEST_F(RadiiTest, EvaluateRadiiUsesTheFastestPathOfThisCpu) {
#if defined(__aarch64__)
  EXPECT_TRUE(radiiPathSupported(RadiiPath::kNeon));
  EXPECT_FALSE(radiiPathSupported(RadiiPath::kSse2));
  EXPECT_EQ(fastestRadiiPath(), RadiiPath::kNeon);
#else
  EXPECT_FALSE(radiiPathSupported(RadiiPath::kNeon));
  if (radiiPathSupported(RadiiPath::kAvx2)) EXPECT_EQ(fastestRadiiPath(), RadiiPath::kAvx2);
  else EXPECT_EQ(fastestRadiiPath(), RadiiPath::kSse2);
#endif
}
