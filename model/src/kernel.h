// The layered-earth kernel, sampled at a run of abscissae.
#pragma once

#include "expf_cr.h"

namespace vescurve {

// t[j] = T(u[j]) for j < n: the surface value of the upward recurrence through
// the layers rho[0 .. nl-1] (basement last) with thicknesses thk[0 .. nl-2].
// Chosen once per process: the AVX2 build where the processor has it, the
// baseline build otherwise (kernel_builds.h).  Both give the same bits.
void kernel(const float* rho, const float* thk, int nl, const float* u, double* t, int n);

// Layers are the outer loop so that the inner loops run over independent
// abscissae; each sample sees exactly the same operations in the same order.
// Runs of at most `run` samples are taken at a time.
constexpr int run = 144;

[[gnu::always_inline]] inline void kernel_run(const float* rho, const float* thk, int nl,
                                               const float* u, double* t, int n) {
  float a[run];
  double e[run];
  const double base = rho[nl - 1];
  for (int j = 0; j < n; ++j) t[j] = base;
  for (int k = nl - 2; k >= 0; --k) {
    const double r = rho[k];
    const float tt = thk[k] + thk[k];
    for (int j = 0; j < n; ++j) a[j] = -(tt * u[j]);
    expf_cr_batch(a, e, n);
    for (int j = 0; j < n; ++j) {
      const double w = (r - t[j]) / (r + t[j]);
      const double h = e[j] * w;
      t[j] = ((1.0 - h) * r) / (1.0 + h);
    }
  }
}

}  // namespace vescurve
