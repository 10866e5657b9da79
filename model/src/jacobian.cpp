// The curve and its Jacobian in log parameters, per spacing.
#include "jacobian.h"

#include <array>
#include <vector>

#include "kernel_builds.h"
#include "vescurve/model.h"

namespace vescurve {

void kernel_adjoint_baseline(const float* rho, const float* thk, int nl, const float* u, double* t,
                             double* dr, double* dh, layer_store s, int n) {
  kernel_adjoint_run(rho, thk, nl, u, t, dr, dh, s, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void kernel_adjoint_avx2(const float* rho, const float* thk, int nl, const float* u,
                                                 double* t, double* dr, double* dh, layer_store s, int n) {
  kernel_adjoint_run(rho, thk, nl, u, t, dr, dh, s, n);
}
#else
void kernel_adjoint_avx2(const float* rho, const float* thk, int nl, const float* u, double* t, double* dr,
                         double* dh, layer_store s, int n) {
  kernel_adjoint_run(rho, thk, nl, u, t, dr, dh, s, n);
}
#endif

void kernel_adjoint(const float* rho, const float* thk, int nl, const float* u, double* t, double* dr,
                    double* dh, layer_store s, int n) {
  static const auto chosen = have_avx2() ? kernel_adjoint_avx2 : kernel_adjoint_baseline;
  chosen(rho, thk, nl, u, t, dr, dh, s, n);
}

void appres_jacobian(const filter& f, std::span<const float> rho, std::span<const float> thk,
                     std::span<const float> ab, std::span<float> rhoa, std::span<double> jac) {
  const int nl = static_cast<int>(rho.size());
  const int nc = f.nc;
  const std::size_t np = 2 * rho.size() - 1;
  const auto n = static_cast<std::size_t>(nc);
  const auto layers = rho.size();
  // Per thread, so that batches over threads share nothing.
  thread_local std::vector<double> work;
  work.resize(n * (layers + layers + 3 * (layers - 1)));
  double* dr = work.data();
  double* dh = dr + n * layers;
  const layer_store s{dh + n * layers, dh + n * layers + n * (layers - 1), dh + n * layers + 2 * n * (layers - 1)};
  std::array<float, max_coefficients> u;
  std::array<double, max_coefficients> t;
  const float top = expf_cr(f.shift);
  for (std::size_t i = 0; i < ab.size(); ++i) {
    float x = top / ab[i];
    for (int j = 0; j < nc; ++j) {
      u[static_cast<std::size_t>(j)] = x;
      x = x / f.ratio;
    }
    kernel_adjoint(rho.data(), thk.data(), nl, u.data(), t.data(), dr, dh, s, nc);
    double sum = 0.0;
    for (std::size_t l = 0; l < n; ++l) sum = static_cast<double>(f.coef[l]) * t[l] + sum;
    rhoa[i] = static_cast<float>(sum);
    // d log rhoa / d log p = p / rhoa * sum_L coef_L dT_L/dp.
    double* row = jac.data() + i * np;
    for (std::size_t k = 0; k < np; ++k) {
      const bool is_rho = k < layers;
      const double* d = is_rho ? dr + k * n : dh + (k - layers) * n;
      double g = 0.0;
      for (std::size_t l = 0; l < n; ++l) g = static_cast<double>(f.coef[l]) * d[l] + g;
      const double p = is_rho ? rho[k] : thk[k - layers];
      row[k] = p * g / sum;
    }
  }
}

}  // namespace vescurve
