// Apparent-resistivity evaluation: at any spacings, and on the filter's own grid.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel.h"
#include "expf_cr.h"
#include "vescurve/model.h"

namespace vescurve {

namespace {

constexpr std::size_t tsamp_size = 200;

// Abscissae by repeated single-precision division, never by a power of ratio.
void abscissae(float first, float ratio, float* u, int n) {
  for (int j = 0; j < n; ++j) {
    u[j] = first;
    first = first / ratio;
  }
}

float fold(const filter& f, const double* t) {
  double s = 0.0;
  for (int l = 0; l < f.nc; ++l) s = static_cast<double>(f.coef[l]) * t[l] + s;
  return static_cast<float>(s);
}

// Spacings a block at a time; each keeps the operations and order of its own
// evaluation, so the bits are those of one spacing at a time.
void per_spacing(const filter& f, const float* rho, const float* thk, int nl,
                 std::span<const float> ab, std::span<float> rhoa, float top) {
  float first[block];
  for (std::size_t i0 = 0; i0 < ab.size(); i0 += block) {
    const std::size_t m = std::min<std::size_t>(block, ab.size() - i0);
    for (std::size_t i = 0; i < m; ++i) first[i] = top / ab[i0 + i];
    curve(f.coef, f.nc, f.ratio, rho, thk, nl, first, static_cast<int>(m), rhoa.data() + i0);
  }
}

void shared_grid(const filter& f, const float* rho, const float* thk, int nl,
                 std::span<const float> ab, std::span<float> rhoa, float top) {
  const int nc = f.nc;
  const std::size_t nab = ab.size();
  const std::size_t m = nab + static_cast<std::size_t>(nc) - 1;
  // tsamp holds the common run of samples; a long run gets its own store.
  std::array<double, tsamp_size> fixed_t;
  std::array<float, tsamp_size> fixed_u;
  std::vector<double> big_t;
  std::vector<float> big_u;
  double* tsamp = fixed_t.data();
  float* u = fixed_u.data();
  if (m > tsamp_size) {
    big_t.resize(m);
    big_u.resize(m);
    tsamp = big_t.data();
    u = big_u.data();
  }
  abscissae(top / ab[0], f.ratio, u, static_cast<int>(m));
  kernel(rho, thk, nl, u, tsamp, static_cast<int>(m));
  for (std::size_t i = 0; i < nab; ++i) rhoa[i] = fold(f, tsamp + i);
}

}  // namespace

void appres(const filter& f, std::span<const float> rho, std::span<const float> thk,
            std::span<const float> ab, std::span<float> rhoa) {
  if (ab.empty()) return;
  per_spacing(f, rho.data(), thk.data(), static_cast<int>(rho.size()), ab, rhoa, expf_cr(f.shift));
}

void appres_filter_grid(const filter& f, std::span<const float> rho, std::span<const float> thk,
                        std::span<const float> ab, std::span<float> rhoa) {
  if (ab.empty()) return;
  shared_grid(f, rho.data(), thk.data(), static_cast<int>(rho.size()), ab, rhoa, expf_cr(f.shift));
}

}  // namespace vescurve
