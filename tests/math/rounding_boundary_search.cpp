// The search that found the arguments of rounding_boundary_test.cpp, kept to
// repeat it (built on Linux, run by hand; about a minute on six cores for all
// of it):
//
//   math_rounding_boundary_search sin|cos|acos|log [WITHIN]
//   math_rounding_boundary_search pow FIRST LAST [WITHIN]
//
// Every float argument of the function (sine and cosine from 2^-60 to 2^23,
// arc cosine on [−1, 1], logarithm on every positive float; for the powers
// every base in [1, 2) with each exponent from FIRST to LAST) is evaluated
// with glibc's double function, whose error is below an ulp. Where that lies
// within WITHIN + 2 double ulps of the midpoint between two floats, the
// argument is evaluated again with libquadmath, and printed when the quad
// result lies within WITHIN double ulps (2 by default) of the midpoint.
// It does not call the code under test.

#include <quadmath.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex printing;
double within = 2.0;

double ulpOf(double v) { return std::nextafter(std::fabs(v), INFINITY) - std::fabs(v); }

// The midpoint between the two floats around v.
double midpointAround(double v) {
  float f = static_cast<float>(v);
  float low = static_cast<double>(f) <= v ? f : std::nextafter(f, -INFINITY);
  return (static_cast<double>(low) + static_cast<double>(std::nextafter(low, INFINITY))) * 0.5;
}

template <class Quad>
void sift(const char* name, float x, int n, double libc, Quad quad) {
  if (!std::isfinite(libc) || std::fabs(libc) < 0x1p-125 || std::fabs(libc) > 0x1p127) return;
  double midpoint = midpointAround(libc);
  if (std::fabs(libc - midpoint) > (within + 2.0) * ulpOf(midpoint)) return;
  __float128 exact = quad();
  midpoint = midpointAround(static_cast<double>(exact));
  double distance = static_cast<double>((exact - midpoint) / ulpOf(midpoint));
  if (std::fabs(distance) > within) return;
  std::lock_guard<std::mutex> hold(printing);
  std::printf("%s %a %d: %+.6f double ulps from the midpoint %a\n", name, static_cast<double>(x), n, distance, midpoint);
  std::fflush(stdout);
}

// check(x) for every float from first up to (not including) last, both
// positive or both negative, on six threads.
template <class Check>
void everyFloat(float first, float last, Check check) {
  uint32_t begin = std::bit_cast<uint32_t>(first), end = std::bit_cast<uint32_t>(last);
  constexpr unsigned kThreads = 6;
  uint64_t span = (static_cast<uint64_t>(end) - begin + kThreads - 1) / kThreads;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < kThreads; ++t) {
    uint64_t from = begin + t * span, to = std::min<uint64_t>(from + span, end);
    pool.emplace_back([=] {
      for (uint64_t b = from; b < to; ++b) check(std::bit_cast<float>(static_cast<uint32_t>(b)));
    });
  }
  for (std::thread& t : pool) t.join();
}

}  // namespace

int main(int argc, char** argv) {
  const char* what = argc > 1 ? argv[1] : "";
  bool pow = std::strcmp(what, "pow") == 0;
  if (argc > (pow ? 4 : 2)) within = std::atof(argv[pow ? 4 : 2]);
  if (!std::strcmp(what, "sin")) {
    everyFloat(0x1p-60f, 0x1p23f, [](float x) { sift("sin", x, 0, std::sin(double{x}), [=] { return sinq(x); }); });
  } else if (!std::strcmp(what, "cos")) {
    everyFloat(0x1p-60f, 0x1p23f, [](float x) { sift("cos", x, 0, std::cos(double{x}), [=] { return cosq(x); }); });
  } else if (!std::strcmp(what, "acos")) {
    auto check = [](float x) { sift("acos", x, 0, std::acos(double{x}), [=] { return acosq(x); }); };
    everyFloat(0.0f, std::nextafter(1.0f, 2.0f), check);
    everyFloat(-0.0f, std::nextafter(-1.0f, -2.0f), check);
  } else if (!std::strcmp(what, "log")) {
    everyFloat(0x1p-149f, INFINITY, [](float x) { sift("log", x, 0, std::log(double{x}), [=] { return logq(x); }); });
  } else if (pow && argc > 3) {
    int first = std::atoi(argv[2]), last = std::atoi(argv[3]);
    everyFloat(1.0f, 2.0f, [=](float x) {
      for (int n = first; n <= last; ++n) sift("pow", x, n, std::pow(double{x}, n), [=] { return powq(x, n); });
    });
  } else {
    std::fprintf(stderr, "usage: %s sin|cos|acos|log [WITHIN] | pow FIRST LAST [WITHIN]\n", argv[0]);
    return 2;
  }
  return 0;
}
