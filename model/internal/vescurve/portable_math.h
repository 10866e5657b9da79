// e^x and ln x from additions, multiplications and divisions alone, so that
// what uses them (the inversion, the general model's grid positions) gives the
// same bits on every IEEE machine and in WebAssembly, whatever its C library's
// exp and log.  e^x is within 1.25 units in the last place of the exact
// value, ln x within 2 (some 1.17 and 1.9 at worst where tested).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vescurve::portable {

// ln 2 in two parts, the first short enough that k times it is exact.
inline constexpr double ln2_hi = 0x1.62e42feep-1, ln2_lo = 0x1.a39ef35793c76p-33;

// x = k ln2 + r, |r| <= ln2 / 2; e^r by its series to r^13 (the next term is
// below 2^-56 of the sum); 2^k put in the exponent field in two halves.
inline double exp(double x) {
  if (x != x) return x;
  if (x > 709.8) return std::numeric_limits<double>::infinity();
  if (x < -745.2) return 0.0;
  const double shifter = 0x1.8p52;
  const double k = (x * 0x1.71547652b82fep0 + shifter) - shifter;
  const double r = (x - k * ln2_hi) - k * ln2_lo;
  double s = 0;
  static constexpr double inv_fact[14] = {1.0,
                                          1.0,
                                          1.0 / 2,
                                          1.0 / 6,
                                          1.0 / 24,
                                          1.0 / 120,
                                          1.0 / 720,
                                          1.0 / 5040,
                                          1.0 / 40320,
                                          1.0 / 362880,
                                          1.0 / 3628800,
                                          1.0 / 39916800,
                                          1.0 / 479001600,
                                          1.0 / 6227020800};
  for (int i = 13; i >= 0; --i) s = inv_fact[i] + r * s;
  const auto ki = static_cast<std::int64_t>(k);
  const std::int64_t k1 = ki / 2, k2 = ki - k1;
  const auto two = [](std::int64_t e) { return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52); };
  return s * two(k1) * two(k2);
}

// x = m 2^e with m in [sqrt(1/2), sqrt 2); ln m = 2 atanh s, s = (m - 1) / (m + 1),
// |s| < 0.172, by its series to s^27.
inline double log(double x) {
  if (x != x || x < 0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return -std::numeric_limits<double>::infinity();
  if (std::isinf(x)) return x;
  // frexp's m and e, from the bits where x is normal (no call on this path,
  // taken some 10^6 times a second by the sampler's misfit).
  int e = 0;
  double m;
  if (const auto b = std::bit_cast<std::uint64_t>(x); (b >> 52) != 0) {
    e = static_cast<int>(b >> 52) - 1022;
    m = std::bit_cast<double>((b & 0x000fffffffffffffull) | 0x3fe0000000000000ull);
  } else {
    m = std::frexp(x, &e);
  }
  if (m < 0x1.6a09e667f3bcdp-1) {
    m = m * 2;
    --e;
  }
  const double s = (m - 1) / (m + 1), s2 = s * s;
  double p = 1.0 / 27;
  for (int k = 25; k >= 3; k -= 2) p = 1.0 / k + s2 * p;
  const double ed = e;
  return ed * ln2_hi + (ed * ln2_lo + (2 * s + 2 * s * (s2 * p)));
}

inline double exp10(double x) { return exp(x * 0x1.26bb1bbb55516p1); }

// sin x and cos x: x = k pi/2 + r with pi/2 in two parts, the first of 33
// bits so that k times it is exact for |x| below some 1.6e6 (beyond, still
// the same bits everywhere, less accurate), |r| <= pi/4; then the series of
// sin r to r^19 and of cos r to r^20 (the next terms are below 2^-70).
struct sin_cos {
  double s, c;
};
inline sin_cos sincos(double x) {
  if (x != x || std::isinf(x)) return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  const double shifter = 0x1.8p52;
  const double k = (x * 0x1.45f306dc9c883p-1 + shifter) - shifter;
  const double r = (x - k * 0x1.921fb544p0) - k * 0x1.0b4611a626331p-34;
  const double r2 = r * r;
  // (-1)^j / (2j + 1)! and (-1)^j / (2j + 2)!, j = 1 .. 9, made once by the compiler.
  struct coefficients {
    double s[10], c[10];
  };
  static constexpr coefficients t = [] {
    coefficients v{};
    double f = 1;
    for (int n = 2; n <= 20; ++n) {
      f *= n;
      const double term = ((n / 2) % 2 ? -1.0 : 1.0) / f;
      if (n % 2) v.s[n / 2] = term;
      else v.c[n / 2 - 1] = term;
    }
    return v;
  }();
  double ps = t.s[9], pc = t.c[9];
  for (int j = 8; j >= 1; --j) {
    ps = t.s[j] + r2 * ps;
    pc = t.c[j] + r2 * pc;
  }
  const double sr = r + r * (r2 * ps), cr = 1.0 + r2 * (-0.5 + r2 * pc);
  switch (static_cast<std::int64_t>(k) & 3) {
    case 0: return {sr, cr};
    case 1: return {cr, -sr};
    case 2: return {-sr, -cr};
    default: return {-cr, sr};
  }
}

// atan2(y, x), the angle of (x, y) in [-pi, pi]: the ratio of the smaller
// to the larger size, t in [0, 1], then above tan(pi/8) atan t = pi/4 +
// atan((t - 1) / (t + 1)), which leaves |t| <= tan(pi/8); the series of
// atan t to t^47 (the next term is below 2^-58 of the sum), and the octant
// put back.  Within a few units in the last place of the C library's.
inline double atan2(double y, double x) {
  if (x != x || y != y) return std::numeric_limits<double>::quiet_NaN();
  const double ay = std::fabs(y), ax = std::fabs(x);
  if (ay == 0 && ax == 0) return std::signbit(x) ? std::copysign(M_PI, y) : y;
  const bool steep = ay > ax;
  double t = steep ? ax / ay : ay / ax;
  double base = 0;
  if (t > 0x1.a827999fcef32p-2) {  // tan(pi/8)
    t = (t - 1) / (t + 1);
    base = M_PI / 4;
  }
  const double t2 = t * t;
  // t (1 - t^2/3 + t^4/5 - ... - t^46/47), by Horner's rule.
  double p = -1.0 / 47;
  for (int k = 45; k >= 1; k -= 2) p = (k % 4 == 1 ? 1.0 : -1.0) / k + t2 * p;
  double r = base + t * p;
  if (steep) r = M_PI / 2 - r;
  if (std::signbit(x)) r = M_PI - r;
  return std::copysign(r, y);
}

}  // namespace vescurve::portable
