// The show's elementary functions (math/elementary.h) against the C
// library's double-precision functions, rounded to float as the show used to
// round them, on every argument the show can pass: the fixed tables in full,
// and for the seed-dependent calls every float in the range the draws can
// reach. On Linux this holds the show to the bits it has always had with
// glibc. Run under wine (the Windows build builds it but runs it only by
// hand), it lists where the Windows C library differs instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "math/elementary.h"
#include "math/sampling.h"

#ifndef QUILLORA_AGREEMENT_STRIDE
#define QUILLORA_AGREEMENT_STRIDE 1  // every float of a range; the sanitizer build looks at fewer
#endif

namespace {

struct Tally {
  std::atomic<uint64_t> inputs{0}, differ{0};
  std::atomic<int> printed{0};
};

// Compares own(x) with libc(x) bit for bit; prints the first few that
// differ. Returns whether they differ.
bool differs(Tally& tally, const char* what, float x, float own, float libc) {
  if (std::bit_cast<uint32_t>(own) == std::bit_cast<uint32_t>(libc)) return false;
  if (tally.printed++ < 5) {
    std::printf("  %s(%a): own %a, C library %a\n", what, static_cast<double>(x), static_cast<double>(own),
                static_cast<double>(libc));
  }
  return true;
}

void compare(Tally& tally, const char* what, float x, float own, float libc) {
  ++tally.inputs;
  if (differs(tally, what, x, own, libc)) ++tally.differ;
}

// Runs check(x) for every stride-th float from first to last (both
// positive), spread over the machine's cores; check returns how many
// comparisons it made and how many of them differed.
struct Counts {
  uint64_t inputs = 0, differ = 0;
};
void everyFloat(Tally& tally, float first, float last, int stride, const std::function<Counts(float)>& check) {
  uint32_t begin = std::bit_cast<uint32_t>(first), end = std::bit_cast<uint32_t>(last);
  unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  uint64_t span = (static_cast<uint64_t>(end) - begin + threads) / threads;
  for (unsigned t = 0; t < threads; ++t) {
    uint64_t from = begin + t * span, to = std::min<uint64_t>(from + span, static_cast<uint64_t>(end) + 1);
    pool.emplace_back([=, &tally, &check] {
      Counts total;
      for (uint64_t b = from; b < to; b += static_cast<uint64_t>(stride)) {
        Counts c = check(std::bit_cast<float>(static_cast<uint32_t>(b)));
        total.inputs += c.inputs;
        total.differ += c.differ;
      }
      tally.inputs += total.inputs;
      tally.differ += total.differ;
    });
  }
  for (std::thread& t : pool) t.join();
}

float libcCos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float libcSin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float libcAcos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
float libcLog(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }
float libcPow(float x, int n) { return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(n))); }

}  // namespace

TEST(LibcAgreement, AzimuthCosinesAndSines) {
  Tally cosTally, sinTally;
  for (int a = 0; a <= 32767; ++a) {
    float theta = static_cast<float>(a) * kDrawToAngle;
    compare(cosTally, "cos", theta, roundedCos(theta), libcCos(theta));
    compare(sinTally, "sin", theta, roundedSin(theta), libcSin(theta));
  }
  std::printf("azimuth: %llu cos and sin pairs\n", static_cast<unsigned long long>(cosTally.inputs.load()));
  EXPECT_EQ(cosTally.differ, 0u);
  EXPECT_EQ(sinTally.differ, 0u);
}

TEST(LibcAgreement, RingTableArcCosinesPowersAndCosines) {
  Tally acosTally, powTally, cosTally;
  for (int r = 0; r <= 28; ++r) compare(powTally, "pow", 1.5707964f, roundedPow(1.5707964f, r), libcPow(1.5707964f, r));
  for (int i = 0; i < 8192; ++i) {
    float x = static_cast<float>(i) * 0.000244140625f - 1.0f;
    float phi = roundedAcos(x);
    compare(acosTally, "acos", x, phi, libcAcos(x));
    for (int r = 0; r <= 28; ++r) {
      float angle = phi * roundedPow(1.5707964f, r);
      compare(cosTally, "cos", angle, roundedCos(angle), libcCos(angle));
    }
  }
  std::printf("ring table: %llu arc cosines, %llu cosines\n", static_cast<unsigned long long>(acosTally.inputs.load()),
              static_cast<unsigned long long>(cosTally.inputs.load()));
  EXPECT_EQ(acosTally.differ, 0u);
  EXPECT_EQ(powTally.differ, 0u);
  EXPECT_EQ(cosTally.differ, 0u);
}

TEST(LibcAgreement, OverallAmplitudeSquares) {
  Tally tally;
  for (int d = 0; d <= 32767; ++d) {
    float u = static_cast<float>(d) * kDrawToTwo;
    compare(tally, "pow2", u, roundedPow(u, 2), libcPow(u, 2));
  }
  EXPECT_EQ(tally.differ, 0u);
}

TEST(LibcAgreement, FalloffPowersOfEveryReachableBase) {
  // base = b + jitter; b = (draw × 0.17/32767 + 0.52) / (c × 0.05 + 0.9)
  // falls with c (0.25..6.25) and rises with its draw, and the jitter adds
  // 0..0.05, so the extremes of the draws bound every base.
  float low = (0.0f * 5.1881466e-06f + 0.52f) / (6.25f * 0.05f + 0.9f);
  float high = (32767.0f * 5.1881466e-06f + 0.52f) / (0.25f * 0.05f + 0.9f) + 32767.0f * 1.5259255e-06f;
  Tally tally;
  everyFloat(tally, low, high, QUILLORA_AGREEMENT_STRIDE, [&](float base) {
    Counts c;
    for (int n = 0; n <= 28; ++n, ++c.inputs) c.differ += differs(tally, "pow", base, roundedPow(base, n), libcPow(base, n));
    return c;
  });
  std::printf("falloff: bases %a..%a, %llu powers\n", static_cast<double>(low), static_cast<double>(high),
              static_cast<unsigned long long>(tally.inputs.load()));
  EXPECT_EQ(tally.differ, 0u);
}

TEST(LibcAgreement, GaussianLogarithmsOfEveryReachableRadius) {
  // q = u² + v² with u, v = draw × 2/32767 − 1, never 0 (32767 is odd): its
  // least value has both at ±1/32767. Accepted q are below 1.
  float least = 1.0f / 32767.0f;
  float low = std::min(least * least + least * least, 1e-9f);
  Tally tally;
  everyFloat(tally, low, 1.0f, QUILLORA_AGREEMENT_STRIDE, [&](float q) {
    return Counts{1, differs(tally, "log", q, roundedLog(q), libcLog(q))};
  });
  std::printf("gaussian: %llu logarithms from %a\n", static_cast<unsigned long long>(tally.inputs.load()),
              static_cast<double>(low));
  EXPECT_EQ(tally.differ, 0u);
}

TEST(LibcAgreement, KickPowersOfEverySquaredCosine) {
  // c·c of two unit views lies in 0..1 and rounds at most a little above 1.
  // Below 1/8, c^100 is below 2^-150 and rounds to 0 in single precision;
  // those are sampled.
  Tally tally;
  auto check = [&](float cc) { return Counts{1, differs(tally, "pow50", cc, roundedPow(cc, 50), libcPow(cc, 50))}; };
  everyFloat(tally, 0.125f, 1.0001f, QUILLORA_AGREEMENT_STRIDE, check);
  everyFloat(tally, 0.0f, 0.125f, 4099 * QUILLORA_AGREEMENT_STRIDE, check);
  std::printf("kick: %llu powers\n", static_cast<unsigned long long>(tally.inputs.load()));
  EXPECT_EQ(tally.differ, 0u);
}
