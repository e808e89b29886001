// The show's elementary functions from IEEE arithmetic alone (see
// elementary.h). Every function has a double-precision first evaluation and
// an error bound for it; settle() takes its float when the exact result is
// certainly on one side of every float rounding boundary, and otherwise the
// function evaluates again in double-double arithmetic, whose error (about
// 2^-100) is far below what could move the rounding on any argument the
// show uses. Bits are reinterpreted with __builtin_bit_cast (GCC and Clang):
// the C++ library of the web build (Emscripten 3.1) has no std::bit_cast.

#include "math/elementary.h"

#include <array>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// A double-double: the unevaluated sum hi + lo, |lo| ≤ half an ulp of hi.
struct Dd {
  double hi, lo;
};

constexpr Dd twoSum(double a, double b) {
  double s = a + b;
  double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

constexpr Dd fastTwoSum(double a, double b) {  // |a| ≥ |b|
  double s = a + b;
  return {s, b - (s - a)};
}

// Exact product of two doubles as a double-double (Dekker's split; no fused
// multiply-add, which not every target has).
constexpr Dd twoProduct(double a, double b) {
  double ca = 134217729.0 * a, cb = 134217729.0 * b;  // 2^27 + 1
  double ah = ca - (ca - a), al = a - ah;
  double bh = cb - (cb - b), bl = b - bh;
  double p = a * b;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

constexpr Dd operator+(Dd x, Dd y) {
  Dd s = twoSum(x.hi, y.hi);
  Dd t = twoSum(x.lo, y.lo);
  s = fastTwoSum(s.hi, s.lo + t.hi);
  return fastTwoSum(s.hi, s.lo + t.lo);
}
constexpr Dd operator-(Dd x) { return {-x.hi, -x.lo}; }
constexpr Dd operator-(Dd x, Dd y) { return x + -y; }

constexpr Dd operator*(Dd x, Dd y) {
  Dd p = twoProduct(x.hi, y.hi);
  return fastTwoSum(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo);
}

constexpr Dd operator/(Dd x, Dd y) {
  double q1 = x.hi / y.hi;
  Dd r = x - y * Dd{q1, 0.0};
  double q2 = r.hi / y.hi;
  r = r - y * Dd{q2, 0.0};
  double q3 = r.hi / y.hi;
  return Dd{q1, 0.0} + Dd{q2, 0.0} + Dd{q3, 0.0};
}

constexpr Dd dd(double v) { return {v, 0.0}; }

Dd squareRoot(Dd a) {
  double s = std::sqrt(a.hi);  // IEEE square root, correctly rounded everywhere
  if (s == 0.0) return dd(0.0);
  Dd correction = (a - twoProduct(s, s)) / dd(2.0 * s);
  return fastTwoSum(s, correction.hi + correction.lo);
}

// The double nearest to the double-double (its hi, once normalised), then
// the float nearest to that double: the two roundings a correctly rounding
// C library's double result and the cast back to float make.
float roundTwice(Dd v) {
  Dd n = fastTwoSum(v.hi, v.lo);
  return static_cast<float>(n.hi);
}

// y approximates the exact result to within error. When every double within
// error of y rounds to the same float as y, and no double there is a tie
// between two floats, that float is the answer: |y − f| plus the error must
// stay below half the gap to the next float on y's side. For a normal f the
// gap is its ulp, except toward zero from a power of two, where it is half
// that; zero, subnormal and non-finite results go to the exact evaluation.
bool settle(double y, double error, float& result) {
  float f = static_cast<float>(y);
  uint32_t bits = __builtin_bit_cast(uint32_t, f);
  uint32_t exponent = bits & 0x7f800000u;
  if (exponent == 0 || exponent == 0x7f800000u) return false;
  double ulp = static_cast<double>(__builtin_bit_cast(float, exponent)) * 0x1p-23;  // 2^(e − 23)
  double d = y - static_cast<double>(f);  // exact
  double halfGap = 0.5 * ulp;
  bool powerOfTwo = (bits & 0x007fffffu) == 0;
  if (powerOfTwo && (d < 0.0) == (f > 0.0f)) halfGap = 0.25 * ulp;  // y lies toward zero
  if (std::fabs(d) + error >= halfGap) return false;
  result = f;
  return true;
}

constexpr double kRelativeError = 0x1p-45;  // far above the first evaluations' few ulps

// π/2 in four pieces for the argument reduction: the first three have 30
// significant bits, so n × piece is exact for n < 2^23; together they carry
// π/2 to about 2^-145.
constexpr double kHalfPi1 = 0x1.921fb54p+0;
constexpr double kHalfPi2 = 0x1.10b46118p-30;
constexpr double kHalfPi3 = 0x1.313198ap-61;
constexpr double kHalfPi4 = 0x1.701b839a25205p-92;
constexpr Dd kHalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr Dd kPi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
constexpr Dd kLn2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};

// x = n·π/2 + r with |r| ≤ about π/4. The quadrant n mod 4, and r in
// double precision (fast) or as a double-double to about 2^-99 absolute
// (exact), each from the same n.
struct Reduced {
  int quadrant;
  double n;
};

Reduced quadrantOf(double v) {
  if (std::fabs(v) <= 0.785398) return {0, 0.0};
  double t = v * 0x1.45f306dc9c883p-1;  // 2/π
  double n = static_cast<double>(static_cast<int64_t>(t + (t >= 0.0 ? 0.5 : -0.5)));
  return {static_cast<int>(static_cast<int64_t>(n) & 3), n};
}

// v − n·piece1 is exact, and so is each n·piece; the three roundings of the
// differences stay below 2^-52 |r|, and the last piece adds below 2^-68.
double reducedFast(double v, double n) { return ((v - n * kHalfPi1) - n * kHalfPi2) - n * kHalfPi3; }

Dd reducedExact(double v, double n) {
  Dd r = twoSum(v - n * kHalfPi1, -(n * kHalfPi2));
  r = r - dd(n * kHalfPi3);
  return r - dd(n * kHalfPi4);
}

// Taylor polynomials on |r| ≤ π/4: the first term left out, r^20/20! for
// the cosine and r^21/21! for the sine, is below 2^-68.
constexpr int kTaylorTerms = 10;

// Taylor coefficients 1, −1/3!, 1/5!, ... (sine) and 1, −1/2!, 1/4!, ...
// (cosine), each quotient rounded once more than the last: a few ulps, well
// inside the first evaluation's bound.
constexpr std::array<double, kTaylorTerms> taylorCoefficients(bool odd) {
  std::array<double, kTaylorTerms> c{};
  double term = 1.0;
  for (int k = 0; k < kTaylorTerms; ++k) {
    c[k] = term;
    double j = 2.0 * k + (odd ? 2.0 : 1.0);
    term = -term / (j * (j + 1.0));
  }
  return c;
}
constexpr std::array<double, kTaylorTerms> kSinCoefficients = taylorCoefficients(true);
constexpr std::array<double, kTaylorTerms> kCosCoefficients = taylorCoefficients(false);

// Σ c[k] z^k for k = 1..N−1, as z·(E(z²) + z·O(z²)) with E over the odd k
// and O over the even k: two Horner chains that run side by side instead of
// one twice as long.
template <size_t N>
double seriesTail(const std::array<double, N>& c, double z) {
  constexpr size_t lastOdd = (N - 1) % 2 == 1 ? N - 1 : N - 2;
  constexpr size_t lastEven = (N - 1) % 2 == 0 ? N - 1 : N - 2;
  double w = z * z, odd = 0.0, even = 0.0;
  for (size_t k = lastOdd; k >= 1 && k < N; k -= 2) odd = odd * w + c[k];
  for (size_t k = lastEven; k >= 2 && k < N; k -= 2) even = even * w + c[k];
  return z * (odd + z * even);
}

double taylorTail(const std::array<double, kTaylorTerms>& c, double z) { return seriesTail(c, z); }

double sinPolynomial(double r) { return r + r * taylorTail(kSinCoefficients, r * r); }

double cosPolynomial(double r) { return 1.0 + taylorTail(kCosCoefficients, r * r); }

// Sine (odd) or cosine (even) series on a double-double, to r^31.
Dd taylorDd(Dd r, bool odd) {
  Dd r2 = r * r;
  Dd term = odd ? r : dd(1.0);
  Dd sum = term;
  for (int k = odd ? 2 : 1; k <= 31; k += 2) {
    term = -(term * r2) / dd(static_cast<double>(k) * (k + 1));
    sum = sum + term;
  }
  return sum;
}

// sin (wantSine) or cos of x through its quadrant.
float sinOrCos(float x, bool wantSine) {
  if (!std::isfinite(x)) return std::numeric_limits<float>::quiet_NaN();
  if (wantSine && x == 0.0f) return x;  // sin(±0) = ±0
  double v = x;
  Reduced red = quadrantOf(v);
  int quadrant = (red.quadrant + (wantSine ? 0 : 1)) & 3;  // cos x = sin(x + π/2)
  bool useCos = quadrant & 1;
  bool negate = quadrant & 2;
  double r = reducedFast(v, red.n);
  double y = useCos ? cosPolynomial(r) : sinPolynomial(r);
  if (negate) y = -y;
  float result;
  if (settle(y, std::fabs(y) * kRelativeError + 0x1p-66, result)) return result;
  Dd exact = taylorDd(reducedExact(v, red.n), !useCos);
  return roundTwice(negate ? -exact : exact);
}

// asin on |t| ≤ 1/2: t + Σ c_k t^(2k+1), c_k = a_k / (2k+1),
// a_k = (2k)! / (4^k (k!)^2); t^61 c_30 is below 2^-63 t.
constexpr int kAsinTerms = 30;
constexpr std::array<double, kAsinTerms + 1> kAsinCoefficients = [] {
  std::array<double, kAsinTerms + 1> c{};
  double a = 1.0;
  for (int k = 1; k <= kAsinTerms; ++k) {
    a = a * (2.0 * k - 1.0) / (2.0 * k);
    c[k] = a / (2.0 * k + 1.0);
  }
  return c;
}();

double asinSeries(double t) { return t + t * seriesTail(kAsinCoefficients, t * t); }

Dd asinSeriesDd(Dd t) {
  Dd t2 = t * t;
  Dd a = dd(1.0), power = t, sum = t;
  for (int k = 1; k <= 56; ++k) {
    a = a * dd(2.0 * k - 1.0) / dd(2.0 * k);
    power = power * t2;
    sum = sum + a * power / dd(2.0 * k + 1.0);
  }
  return sum;
}

// log(m) for m in [√½, √2]: 2·atanh(s), s = (m − 1)/(m + 1), |s| ≤ 0.172.
constexpr int kLogTerms = 14;  // s^29 / 29 is below 2^-75
constexpr std::array<double, kLogTerms + 1> kLogCoefficients = [] {
  std::array<double, kLogTerms + 1> c{};
  for (int k = 0; k <= kLogTerms; ++k) c[k] = 1.0 / (2.0 * k + 1.0);
  return c;
}();

double logSeries(double f) {  // f = m − 1
  double s = f / (2.0 + f);
  return 2.0 * s + 2.0 * s * seriesTail(kLogCoefficients, s * s);
}

Dd logSeriesDd(double f) {
  Dd s = dd(f) / dd(2.0 + f);  // 2 + f is exact
  Dd s2 = s * s, power = s, sum = s;
  for (int k = 1; k <= 24; ++k) {
    power = power * s2;
    sum = sum + power / dd(2.0 * k + 1.0);
  }
  return sum * dd(2.0);
}

}  // namespace

float roundedSin(float x) { return sinOrCos(x, true); }

float roundedCos(float x) { return sinOrCos(x, false); }

float roundedAcos(float x) {
  if (!(std::fabs(x) <= 1.0f)) return std::numeric_limits<float>::quiet_NaN();
  double v = x;
  // |x| ≤ ½: π/2 − asin x. Beyond: acos x = 2·asin √((1 − x)/2), and
  // acos(−x) = π − acos x; (1 ∓ x)/2 is exact.
  double y;
  if (std::fabs(v) <= 0.5) {
    y = kHalfPi.hi - asinSeries(v);
  } else {
    double a = 2.0 * asinSeries(std::sqrt((1.0 - std::fabs(v)) * 0.5));
    y = v > 0.0 ? a : kPi.hi - a;
  }
  float result;
  if (settle(y, std::fabs(y) * kRelativeError, result)) return result;
  if (std::fabs(v) <= 0.5) return roundTwice(kHalfPi - asinSeriesDd(dd(v)));
  Dd a = asinSeriesDd(squareRoot(dd((1.0 - std::fabs(v)) * 0.5))) * dd(2.0);
  return roundTwice(v > 0.0 ? a : kPi - a);
}

float roundedLog(float x) {
  if (std::isnan(x) || x < 0.0f) return std::numeric_limits<float>::quiet_NaN();
  if (x == 0.0f) return -std::numeric_limits<float>::infinity();
  if (std::isinf(x)) return x;
  // x = m · 2^e with m in [√½, √2); subnormals are scaled up first.
  double m = x;
  int e = 0;
  if (m < 0x1p-126) {
    m *= 0x1p24;
    e -= 24;
  }
  uint64_t bits = __builtin_bit_cast(uint64_t, m);
  e += static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  m = __builtin_bit_cast(double, (bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
  if (m > 1.4142135623730951) {
    m *= 0.5;
    ++e;
  }
  double f = m - 1.0;  // exact
  double y = static_cast<double>(e) * kLn2.hi + (static_cast<double>(e) * kLn2.lo + logSeries(f));
  float result;
  if (settle(y, std::fabs(y) * kRelativeError, result)) return result;
  Dd eLn2 = twoProduct(static_cast<double>(e), kLn2.hi) + dd(static_cast<double>(e) * kLn2.lo);
  return roundTwice(eLn2 + logSeriesDd(f));
}

float roundedPow(float x, int n) {
  if (n <= 0) return 1.0f;
  // Binary powering: each of the at most 2·log2(n) products adds one
  // rounding, and squaring doubles the error so far, so the relative error
  // stays below n·2^-52.
  double base = x, y = 1.0;
  for (int k = n; k > 0; k >>= 1) {
    if (k & 1) y *= base;
    if (k > 1) base *= base;
  }
  if (!std::isfinite(y) || std::fabs(y) < 0x1p-900 || std::fabs(y) > 0x1p900) return static_cast<float>(y);
  float result;
  if (settle(y, std::fabs(y) * (n + 1.0) * 0x1p-51, result)) return result;
  Dd powerDd = dd(x), accumulated = dd(1.0);
  for (int k = n; k > 0; k >>= 1) {
    if (k & 1) accumulated = accumulated * powerDd;
    if (k > 1) powerDd = powerDd * powerDd;
  }
  return roundTwice(accumulated);
}
