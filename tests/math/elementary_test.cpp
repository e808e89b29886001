// The elementary functions on arguments whose results are known by hand:
// exact values, the rounding of a double exactly half way between two
// floats, and the edges of each domain.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "math/elementary.h"

static uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

TEST(Elementary, ExactResults) {
  EXPECT_EQ(bitsOf(roundedCos(0.0f)), bitsOf(1.0f));
  EXPECT_EQ(bitsOf(roundedSin(0.0f)), bitsOf(0.0f));
  EXPECT_EQ(bitsOf(roundedSin(-0.0f)), bitsOf(-0.0f));
  EXPECT_EQ(bitsOf(roundedAcos(1.0f)), bitsOf(0.0f));
  EXPECT_EQ(bitsOf(roundedLog(1.0f)), bitsOf(0.0f));
  EXPECT_EQ(roundedPow(0.5f, 3), 0.125f);
  EXPECT_EQ(roundedPow(3.0f, 2), 9.0f);
  EXPECT_EQ(roundedPow(-2.0f, 3), -8.0f);
  EXPECT_EQ(roundedPow(0.75f, 28), static_cast<float>(22876792454961.0 / 72057594037927936.0));  // 3^28 / 4^28
  EXPECT_EQ(roundedPow(1234.5f, 0), 1.0f);
  EXPECT_EQ(roundedPow(0.1f, 50), 0.0f);  // about 1e-50, far below the least float
}

TEST(Elementary, ResultsNearestTheTrueValue) {
  // π, π/2, ln 2 and cos/sin of 1 as floats, from their decimal expansions.
  EXPECT_EQ(roundedAcos(-1.0f), 3.14159265358979f);
  EXPECT_EQ(roundedAcos(0.0f), 1.57079632679490f);
  EXPECT_EQ(roundedLog(2.0f), 0.693147180559945f);
  EXPECT_EQ(roundedLog(0.5f), -0.693147180559945f);
  EXPECT_EQ(roundedCos(1.0f), 0.540302305868140f);
  EXPECT_EQ(roundedSin(1.0f), 0.841470984807897f);
  // Large arguments need the full reduction: sin(10^6) = −0.3499935021712929...,
  // cos(2^22) = 0.2216363307...: a 53-bit π would leave the float wrong.
  EXPECT_EQ(roundedSin(1e6f), -0.349993502171293f);
  EXPECT_EQ(roundedCos(4194304.0f), 0.221636330777741f);
}

TEST(Elementary, AHalfwayDoubleRoundsToEven) {
  // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 exactly: a double half way between the
  // floats 1 + 2^-11 and 1 + 2^-11 + 2^-23, so the cast to float takes the
  // even one, 1 + 2^-11. Rounding the exact square to float in one step
  // would have to make the same choice; the first evaluation cannot decide
  // it and must hand over to the exact one.
  EXPECT_EQ(roundedPow(1.0f + 0x1p-12f, 2), 1.0f + 0x1p-11f);
  // (1 + 3·2^-13)^2 = 1 + 3·2^-12 + 9·2^-26, and 9·2^-26 is 1.125 float
  // steps (2^-23): it rounds to one step.
  EXPECT_EQ(roundedPow(1.0f + 3 * 0x1p-13f, 2), 1.0f + 3 * 0x1p-12f + 0x1p-23f);
}

TEST(Elementary, OutsideTheDomain) {
  EXPECT_TRUE(std::isnan(roundedAcos(1.0000001f)));
  EXPECT_TRUE(std::isnan(roundedAcos(NAN)));
  EXPECT_TRUE(std::isnan(roundedLog(-1.0f)));
  EXPECT_EQ(roundedLog(0.0f), -INFINITY);
  EXPECT_TRUE(std::isnan(roundedCos(INFINITY)));
  EXPECT_TRUE(std::isnan(roundedPow(NAN, 2)));
}
