// The elementary functions where their rounding is hardest: arguments whose
// exact result, rounded to the nearest double, lies within a few double ulps
// of the midpoint between two floats (or on it). There the first evaluation
// cannot tell which float is meant, and only the exact evaluation it hands
// over to can.
//
// The arguments come from an exhaustive search, not from this code's output:
// every float argument of sine and cosine from 2^-60 to 2^23 (below, the
// results are x and 1, far from any midpoint; both functions are symmetric),
// of arc cosine on [−1, 1] and of logarithm on every positive float, and
// every base in [1, 2) (a base's binary exponent only scales the power) with
// every exponent from 29 to 120, was evaluated with glibc's double function;
// results within 4 double ulps of a float midpoint were evaluated again with
// libquadmath, and the argument kept when that result lay within 2 double
// ulps of the midpoint (8 for the powers, whose first evaluation collects a
// rounding per product). What the search kept is listed here, all of it;
// rounding_boundary_search.cpp repeats it.
//
// The expected floats are computed here, independently of the code under
// test: libquadmath's 113-bit result (within an ulp or two of 2^-112, some
// 2^-60 of a double ulp) rounded to the nearest double and that double to the
// nearest float, the two roundings elementary.h promises. Each case also
// checks that the quad result decides the double (it is not within 2^-20
// double ulps of a double rounding boundary) and that it still lies as close
// to a float midpoint as the search said.
//
// With the error bound left out (the first evaluation always taken), every
// float argument of sine, cosine, arc cosine and logarithm still gave the
// same result, and so did the powers of every positive float base up to 2
// with the show's exponents (up to 28, and 50; larger bases only scale
// them): for those the refinement is a guarantee that no argument needs,
// and these cases hold the two roundings at their hardest points. Higher
// exponents need it: five of the powers below come out one float off
// without it.

#if defined(__aarch64__)
// arm64's long double is IEEE quad precision (113 bits), and glibc's
// functions of it come from the same sources as libquadmath's, which arm64
// compilers do not ship.
#include <cmath>
using Quad = long double;
static Quad sinq(Quad x) { return sinl(x); }
static Quad cosq(Quad x) { return cosl(x); }
static Quad acosq(Quad x) { return acosl(x); }
static Quad logq(Quad x) { return logl(x); }
static Quad powq(Quad x, Quad y) { return powl(x, y); }
#else
#include <quadmath.h>
using Quad = __float128;
#endif

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "math/elementary.h"

namespace {

struct Case {
  float x;
  int n;          // the power's exponent; 0 for the other functions
  double within;  // the search's bound on the distance from a float midpoint, in double ulps
};

double ulpOf(double v) { return std::nextafter(std::fabs(v), INFINITY) - std::fabs(v); }

std::string hex(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// Checks that exact (the reference) decides its double, that it lies within
// `within` double ulps of a float midpoint, and that own is the float of
// that double.
void expectTwiceRounded(const char* what, const Case& c, Quad exact, float own) {
  SCOPED_TRACE(std::string(what) + "(" + hex(c.x) + (c.n != 0 ? ", " + std::to_string(c.n) : "") + ")");
  double nearest = static_cast<double>(exact);  // rounds to nearest, ties to even
  double offset = static_cast<double>((exact - nearest) / ulpOf(nearest));
  ASSERT_LT(std::fabs(offset), 0.5 - 0x1p-20) << "the reference does not decide the double";

  float expected = static_cast<float>(nearest);
  float low = static_cast<double>(expected) <= nearest ? expected : std::nextafter(expected, -INFINITY);
  float high = std::nextafter(low, INFINITY);
  double midpoint = (static_cast<double>(low) + static_cast<double>(high)) * 0.5;  // exact
  double distance = static_cast<double>((exact - midpoint) / ulpOf(midpoint));
  EXPECT_LE(std::fabs(distance), c.within) << "not the case the search found";

  EXPECT_EQ(std::bit_cast<uint32_t>(own), std::bit_cast<uint32_t>(expected))
      << "own " << hex(own) << ", expected " << hex(expected) << " (the exact result is " << distance
      << " double ulps from the midpoint " << hex(midpoint) << ")";
}

}  // namespace

TEST(RoundingBoundary, SinesAndCosinesNearestAFloatMidpoint) {
  const Case sines[] = {{0x1.33333p+13f, 0, 2}, {0x1.e35bc6p+7f, 0, 2}};
  const Case cosines[] = {{0x1p-12f, 0, 2}, {0x1.20ffccp-7f, 0, 2}, {0x1.8f219cp+5f, 0, 2}};
  for (float sign : {1.0f, -1.0f}) {
    for (Case c : sines) {
      c.x *= sign;
      expectTwiceRounded("sin", c, sinq(c.x), roundedSin(c.x));
    }
    for (Case c : cosines) {
      c.x *= sign;
      expectTwiceRounded("cos", c, cosq(c.x), roundedCos(c.x));
    }
  }
}

TEST(RoundingBoundary, ArcCosinesAndLogarithmsNearestAFloatMidpoint) {
  const Case arcCosines[] = {{-0x1.80d99ap-7f, 0, 2}, {0x1.04c444p-12f, 0, 2}, {0x1.110b46p-26f, 0, 2}};
  const Case logarithms[] = {
      {0x1.088d96p-74f, 0, 2}, {0x1.22d57p-65f, 0, 2},  {0x1.2f1fd6p+3f, 0, 2},   {0x1.390ffp-93f, 0, 2},
      {0x1.5190cp+78f, 0, 2},  {0x1.6351d8p+95f, 0, 2}, {0x1.827a74p-7f, 0, 2},   {0x1.917748p-100f, 0, 2},
      {0x1.98496ep-39f, 0, 2}, {0x1.9ab656p+13f, 0, 2}, {0x1.b121a6p+76f, 0, 2},  {0x1.b97c7p-14f, 0, 2},
      {0x1.bacb4ap+25f, 0, 2}, {0x1.c09d7cp+27f, 0, 2}, {0x1.cb534cp+13f, 0, 2},  {0x1.cfd86ep+116f, 0, 2},
      {0x1.d1309cp+62f, 0, 2}, {0x1.f0ddep-8f, 0, 2},
  };
  for (const Case& c : arcCosines) expectTwiceRounded("acos", c, acosq(c.x), roundedAcos(c.x));
  for (const Case& c : logarithms) expectTwiceRounded("log", c, logq(c.x), roundedLog(c.x));
}

// Each base also halved: the power is scaled by 2^-n and rounds alike, below 1.
TEST(RoundingBoundary, PowersNearestAFloatMidpoint) {
  const Case powers[] = {
      {0x1.5b548ep+0f, 33, 8}, {0x1.8e15fp+0f, 34, 8},  {0x1.eb290cp+0f, 37, 8},  {0x1.4f4e28p+0f, 47, 8},
      {0x1.561446p+0f, 47, 8}, {0x1.8e191ep+0f, 56, 8}, {0x1.9c577ap+0f, 60, 8},  {0x1.6a252p+0f, 69, 8},
      {0x1.ffe622p+0f, 72, 8}, {0x1.e589e8p+0f, 77, 8}, {0x1.ed6178p+0f, 77, 8},  {0x1.ecc722p+0f, 79, 8},
      {0x1.237536p+0f, 111, 8}, {0x1.c6b214p+0f, 111, 8}, {0x1.0ac742p+0f, 117, 8},
  };
  for (Case c : powers) {
    for (int halved = 0; halved < 2; ++halved, c.x *= 0.5f)
      expectTwiceRounded("pow", c, powq(c.x, c.n), roundedPow(c.x, c.n));
  }
}
