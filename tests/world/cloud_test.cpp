// The ring-wave table and the point cloud: table values against hand-computed
// profiles, the cloud's directions, colours and draw count.

#include <gtest/gtest.h>

#include <cmath>

#include "math/float3.h"
#include "stores/stores.h"
#include "math/random.h"
#include "tests/support/world_stores.h"
#include "world/world.h"
#include "world/world_internal.h"

class RingTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    resetWorldStores();
    buildRingTable();
  }
};

TEST_F(RingTableTest, RowZeroReproducesTheColumnsDotProduct) {
  EXPECT_EQ(ringTable[0][0], -1.0f);
  EXPECT_NEAR(ringTable[0][4096], 0.0f, 1e-7f);
  // cos(acos(x)) with φ rounded to single precision: off by at most φ·2^−24
  // plus the final rounding.
  for (int i = 0; i < kRingColumns; ++i) {
    ASSERT_NEAR(ringTable[0][i], i / 4096.0 - 1.0, 3e-7) << "column " << i;
  }
}

TEST_F(RingTableTest, EntriesAreTheCosineOfPowerScaledAngles) {
  struct Case {
    int row, column;
    float expected, tolerance;
  };
  const Case cases[] = {
      {1, 0, 0.2206f, 1e-4f},          // cos(π · π/2)
      {27, 0, 0.98290f, 5e-5f},        // far from cos(k·π): φ and φ·k are rounded to single
      {1, 4096, -0.7812119f, 1e-5f},   // x = 0: cos((π/2)^2)
      {2, 4096, -0.7423724f, 1e-5f},   // cos((π/2)^3); a k of 2·π/2 would give −1
      {3, 4096, 0.9810250f, 1e-5f},    // cos((π/2)^4)
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ringTable[c.row][c.column], c.expected, c.tolerance) << "row " << c.row << " column " << c.column;
  }
}

TEST_F(RingTableTest, EveryRowIncludingOctave28IsFilledWithProfileValues) {
  for (int r = 0; r < kRingRows; ++r) {
    bool differsFromPreviousRow = r == 0;
    for (int i = 0; i < kRingColumns; ++i) {
      ASSERT_GE(ringTable[r][i], -1.0f) << "row " << r << " column " << i;
      ASSERT_LE(ringTable[r][i], 1.0f) << "row " << r << " column " << i;
      if (r > 0 && ringTable[r][i] != ringTable[r - 1][i]) differsFromPreviousRow = true;
    }
    EXPECT_TRUE(differsFromPreviousRow) << "row " << r;
  }
}

class PointCloudTest : public ::testing::Test {
 protected:
  void SetUp() override { resetWorldStores(); }
};

TEST_F(PointCloudTest, DirectionsAndColoursOfScriptedPoints) {
  // Draw pairs (azimuth, height): the two poles, then +x and +z.
  scriptDraws({5000, 0, 0, 32767, 0, 16383, 8192, 16384});
  seedRandom(7);
  buildPointCloud();
  struct Case {
    int point;
    Float3 dir;
    float r, g, b;
    float tolerance;  // the ±x/±z draws lie up to 5e-5 off the axis
  };
  const Case cases[] = {
      {0, {0.0f, -1.0f, 0.0f}, 0.9198011f, 0.8132007f, 0.9198011f, 2e-6f},  // c = (0.3, 0.2, 0.3)
      {1, {0.0f, 1.0f, 0.0f}, 0.7656473f, 1.0417261f, 0.7656473f, 2e-6f},   // c = (0.3, 0.8, 0.3)
      {2, {1.0f, 0.0f, 0.0f}, 1.0417706f, 0.8008048f, 0.7204829f, 1e-4f},   // c = (1.1, 0.5, 0.3)
      {3, {0.0f, 0.0f, 1.0f}, 0.7204829f, 0.8008048f, 1.0417706f, 1e-4f},   // c = (0.3, 0.5, 1.1)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    EXPECT_NEAR(pointDirs[c.point].x, c.dir.x, 1e-4f);
    EXPECT_NEAR(pointDirs[c.point].y, c.dir.y, 1e-4f);
    EXPECT_NEAR(pointDirs[c.point].z, c.dir.z, 1e-4f);
    EXPECT_NEAR(pointColors[c.point][0], c.r, c.tolerance);
    EXPECT_NEAR(pointColors[c.point][1], c.g, c.tolerance);
    EXPECT_NEAR(pointColors[c.point][2], c.b, c.tolerance);
    EXPECT_EQ(pointColors[c.point][3], 0.008f);
  }
  EXPECT_EQ(pointDirs[0].y, -1.0f);
  EXPECT_EQ(pointDirs[1].y, 1.0f);
}

TEST_F(PointCloudTest, EveryPointHasAUnitDirectionALightColourAndTwoDraws) {
  seedRandom(31337);
  buildPointCloud();
  EXPECT_EQ(scriptedDrawCount, 2u * kPointCount);
  for (int j = 0; j < kPointCount; ++j) {
    ASSERT_NEAR(length(pointDirs[j]), 1.0f, 1e-6f) << "point " << j;
    for (int k = 0; k < 3; ++k) {
      ASSERT_GE(pointColors[j][k], 0.1f) << "point " << j;
      ASSERT_LE(pointColors[j][k], 1.1f) << "point " << j;
    }
    ASSERT_EQ(pointColors[j][3], 0.008f) << "point " << j;
  }
}
