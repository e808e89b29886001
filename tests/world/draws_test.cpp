// The world from the real generator (every other world test scripts its
// draws): the draws of a seed are the C standard's example generator's exact
// bits, and the cloud's first points are made from the seed's first draws,
// in order, by the one-pass build and by the threaded one.

#include <gtest/gtest.h>

#include <cmath>

#include "math/random.h"
#include "stores/stores.h"
#include "world/world.h"
#include "world/world_internal.h"

// The C standard's example rand(), seeded with 1, draws 16838, 5758, 10113,
// 17515, 31051: its published first values. The first state is
// 1 × 1103515245 + 12345 = 1103527590 = 0x41C67EA6, whose bits 16..30 are
// 0x41C6 = 16838; bits 17..31 would be 8419, bits 15..29 908.
TEST(RealGenerator, DrawsTheCStandardsSequenceForSeedOne) {
  seedRandom(1);
  const int published[] = {16838, 5758, 10113, 17515, 31051};
  for (int expected : published) EXPECT_EQ(drawRandom(), expected);
  seedRandom(1);
  uint32_t state = randomState();
  EXPECT_EQ(nextRandom(state), 16838);
  EXPECT_EQ(state, 0x41C67EA6u);
}

// A point's direction from its azimuth draw a and height draw d:
// θ = a × 2π/32767, h = d × 2/32767 − 1, (cos θ · √(1 − h²), h, sin θ · √(1 − h²)).
// Seed 1: point 0 from (16838, 5758): θ = 3.228745, h = −0.6485488, so
// (−0.7582841, −0.6485488, −0.0662538); point 1 from (10113, 17515): θ =
// 1.939203, h = 0.0690634, so (−0.3592692, 0.0690634, 0.9306749).
struct Direction {
  float x, y, z;
};
constexpr Direction kFirstPoints[2] = {{-0.7582841f, -0.6485488f, -0.0662538f},
                                       {-0.3592692f, 0.0690634f, 0.9306749f}};

static void expectFirstPoints(const char* build) {
  for (int j = 0; j < 2; ++j) {
    SCOPED_TRACE(testing::Message() << build << ", point " << j);
    EXPECT_NEAR(pointDirs[j].x, kFirstPoints[j].x, 2e-6f);
    EXPECT_NEAR(pointDirs[j].y, kFirstPoints[j].y, 2e-6f);
    EXPECT_NEAR(pointDirs[j].z, kFirstPoints[j].z, 2e-6f);
  }
}

TEST(RealGenerator, TheCloudIsMadeFromTheSeedsFirstDrawsInOrder) {
  seedRandom(1);
  buildPointCloud();
  expectFirstPoints("one pass");
  seedRandom(1);
  buildWorld();  // the threaded build, each piece jumping to its place in the sequence
  expectFirstPoints("threaded build");
}
