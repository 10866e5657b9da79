// The exact two-layer solution by images with complex resistivities: the
// series of image_series.h with k = (rho2* - rho1*) / (rho2* + rho1*), which
// the complex-resistivity tests and tools/accuracy measure against.  Both
// real parts are positive, so |k| < 1 and the series converges.
#pragma once

#include <cmath>
#include <complex>

#include "image_series.h"
#include "vescurve/arrays.h"

// 2 pi V(r) / rho1* = 1/r + 2 sum k^n / sqrt(r^2 + (2 n h)^2), until the
// terms are below 1e-17 of the first.
inline std::complex<double> complex_image_potential(std::complex<double> rho1, std::complex<double> rho2, double h,
                                                    double r) {
  const std::complex<double> k = (rho2 - rho1) / (rho2 + rho1);
  std::complex<double> s = 1 / r, kn = 1;
  for (int n = 1; n < 50000000; ++n) {
    kn *= k;
    const std::complex<double> term = kn / std::sqrt(r * r + 4.0 * n * n * h * h);
    s += 2.0 * term;
    if (std::abs(kn) < 1e-17 || std::abs(term) * r < 1e-17) break;
  }
  return rho1 * s / (2 * M_PI);
}

inline std::complex<double> complex_image_rhoa(std::complex<double> rho1, std::complex<double> rho2, double h,
                                               const vescurve::electrodes& e) {
  return image_reading<std::complex<double>>(e, [&](double r) { return complex_image_potential(rho1, rho2, h, r); });
}
