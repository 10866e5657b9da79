// The curve over a grid, reusing the last model's kernel levels.  Each
// sample sees the operations of kernel_run in its order, and the sums are
// fold_block's, so the bits are those of appres over the grid.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "expf_cr_avx2.h"
#include "kernel.h"
#include "kernel_builds.h"
#include "kept_levels.h"
#include "kernel_step.h"
#include "vescurve/model.h"

namespace vescurve {

namespace {

using level = std::shared_ptr<const double[]>;

// e[j] = exp(-2 h u[j]) for the layer of thickness h, as kernel_run makes it,
// for j < z.  From sample z on, whose arguments are below `negligible`, the
// exponential changes no step (see negligible_decays_from): those samples
// are neither written nor read, since the steps stop short of them.
[[gnu::always_inline]] inline void decay_all(float h, const float* u, double* e, int z, int) {
  float a[run];
  for (int j0 = 0; j0 < z; j0 += run) {
    const int m = z - j0 < run ? z - j0 : run;
    decay_arguments(h, u + j0, a, m);
    expf_cr_batch(a, e + j0, m);
  }
}

// The same in the AVX2 build, by the batch's lanes written out
// (expf_cr_avx2.h): the same bits.
VESCURVE_AVX2 [[gnu::always_inline]] inline void decay_lanes(float h, const float* u, double* e, int z, int) {
  float a[run];
  for (int j0 = 0; j0 < z; j0 += run) {
    const int m = z - j0 < run ? z - j0 : run;
    decay_arguments(h, u + j0, a, m);
    expf_cr_batch_lanes(a, e + j0, m);
  }
}

// The step through a layer of resistivity r: from the values below, or from
// the basement's base, whose quotient is then one for all.
// From sample m on, whose exponentials are negligible, r itself (see
// negligible_decays_from).
[[gnu::always_inline]] inline void step_all(double r, const double* e, const double* below, double* t, int m, int n) {
  for (int j = 0; j < m; ++j) t[j] = step_up(r, e[j], reflection(r, below[j]));
  for (int j = m; j < n; ++j) t[j] = r;
}

[[gnu::always_inline]] inline void basement_step_all(double r, double base, const double* e, double* t, int m, int n) {
  const double w = reflection(r, base);
  for (int j = 0; j < m; ++j) t[j] = step_up(r, e[j], w);
  for (int j = m; j < n; ++j) t[j] = r;
}

// The same sums with the samples taken through at: sample j is t[at[j]].
[[gnu::always_inline]] inline void fold_at(const filter& f, const double* t, const std::uint32_t* at,
                                           std::size_t count, float* rhoa) {
  const auto nc = static_cast<std::size_t>(f.nc);
  for (std::size_t i0 = 0; i0 < count; i0 += block) {
    const std::size_t m = count - i0 < block ? count - i0 : block;
    const std::uint32_t* x = at + i0 * nc;
    double s[block];
    for (std::size_t i = 0; i < m; ++i) s[i] = 0.0;
    for (std::size_t l = 0; l < nc; ++l) {
      const double c = f.coef[l];
      for (std::size_t i = 0; i < m; ++i) s[i] = c * t[x[l * m + i]] + s[i];
    }
    for (std::size_t i = 0; i < m; ++i) rhoa[i0 + i] = static_cast<float>(s[i]);
  }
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
  void (*decay)(float, const float*, double*, int, int);
  void (*step)(double, const double*, const double*, double*, int, int);
  void (*basement)(double, double, const double*, double*, int, int);
  void (*fold)(const filter&, const double*, std::size_t, float*);
  void (*fold_through)(const filter&, const double*, const std::uint32_t*, std::size_t, float*);
};

// The steps built for one instruction set, named by suffix.
#define VESCURVE_STEPS(TARGET, SUFFIX, DECAY)                                                           \
  TARGET void decay_##SUFFIX(float h, const float* u, double* e, int z, int n) {                      \
    DECAY(h, u, e, z, n);                                                                             \
  }                                                                                                   \
  TARGET void step_##SUFFIX(double r, const double* e, const double* below, double* t, int m, int n) { \
    step_all(r, e, below, t, m, n);                                                                   \
  }                                                                                                   \
  TARGET void basement_##SUFFIX(double r, double base, const double* e, double* t, int m, int n) {    \
    basement_step_all(r, base, e, t, m, n);                                                           \
  }                                                                                                   \
  TARGET void fold_##SUFFIX(const filter& f, const double* t, std::size_t count, float* rhoa) {       \
    fold_all(f, t, count, rhoa);                                                                      \
  }                                                                                                   \
  TARGET void fold_at_##SUFFIX(const filter& f, const double* t, const std::uint32_t* at, std::size_t count, \
                               float* rhoa) {                                                         \
    fold_at(f, t, at, count, rhoa);                                                                   \
  }                                                                                                   \
  const steps steps_##SUFFIX{decay_##SUFFIX, step_##SUFFIX, basement_##SUFFIX, fold_##SUFFIX, fold_at_##SUFFIX};

VESCURVE_STEPS(, baseline, decay_all)
VESCURVE_STEPS(VESCURVE_AVX2, avx2, decay_lanes)
// The sampler's steps gain a tenth again from AVX-512's wider vectors; its
// divisions cost the same per sample, so the rest of the model keeps AVX2.
VESCURVE_STEPS(VESCURVE_AVX512, avx512, decay_all)

const steps& chosen() {
  static const steps& s = have_avx512() ? steps_avx512 : have_avx2() ? steps_avx2 : steps_baseline;
  return s;
}


}  // namespace

// Where a sample's exponential e is at most 2^-54 (a thick layer, a large
// abscissa) the step gives r itself, whatever the value below: positive
// finite resistivities make positive levels and a reflection factor
// |w| <= 1, so |e w| <= 2^-54, 1 - e w and 1 + e w both round to 1 (1 -
// 2^-54 is a tie, which goes to the even 1), and (1 r) / 1 is r exactly.
// kernel_run computes such a step and gets r; here it is not taken.  The
// distinct abscissae ascend, so the exponentials' arguments descend, and
// the negligible samples end each array: the exponentials and the steps
// stop short of them.
namespace {

// n samples left unwritten, in one allocation where the library has it.
std::shared_ptr<double[]> uninitialised(std::size_t n) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_shared_for_overwrite<double[]>(n);
#else
  return std::shared_ptr<double[]>(new double[n]);
#endif
}

// Below this argument expf_cr is at most 2^-54: e^-37.5 is 5.24e-17, under
// 2^-54 = 5.55e-17, itself a float, so no argument below rounds above it.
constexpr float negligible = -37.5f;

// The first sample whose exponential's argument is below `negligible`.
int negligible_decays_from(float h, const float* u, int n) {
  const float tt = h + h;
  return static_cast<int>(std::partition_point(u, u + n, [tt](float x) { return !(-(tt * x) < negligible); }) - u);
}

// The first zero exponential of the first n, or n.
int zeros_from(const double* e, int n) {
  return static_cast<int>(std::partition_point(e, e + n, [](double x) { return x != 0; }) - e);
}

bool positive_finite(std::span<const float> rho) {
  return std::all_of(rho.begin(), rho.end(), [](float r) { return r > 0 && r <= std::numeric_limits<float>::max(); });
}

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
  // The levels live at the distinct abscissae, where the grid has them.
  const bool shared = !g.distinct.empty() || g.u.empty();
  const std::vector<float>& u = shared ? g.distinct : g.u;
  const std::size_t size = u.size();
  const int n = static_cast<int>(size);
  const bool cut = shared && positive_finite(rho);
  // Levels k >= keep are the old model's: the layers from k down are equal.
  const std::size_t keep = first_kept_level<float>(rho, thk, memo.rho, memo.thk);
  // Built here and swapped in, so that their storage is reused call to call.
  thread_local std::vector<level> top, decay;
  top.assign(nl - 1, nullptr);
  decay.assign(nl - 1, nullptr);
  for (std::size_t k = keep; k + 1 < nl; ++k) {
    top[k] = memo.top[k + old - nl];
    decay[k] = memo.decay[k + old - nl];
  }
  for (std::size_t k = keep; k-- > 0;) {
    // Past z the exponentials are negligible, and left unwritten: a model
    // the steps take whole (not cut) makes its own.
    const int z = cut ? negligible_decays_from(thk[k], u.data(), n) : n;
    for (std::size_t j = 0; cut && j < memo.thk.size() && !decay[k]; ++j)
      if (same_bits(thk[k], memo.thk[j])) decay[k] = memo.decay[j];
    if (!decay[k]) {
      std::shared_ptr<double[]> e = uninitialised(size);
      s.decay(thk[k], u.data(), e.get(), z, n);
      decay[k] = std::move(e);
    }
    std::shared_ptr<double[]> t = uninitialised(size);
    const int m = cut ? zeros_from(decay[k].get(), z) : n;
    if (k + 2 == nl)
      s.basement(rho[k], rho[nl - 1], decay[k].get(), t.get(), m, n);
    else
      s.step(rho[k], decay[k].get(), top[k + 1].get(), t.get(), m, n);
    top[k] = std::move(t);
  }
  if (shared) {
    s.fold_through(g.f, top[0].get(), g.at.data(), g.count, rhoa.data());
  } else {
    s.fold(g.f, top[0].get(), g.count, rhoa.data());
  }
  memo.rho.assign(rho.begin(), rho.end());
  memo.thk.assign(thk.begin(), thk.begin() + static_cast<std::ptrdiff_t>(nl - 1));
  memo.top.swap(top);
  memo.decay.swap(decay);
}

}  // namespace vescurve
