// The portable e^x, ln x, sine and cosine that the inversion and the general
// model take for the same bits everywhere: within their promised units in
// the last place, and exact where they must be.
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "vescurve/portable_math.h"

namespace {

using namespace vescurve;

// |a - t| in units of the last place of the double nearest t, t a long
// double reference whose own error is far below a double's last place.
double ulps(double a, long double t) {
  const double near = static_cast<double>(t);
  const double spacing = std::nextafter(std::fabs(near), INFINITY) - std::fabs(near);
  return static_cast<double>(std::fabs(static_cast<long double>(a) - t) / static_cast<long double>(spacing));
}

// Over the arguments an inversion meets (-30 to 30) and beyond (to +-700),
// and ln x at each e^x: the promised bounds against the exact values.
TEST(PortableMath, ExpAndLogWithinTheirBounds) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "long double is no wider than double here";
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> wide(-700, 700), narrow(-30, 30);
  double worst_exp = 0, worst_log = 0;
  for (int i = 0; i < 1000000; ++i) {
    const double x = i % 2 ? wide(rng) : narrow(rng);
    worst_exp = std::fmax(worst_exp, ulps(portable::exp(x), std::exp(static_cast<long double>(x))));
    const double y = std::exp(x);
    worst_log = std::fmax(worst_log, ulps(portable::log(y), std::log(static_cast<long double>(y))));
  }
  std::printf("worst: exp %.3f ulps, log %.3f ulps\n", worst_exp, worst_log);
  EXPECT_LE(worst_exp, 1.25);
  EXPECT_LE(worst_log, 2);
  EXPECT_EQ(portable::exp(0), 1.0);
  EXPECT_EQ(portable::log(1), 0.0);
  EXPECT_EQ(portable::exp(800), INFINITY);
  EXPECT_EQ(portable::exp(-800), 0.0);
  EXPECT_TRUE(std::isnan(portable::log(-1)));
  EXPECT_EQ(portable::log(0), -INFINITY);
  EXPECT_NEAR(portable::exp10(3), 1000, 1e-12);
  // ln x at the ends of the normal range, past them among the subnormals,
  // and about the powers of two, where the exponent is taken apart.
  for (const double y : {std::numeric_limits<double>::denorm_min(), 0x1.8p-1050, std::nextafter(0x1p-1022, 0.0), 0x1p-1022,
                         std::numeric_limits<double>::max(), std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), 0.5, 2.0,
                         0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bccp-1, 1e300, 3.1e-7})
    EXPECT_LE(ulps(portable::log(y), std::log(static_cast<long double>(y))), 2) << y;
}

// The Bessel functions' sine and cosine, against the C library's, over the
// arguments the quadrature meets (0 to 1e6 of J0's argument): within 2^-52
// absolute below 1e3, and within 1e-15 up to 1e6, where the reduction by
// pi/2 is exact; and exact where they must be.
TEST(PortableMath, SineAndCosineWithinTheirBounds) {
  std::mt19937_64 rng(22);
  std::uniform_real_distribution<double> near(-1e3, 1e3), far(0, 1e6);
  double worst_near = 0, worst_far = 0;
  for (int i = 0; i < 1000000; ++i) {
    const double x = i % 2 ? far(rng) : near(rng);
    const portable::sin_cos t = portable::sincos(x);
    const double e = std::fmax(std::fabs(t.s - std::sin(x)), std::fabs(t.c - std::cos(x)));
    (i % 2 ? worst_far : worst_near) = std::fmax(i % 2 ? worst_far : worst_near, e);
  }
  std::printf("worst: %.2e below 1e3, %.2e up to 1e6\n", worst_near, worst_far);
  EXPECT_LE(worst_near, 0x1p-52);
  EXPECT_LE(worst_far, 1e-15);
  EXPECT_EQ(portable::sincos(0).s, 0.0);
  EXPECT_EQ(portable::sincos(0).c, 1.0);
  EXPECT_TRUE(std::isnan(portable::sincos(INFINITY).s));
  EXPECT_TRUE(std::isnan(portable::sincos(NAN).c));
}

// The phase's angle against the C library's, over every octant and sizes
// from 1e-30 to 1e30: within 4 units in the last place, and exact where it
// must be.
TEST(PortableMath, AngleWithinItsBound) {
  std::mt19937_64 rng(38);
  std::uniform_real_distribution<double> exponent(-30, 30), sign(-1, 1);
  double worst = 0;
  for (int i = 0; i < 1000000; ++i) {
    const double y = std::copysign(std::pow(10.0, exponent(rng)), sign(rng));
    const double x = i % 3 ? std::copysign(std::pow(10.0, exponent(rng)), sign(rng)) : y * (1 + sign(rng) * 1e-3);
    const double want = std::atan2(y, x);
    worst = std::fmax(worst, std::fabs(portable::atan2(y, x) - want) / std::fmax(std::fabs(want) * 0x1p-52, 0x1p-1074));
  }
  std::printf("worst: %.2f units in the last place\n", worst);
  EXPECT_LE(worst, 4);
  EXPECT_EQ(portable::atan2(0, 1), 0.0);
  EXPECT_EQ(portable::atan2(0, -1), M_PI);
  EXPECT_EQ(portable::atan2(1, 0), M_PI / 2);
  EXPECT_EQ(portable::atan2(-1, 0), -M_PI / 2);
  EXPECT_EQ(portable::atan2(-0.0, 0), -0.0);
  EXPECT_TRUE(std::isnan(portable::atan2(NAN, 1)));
}

}  // namespace
