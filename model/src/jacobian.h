// The layered-earth kernel and its derivatives, by one forward pass through
// the layers and one backward (adjoint) pass, at a run of abscissae.
#pragma once

#include <cstddef>

#include "expf_cr.h"
#include "kernel.h"
#include "kernel_step.h"

namespace vescurve {

// What the forward pass keeps of each layer above the basement, for each
// abscissa: the exponential, the reflection factor and the value below.
struct layer_store {
  double* e;
  double* w;
  double* below;
};

// t[j] = T(u[j]) with exactly kernel()'s operations, and for every layer k
// dr[k * stride + j] = dT(u[j]) / d rho[k] and, above the basement,
// dh[k * stride + j] = dT(u[j]) / d thk[k].  store holds (nl - 1) * n of each.
// n <= run.
[[gnu::always_inline]] inline void kernel_adjoint_run(const float* rho, const float* thk, int nl,
                                                      const float* u, double* t, double* dr,
                                                      double* dh, std::ptrdiff_t stride, layer_store s,
                                                      int n) {
  float a[run];
  const double base = rho[nl - 1];
  for (int j = 0; j < n; ++j) t[j] = base;
  for (int k = nl - 2; k >= 0; --k) {
    const double r = rho[k];
    double* e = s.e + k * n;
    double* w = s.w + k * n;
    double* below = s.below + k * n;
    decay_arguments(thk[k], u, a, n);
    expf_cr_batch(a, e, n);
    for (int j = 0; j < n; ++j) {
      below[j] = t[j];
      w[j] = reflection(r, t[j]);
      t[j] = step_up(r, e[j], w[j]);
    }
  }
  // Backward: adj = dT_top / dT_k, from the top layer down.  With h = e w and
  // T_k = r (1 - h) / (1 + h): dT_k/dh = -2r / (1 + h)^2, dw/dr = 2T / (r + T)^2,
  // dw/dT = -2r / (r + T)^2 and de/dthk = -2u e.
  double adj[run];
  for (int j = 0; j < n; ++j) adj[j] = 1.0;
  for (int k = 0; k <= nl - 2; ++k) {
    const double r = rho[k];
    const double* e = s.e + k * n;
    const double* w = s.w + k * n;
    const double* below = s.below + k * n;
    double* drk = dr + k * stride;
    double* dhk = dh + k * stride;
    for (int j = 0; j < n; ++j) {
      const double h = e[j] * w[j];
      const double iq = 1.0 / (1.0 + h);
      const double is = 1.0 / (r + below[j]);
      const double c = adj[j] * (-2.0 * r) * (iq * iq);  // adj dT_k/dh
      const double ce = c * e[j];
      drk[j] = adj[j] * ((1.0 - h) * iq) + ce * (2.0 * below[j]) * (is * is);
      dhk[j] = ce * w[j] * (-2.0 * static_cast<double>(u[j]));
      adj[j] = ce * (-2.0 * r) * (is * is);
    }
  }
  double* drb = dr + (nl - 1) * stride;
  for (int j = 0; j < n; ++j) drb[j] = adj[j];
}

// The curve and its Jacobian in log parameters at m <= block spacings, from
// abscissae in curve_block's order: rhoa[i], and jac[i * np + k] with
// np = 2 nl - 1.  d holds np * nc * m sensitivities, store 3 (nl - 1) run.
[[gnu::always_inline]] inline void jacobian_block(const float* coef, int nc, const float* rho, const float* thk,
                                                  int nl, const float* u, int m, float* rhoa, double* jac,
                                                  double* d, double* store) {
  const int samples = nc * m;
  const int np = 2 * nl - 1;
  double t[max_coefficients * block];
  const layer_store s{store, store + (nl - 1) * run, store + 2 * (nl - 1) * run};
  for (int j = 0; j < samples; j += run)
    kernel_adjoint_run(rho, thk, nl, u + j, t + j, d + j, d + static_cast<std::ptrdiff_t>(nl) * samples + j,
                       samples, s, samples - j < run ? samples - j : run);
  double sum[block];
  fold_block(coef, nc, t, m, sum);
  for (int i = 0; i < m; ++i) rhoa[i] = static_cast<float>(sum[i]);
  // d ln rhoa / d ln p = p / rhoa * sum_L coef_L dT_L / dp, across the spacings.
  for (int k = 0; k < np; ++k) {
    const double* dk = d + static_cast<std::ptrdiff_t>(k) * samples;
    double g[block];
    fold_block(coef, nc, dk, m, g);
    const double p = k < nl ? rho[k] : thk[k - nl];
    for (int i = 0; i < m; ++i) jac[i * np + k] = p * g[i] / sum[i];
  }
}

// Built as kernel() is.
void jacobian(const float* coef, int nc, const float* rho, const float* thk, int nl, const float* u, int m,
              float* rhoa, double* jac, double* d, double* store);

}  // namespace vescurve
