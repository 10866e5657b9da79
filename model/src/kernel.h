// The layered-earth kernel, sampled at a run of abscissae.
#pragma once

#include "expf_cr.h"
#include "kernel_step.h"
#include "vescurve/model.h"

namespace vescurve {

// t[j] = T(u[j]) for j < n: the surface value of the upward recurrence through
// the layers rho[0 .. nl-1] (basement last) with thicknesses thk[0 .. nl-2].
// Chosen once per process: the AVX2 build where the processor has it, the
// baseline build otherwise (kernel_builds.h).  Both give the same bits.
void kernel(const float* rho, const float* thk, int nl, const float* u, double* t, int n);

// Layers are the outer loop so that the inner loops run over independent
// abscissae; each sample sees exactly the same operations in the same order.
// Runs of at most `run` samples are taken at a time.
constexpr int run = 160;

[[gnu::always_inline]] inline void kernel_run(const float* rho, const float* thk, int nl,
                                               const float* u, double* t, int n) {
  float a[run];
  double e[run];
  const double base = rho[nl - 1];
  int k = nl - 2;
  if (k < 0) {
    for (int j = 0; j < n; ++j) t[j] = base;
    return;
  }
  {
    // Above the basement every sample sees the same value below, so one
    // quotient w serves them all: the same operands, the same bits.
    const double r = rho[k];
    decay_arguments(thk[k], u, a, n);
    expf_cr_batch(a, e, n);
    const double w = reflection(r, base);
    for (int j = 0; j < n; ++j) t[j] = step_up(r, e[j], w);
  }
  for (--k; k >= 0; --k) {
    const double r = rho[k];
    decay_arguments(thk[k], u, a, n);
    expf_cr_batch(a, e, n);
    for (int j = 0; j < n; ++j) t[j] = step_up(r, e[j], reflection(r, t[j]));
  }
}

// The curve at m <= block spacings at once, each spacing's operations in the
// order of the per-spacing mode: u holds abscissa l of spacing i at l * m + i;
// the kernel runs over all the samples, and the filter sums run across the
// spacings in lockstep.
constexpr int block = 32;

// The filter sums of m spacings in lockstep: s[i] = sum over l of coef[l] x[l m + i],
// each in the filter's order.
[[gnu::always_inline]] inline void fold_block(const float* coef, int nc, const double* x, int m, double* s) {
  for (int i = 0; i < m; ++i) s[i] = 0.0;
  for (int l = 0; l < nc; ++l) {
    const double c = coef[l];
    for (int i = 0; i < m; ++i) s[i] = c * x[l * m + i] + s[i];
  }
}

[[gnu::always_inline]] inline void curve_block(const float* coef, int nc, const float* rho, const float* thk,
                                               int nl, const float* u, int m, float* rhoa) {
  double t[max_coefficients * block];
  const int samples = nc * m;
  for (int j = 0; j < samples; j += run)
    kernel_run(rho, thk, nl, u + j, t + j, samples - j < run ? samples - j : run);
  double s[block];
  fold_block(coef, nc, t, m, s);
  for (int i = 0; i < m; ++i) rhoa[i] = static_cast<float>(s[i]);
}

// Abscissae for m <= block spacings in curve_block's order, by repeated
// single-precision division from first[i].
[[gnu::always_inline]] inline void abscissae_block(const float* first, float ratio, int nc, int m, float* u) {
  float x[block];
  for (int i = 0; i < m; ++i) x[i] = first[i];
  for (int l = 0; l < nc; ++l)
    for (int i = 0; i < m; ++i) {
      u[l * m + i] = x[i];
      x[i] = x[i] / ratio;
    }
}

// Both, built as kernel() is.
void curve(const float* coef, int nc, float ratio, const float* rho, const float* thk, int nl,
           const float* first, int m, float* rhoa);
void curve_on(const float* coef, int nc, const float* rho, const float* thk, int nl, const float* u, int m,
              float* rhoa);

}  // namespace vescurve
