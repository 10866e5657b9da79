// The layered-earth kernel, sampled at a run of abscissae.
#pragma once

#include "sexp.h"

namespace vescurve {

// t[j] = T(u[j]) for j < n: the surface value of the upward recurrence through
// the layers rho[0 .. nl-1] (basement last) with thicknesses thk[0 .. nl-2].
// Layers are the outer loop so that the inner loop runs over independent
// abscissae; each sample sees exactly the same operations in the same order.
inline void kernel(const float* rho, const float* thk, int nl, const float* u, double* t, int n) {
  const double base = rho[nl - 1];
  for (int j = 0; j < n; ++j) t[j] = base;
  for (int k = nl - 2; k >= 0; --k) {
    const double r = rho[k];
    const float tt = thk[k] + thk[k];
    for (int j = 0; j < n; ++j) {
      const double w = (r - t[j]) / (r + t[j]);
      const double e = sexp(-(tt * u[j]));
      const double h = e * w;
      t[j] = ((1.0 - h) * r) / (1.0 + h);
    }
  }
}

}  // namespace vescurve
