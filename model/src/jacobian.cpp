// The curve and its Jacobian in log parameters, per spacing.
#include "jacobian.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "kernel_builds.h"
#include "vescurve/model.h"

namespace vescurve {

namespace {

// Computes sounding curves and their log-parameter Jacobians over a grid of spacings. make_grid
// turns the spacings into abscissae once; appres and appres_jacobian then walk that grid in blocks
// and hand each block to curve_on or jacobian, which run the build picked for the processor. The
// layout inside a block depends on how many spacings it holds, so all three loops must cut the
// spacings at the same places.
void jacobian_baseline(const float* coef, int nc, const float* rho, const float* thk, int nl, const float* u, int m,
                       float* rhoa, double* jac, double* d, double* store) {
  jacobian_block(coef, nc, rho, thk, nl, u, m, rhoa, jac, d, store);
}

VESCURVE_AVX2 void jacobian_avx2(const float* coef, int nc, const float* rho, const float* thk, int nl,
                                 const float* u, int m, float* rhoa, double* jac, double* d, double* store) {
  jacobian_block(coef, nc, rho, thk, nl, u, m, rhoa, jac, d, store);
}

}  // namespace

void jacobian(const float* coef, int nc, const float* rho, const float* thk, int nl, const float* u, int m,
              float* rhoa, double* jac, double* d, double* store) {
  static const auto chosen = have_avx2() ? jacobian_avx2 : jacobian_baseline;
  chosen(coef, nc, rho, thk, nl, u, m, rhoa, jac, d, store);
}

spacing_grid make_grid(const filter& f, std::span<const float> ab) {
  spacing_grid g;
  g.f = f;
  g.count = ab.size();
  const auto n = static_cast<std::size_t>(f.nc);
  g.u.resize(n * ab.size());
  const float top = expf_cr(f.shift);
  float first[block];
  for (std::size_t i0 = 0; i0 < ab.size(); i0 += block) {
    const std::size_t m = std::min<std::size_t>(block, ab.size() - i0);
    for (std::size_t i = 0; i < m; ++i) first[i] = top / ab[i0 + i];
    // Full blocks precede this one, so it starts at i0 * n. With 40 spacings the second block
    // holds m = 8, and abscissa l of spacing 33 lies at 32 n + 8 l + 1.
    abscissae_block(first, f.ratio, f.nc, static_cast<int>(m), g.u.data() + i0 * n);
  }
  // A NaN would break the strict ordering that sort and lower_bound need, so such a grid keeps
  // distinct and at empty and the memo path works from u instead.
  if (std::none_of(g.u.begin(), g.u.end(), [](float x) { return x != x; })) {
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    // Ties are broken by bits so that +0 and -0 stay two entries, +0 first.
    const auto before = [&](float a, float b) { return a < b || (a == b && bits(a) < bits(b)); };
    g.distinct = g.u;
    std::sort(g.distinct.begin(), g.distinct.end(), before);
    g.distinct.erase(std::unique(g.distinct.begin(), g.distinct.end(), [&](float a, float b) { return bits(a) == bits(b); }),
                     g.distinct.end());
    g.at.resize(g.u.size());
    // Afterwards distinct[at[j]] has exactly the bits of u[j].
    for (std::size_t j = 0; j < g.u.size(); ++j)
      g.at[j] = static_cast<std::uint32_t>(std::lower_bound(g.distinct.begin(), g.distinct.end(), g.u[j], before) -
                                           g.distinct.begin());
  }
  return g;
}

void appres(const spacing_grid& g, std::span<const float> rho, std::span<const float> thk,
            std::span<float> rhoa) {
  const filter& f = g.f;
  const auto n = static_cast<std::size_t>(f.nc);
  for (std::size_t i0 = 0; i0 < g.count; i0 += block) {
    const std::size_t m = std::min<std::size_t>(block, g.count - i0);
    curve_on(f.coef, f.nc, rho.data(), thk.data(), static_cast<int>(rho.size()), g.u.data() + i0 * n,
             static_cast<int>(m), rhoa.data() + i0);
  }
}

void appres_jacobian(const spacing_grid& g, std::span<const float> rho, std::span<const float> thk,
                     std::span<float> rhoa, std::span<double> jac) {
  const filter& f = g.f;
  const auto n = static_cast<std::size_t>(f.nc);
  // Resistivities come first, then thicknesses: three layers give 3 + 2 = 5 columns. An empty rho
  // would wrap around.
  const std::size_t np = 2 * rho.size() - 1;
  // Per thread, so that batches over threads share nothing.
  thread_local std::vector<double> d, store;
  // Sized for a full block, so a shorter last one fits too.
  d.resize(np * n * block);
  // Three arrays of (nl - 1) * run values, reused by each run; the extra one keeps the vector
  // non-empty for a single layer.
  store.resize(3 * (rho.size() - 1) * run + 1);
  for (std::size_t i0 = 0; i0 < g.count; i0 += block) {
    const std::size_t m = std::min<std::size_t>(block, g.count - i0);
    jacobian(f.coef, f.nc, rho.data(), thk.data(), static_cast<int>(rho.size()), g.u.data() + i0 * n,
             static_cast<int>(m), rhoa.data() + i0, jac.data() + i0 * np, d.data(), store.data());
  }
}

void appres_jacobian(const filter& f, std::span<const float> rho, std::span<const float> thk,
                     std::span<const float> ab, std::span<float> rhoa, std::span<double> jac) {
  // The grid is rebuilt, sort included, on every call; callers that repeat the same spacings can
  // keep one and use the overload above.
  appres_jacobian(make_grid(f, ab), rho, thk, rhoa, jac);
}

}  // namespace vescurve
