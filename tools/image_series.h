// The exact two-layer solution, by images: what the array model's tests and
// tools/accuracy measure against.
#pragma once

#include <cmath>

#include "vescurve/arrays.h"

// 2 pi V(r) / rho1 = 1/r + 2 sum k^n / sqrt(r^2 + (2 n h)^2), summed until
// the terms are below 1e-17 of the first.
inline double image_potential(double rho1, double rho2, double h, double r) {
  const double k = (rho2 - rho1) / (rho2 + rho1);
  double s = 1 / r, kn = 1;
  for (int n = 1; n < 50000000; ++n) {
    kn *= k;
    const double term = kn / std::sqrt(r * r + 4.0 * n * n * h * h);
    s += 2 * term;
    if (std::fabs(kn) < 1e-17 || std::fabs(term) * r < 1e-17) break;
  }
  return rho1 * s / (2 * M_PI);
}

// K dV / I of the electrodes from the potential v(r) of a unit current, as
// a value of type T (real, or complex).
template <class T, class V>
T image_reading(const vescurve::electrodes& e, V v) {
  T dv = 0;
  double g = 0;
  const auto add = [&](double s, double sign, double at, double at_sign) {
    if (std::isinf(s) || std::isinf(at)) return;
    dv += sign * at_sign * v(std::fabs(s - at));
    g += sign * at_sign / (2 * M_PI * std::fabs(s - at));
  };
  add(e.a, 1, e.m, 1);
  add(e.a, 1, e.n, -1);
  add(e.b, -1, e.m, 1);
  add(e.b, -1, e.n, -1);
  return dv / g;
}

inline double image_rhoa(double rho1, double rho2, double h, const vescurve::electrodes& e) {
  return image_reading<double>(e, [&](double r) { return image_potential(rho1, rho2, h, r); });
}
