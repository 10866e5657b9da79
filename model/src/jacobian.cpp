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

spacing_grid make_grid(const filter& f, std::span<const float> ab) {
  spacing_grid g;
  g.f = &f;
  g.count = ab.size();
  const auto n = static_cast<std::size_t>(f.nc);
  g.u.resize(n * ab.size());
  const float top = expf_cr(f.shift);
  for (std::size_t i = 0; i < ab.size(); ++i) {
    float x = top / ab[i];
    for (std::size_t j = 0; j < n; ++j) {
      g.u[i * n + j] = x;
      x = x / f.ratio;
    }
  }
  return g;
}

void appres(const spacing_grid& g, std::span<const float> rho, std::span<const float> thk,
            std::span<float> rhoa) {
  const filter& f = *g.f;
  const auto n = static_cast<std::size_t>(f.nc);
  std::array<double, max_coefficients> t;
  for (std::size_t i = 0; i < g.count; ++i) {
    kernel(rho.data(), thk.data(), static_cast<int>(rho.size()), g.u.data() + i * n, t.data(), f.nc);
    double s = 0.0;
    for (std::size_t l = 0; l < n; ++l) s = static_cast<double>(f.coef[l]) * t[l] + s;
    rhoa[i] = static_cast<float>(s);
  }
}

void appres_jacobian(const spacing_grid& g, std::span<const float> rho, std::span<const float> thk,
                     std::span<float> rhoa, std::span<double> jac) {
  const filter& f = *g.f;
  const int nl = static_cast<int>(rho.size());
  const auto n = static_cast<std::size_t>(f.nc);
  const std::size_t np = 2 * rho.size() - 1;
  const auto layers = rho.size();
  // Per thread, so that batches over threads share nothing.  The rows of dr
  // and dh follow each other: parameter k's sensitivities start at d + k n.
  thread_local std::vector<double> work;
  work.resize(n * (np + 3 * (layers - 1)));
  double* d = work.data();
  double* dr = d;
  double* dh = d + n * layers;
  double* store = d + n * np;
  const layer_store s{store, store + n * (layers - 1), store + 2 * n * (layers - 1)};
  std::array<double, max_coefficients> t;
  std::array<double, 4> acc;
  for (std::size_t i = 0; i < g.count; ++i) {
    kernel_adjoint(rho.data(), thk.data(), nl, g.u.data() + i * n, t.data(), dr, dh, s, f.nc);
    double sum = 0.0;
    for (std::size_t l = 0; l < n; ++l) sum = static_cast<double>(f.coef[l]) * t[l] + sum;
    rhoa[i] = static_cast<float>(sum);
    // d ln rhoa / d ln p = p / rhoa * sum_L coef_L dT_L/dp; four parameters'
    // sums at a time, each in the filter's order.
    double* row = jac.data() + i * np;
    for (std::size_t k0 = 0; k0 < np; k0 += 4) {
      const std::size_t m = np - k0 < 4 ? np - k0 : 4;
      acc.fill(0.0);
      for (std::size_t l = 0; l < n; ++l) {
        const double c = f.coef[l];
        for (std::size_t q = 0; q < m; ++q) acc[q] = c * d[(k0 + q) * n + l] + acc[q];
      }
      for (std::size_t q = 0; q < m; ++q) {
        const std::size_t k = k0 + q;
        const double p = k < layers ? rho[k] : thk[k - layers];
        row[k] = p * acc[q] / sum;
      }
    }
  }
}

void appres_jacobian(const filter& f, std::span<const float> rho, std::span<const float> thk,
                     std::span<const float> ab, std::span<float> rhoa, std::span<double> jac) {
  appres_jacobian(make_grid(f, ab), rho, thk, rhoa, jac);
}

}  // namespace vescurve
