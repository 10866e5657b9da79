// Bessel functions of the first kind of orders 0 and 1, in double precision,
// written out so that every platform computes the same values: Miller's
// backward recurrence, normalised by 1 = J0 + 2 (J2 + J4 + ...), below 25,
// and the Hankel asymptotic expansion above.
#pragma once

#include <cmath>

#include "vescurve/portable_math.h"

namespace vescurve {

struct bessel01 {
  double j0, j1;
};

inline bessel01 bessel_j01(double x) {
  const double ax = std::fabs(x);
  if (ax < 1e-8) return {1.0 - 0.25 * x * x, 0.5 * x};
  if (ax < 25.0) {
    // Start well above x: the recurrence J(n-1) = 2n/x J(n) - J(n+1) is stable downwards.
    const int start = 2 * ((static_cast<int>(ax) + 30) / 2);
    double above = 0.0, here = 1e-300, j0 = 0, j1 = 0, norm = 0;
    for (int n = start; n > 0; --n) {
      const double below = 2.0 * n / ax * here - above;
      above = here;
      here = below;
      if (std::fabs(here) > 1e250) {  // rescale, keeping the ratios
        above *= 1e-250;
        here *= 1e-250;
        norm *= 1e-250;
      }
      if ((n - 1) % 2 == 0 && n - 1 > 0) norm += here;
      if (n - 1 == 1) j1 = here;
    }
    j0 = here;
    norm = j0 + 2.0 * norm;
    const double s1 = x < 0 ? -1.0 : 1.0;
    return {j0 / norm, s1 * j1 / norm};
  }
  // Hankel: J_n(x) = sqrt(2 / (pi x)) (P cos(w) - Q sin(w)), w = x - (2n + 1) pi / 4.
  const auto pq = [ax](double mu, double& p, double& q) {
    p = 1.0;
    q = 0.0;
    double term = 1.0;
    const double z = 8.0 * ax;
    for (int k = 1; k <= 30; ++k) {
      const double a = 2.0 * k - 1.0;
      term *= (mu - a * a) / (k * z);
      if (k % 2 == 1) {
        q += (k % 4 == 1 ? 1.0 : -1.0) * term;
      } else {
        p += (k % 4 == 2 ? -1.0 : 1.0) * term;
      }
      if (std::fabs(term) < 1e-17) break;
    }
  };
  double p0, q0, p1, q1;
  pq(0.0, p0, q0);
  pq(4.0, p1, q1);
  const double amp = std::sqrt(2.0 / (M_PI * ax));
  // cos and sin of ax - pi/4 and ax - 3 pi/4 from those of ax, by the library's
  // own sine (the same bits on every machine), rotated by pi/4.
  const portable::sin_cos t = portable::sincos(ax);
  const double h = M_SQRT1_2;
  const double c0 = (t.c + t.s) * h, s0 = (t.s - t.c) * h, c1 = (t.s - t.c) * h, sn1 = -(t.s + t.c) * h;
  const double s1 = x < 0 ? -1.0 : 1.0;
  return {amp * (p0 * c0 - q0 * s0), s1 * amp * (p1 * c1 - q1 * sn1)};
}

}  // namespace vescurve
