// The build's arithmetic: every product is rounded before it is added, as
// the show's bits assume. A compiler that contracts a·b + c into one fused
// multiply-add (GCC does on arm64 unless told not to; the x86-64 baseline
// has no such instruction) skips that rounding. The operands are chosen so
// that the rounding decides the result, and are read from volatile stores so
// that nothing is folded at compile time.
//
// By hand: a = 1 + 2^-12 gives a·a = 1 + 2^-11 + 2^-24 exactly, and 2^-24 is
// half a float ulp of 1, so the product rounds (to even) to 1 + 2^-11 and
// a·a − (1 + 2^-11) is 0; fused it is 2^-24. In double, a = 1 + 2^-27 gives
// a·a = 1 + 2^-26 + 2^-54, a quarter ulp above 1 + 2^-26: 0 again, 2^-54 fused.

#include <gtest/gtest.h>

#include <cstring>

namespace {

volatile float floatA = 1.0f + 0x1p-12f;
volatile float floatC = 1.0f + 0x1p-11f;
volatile double doubleA = 1.0 + 0x1p-27;
volatile double doubleC = 1.0 + 0x1p-26;

// Products and sums in every arrangement a compiler can fuse (fmadd,
// fmsub, fnmadd, fnmsub on arm64), each on its own so that its product has
// no other use: each must come out exactly 0 for a·a against c.
template <typename T> __attribute__((noinline)) T productLessSum(T a, T b, T c) { return a * b - c; }
template <typename T> __attribute__((noinline)) T sumLessProduct(T a, T b, T c) { return c - a * b; }
template <typename T> __attribute__((noinline)) T negatedSumPlusProduct(T a, T b, T c) { return -c + a * b; }
template <typename T> __attribute__((noinline)) T negatedProductLessNegated(T a, T b, T c) { return -(a * b) - -c; }
template <typename T> __attribute__((noinline)) T productPlusNegated(T a, T b, T c) { return a * b + -c; }

template <typename T>
void expectEveryArrangementRoundsTheProduct(T a, T c) {
  EXPECT_EQ(productLessSum(a, a, c), T(0));
  EXPECT_EQ(sumLessProduct(a, a, c), T(0));
  EXPECT_EQ(negatedSumPlusProduct(a, a, c), T(0));
  EXPECT_EQ(negatedProductLessNegated(a, a, c), T(0));
  EXPECT_EQ(productPlusNegated(a, a, c), T(0));
}

}  // namespace

TEST(Contraction, ScalarProductsAreRoundedBeforeTheSum) {
  expectEveryArrangementRoundsTheProduct<float>(floatA, floatC);
  expectEveryArrangementRoundsTheProduct<double>(doubleA, doubleC);
}

// The same in a loop the optimiser vectorises (fmla and fmls on arm64's
// NEON, as the radius evaluation's lanes are).
TEST(Contraction, VectorisedProductsAreRoundedBeforeTheSum) {
  constexpr int kCount = 64;
  float a[kCount], c[kCount], sum[kCount], difference[kCount];
  for (int i = 0; i < kCount; ++i) {
    a[i] = floatA;
    c[i] = floatC;
  }
  for (int i = 0; i < kCount; ++i) {
    sum[i] = a[i] * a[i] + -c[i];
    difference[i] = c[i] - a[i] * a[i];
  }
  float zeros[kCount] = {};
  EXPECT_EQ(std::memcmp(sum, zeros, sizeof sum), 0) << "sum[0] = " << sum[0];
  EXPECT_EQ(std::memcmp(difference, zeros, sizeof difference), 0) << "difference[0] = " << difference[0];
}
