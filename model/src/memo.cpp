// The curve over a grid, reusing the last model's kernel levels.  Each
// sample sees the operations of kernel_run in its order, and the sums are
// fold_block's, so the bits are those of appres over the grid.
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel.h"
#include "kernel_builds.h"
#include "kernel_step.h"
#include "vescurve/model.h"

namespace vescurve {

namespace {

using level = std::shared_ptr<const double[]>;

// e[j] = exp(-2 h u[j]) for the layer of thickness h, as kernel_run makes it.
[[gnu::always_inline]] inline void decay_all(float h, const float* u, double* e, int n) {
  float a[run];
  for (int j0 = 0; j0 < n; j0 += run) {
    const int m = n - j0 < run ? n - j0 : run;
    decay_arguments(h, u + j0, a, m);
    expf_cr_batch(a, e + j0, m);
  }
}

// The step through a layer of resistivity r: from the values below, or from
// the basement's base, whose quotient is then one for all.
[[gnu::always_inline]] inline void step_all(double r, const double* e, const double* below, double* t, int n) {
  for (int j = 0; j < n; ++j) t[j] = step_up(r, e[j], reflection(r, below[j]));
}

[[gnu::always_inline]] inline void basement_step_all(double r, double base, const double* e, double* t, int n) {
  const double w = reflection(r, base);
  for (int j = 0; j < n; ++j) t[j] = step_up(r, e[j], w);
}

[[gnu::always_inline]] inline void fold_all(const filter& f, const double* t, std::size_t count, float* rhoa) {
  const auto nc = static_cast<std::size_t>(f.nc);
  for (std::size_t i0 = 0; i0 < count; i0 += block) {
    const std::size_t m = count - i0 < block ? count - i0 : block;
    double s[block];
    fold_block(f.coef, f.nc, t + i0 * nc, static_cast<int>(m), s);
    for (std::size_t i = 0; i < m; ++i) rhoa[i0 + i] = static_cast<float>(s[i]);
  }
}

struct steps {
  void (*decay)(float, const float*, double*, int);
  void (*step)(double, const double*, const double*, double*, int);
  void (*basement)(double, double, const double*, double*, int);
  void (*fold)(const filter&, const double*, std::size_t, float*);
};

// The steps built for one instruction set, named by suffix.
#define VESCURVE_STEPS(TARGET, SUFFIX)                                                                  \
  TARGET void decay_##SUFFIX(float h, const float* u, double* e, int n) { decay_all(h, u, e, n); }    \
  TARGET void step_##SUFFIX(double r, const double* e, const double* below, double* t, int n) {       \
    step_all(r, e, below, t, n);                                                                      \
  }                                                                                                   \
  TARGET void basement_##SUFFIX(double r, double base, const double* e, double* t, int n) {           \
    basement_step_all(r, base, e, t, n);                                                              \
  }                                                                                                   \
  TARGET void fold_##SUFFIX(const filter& f, const double* t, std::size_t count, float* rhoa) {       \
    fold_all(f, t, count, rhoa);                                                                      \
  }                                                                                                   \
  const steps steps_##SUFFIX{decay_##SUFFIX, step_##SUFFIX, basement_##SUFFIX, fold_##SUFFIX};

VESCURVE_STEPS(, baseline)
VESCURVE_STEPS(VESCURVE_AVX2, avx2)
// The sampler's steps gain a tenth again from AVX-512's wider vectors; its
// divisions cost the same per sample, so the rest of the model keeps AVX2.
VESCURVE_STEPS(VESCURVE_AVX512, avx512)

const steps& chosen() {
  static const steps& s = have_avx512() ? steps_avx512 : have_avx2() ? steps_avx2 : steps_baseline;
  return s;
}

bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace

void appres(const spacing_grid& g, std::span<const float> rho, std::span<const float> thk, std::span<float> rhoa,
            grid_memo& memo) {
  const std::size_t nl = rho.size(), old = memo.rho.size();
  if (nl < 2) {
    appres(g, rho, thk, rhoa);
    memo = grid_memo{{rho.begin(), rho.end()}, {}, {}, {}};
    return;
  }
  const steps& s = chosen();
  const int n = static_cast<int>(g.u.size());
  // Levels k >= keep are the old model's: the layers from k down are equal.
  std::size_t keep = nl - 1;
  if (old >= 2 && same(rho[nl - 1], memo.rho[old - 1])) {
    while (keep > 0) {
      const std::size_t k = keep - 1;
      if (k + old < nl) break;  // no old layer at k
      const std::size_t j = k + old - nl;
      if (!same(rho[k], memo.rho[j]) || !same(thk[k], memo.thk[j])) break;
      keep = k;
    }
  }
  // Built here and swapped in, so that their storage is reused call to call.
  thread_local std::vector<level> top, decay;
  top.assign(nl - 1, nullptr);
  decay.assign(nl - 1, nullptr);
  for (std::size_t k = keep; k + 1 < nl; ++k) {
    top[k] = memo.top[k + old - nl];
    decay[k] = memo.decay[k + old - nl];
  }
  for (std::size_t k = keep; k-- > 0;) {
    for (std::size_t j = 0; j < memo.thk.size() && !decay[k]; ++j)
      if (same(thk[k], memo.thk[j])) decay[k] = memo.decay[j];
    if (!decay[k]) {
      std::shared_ptr<double[]> e(new double[g.u.size()]);
      s.decay(thk[k], g.u.data(), e.get(), n);
      decay[k] = std::move(e);
    }
    std::shared_ptr<double[]> t(new double[g.u.size()]);
    if (k + 2 == nl)
      s.basement(rho[k], rho[nl - 1], decay[k].get(), t.get(), n);
    else
      s.step(rho[k], decay[k].get(), top[k + 1].get(), t.get(), n);
    top[k] = std::move(t);
  }
  s.fold(g.f, top[0].get(), g.count, rhoa.data());
  memo.rho.assign(rho.begin(), rho.end());
  memo.thk.assign(thk.begin(), thk.begin() + static_cast<std::ptrdiff_t>(nl - 1));
  memo.top.swap(top);
  memo.decay.swap(decay);
}

}  // namespace vescurve
