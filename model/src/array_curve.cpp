// The general model's fast path: the J0 filter over kernel samples that every
// distance of a curve shares.
//
// The filter sees the kernel at lambda_i / r, 15 abscissae a decade.  On the
// distances r_l = 10^(l / 60) those abscissae all fall on one grid,
// lambda_j = 10^(-8 + j / 60), and 2 pi r_l V(r_l) = f_l is the filter's sum
// over lambda_(4i - l): a curve samples the kernel once at each grid point it
// needs, some 720 plus 60 a decade of distances, instead of 181 at each
// distance.  f at any other distance is interpolated in log r through the ten
// nearest r_l; that adds under 2e-10 to the filter's own error, even for a
// short MN where the apparent resistivity is a small difference of two
// potentials.  A distance's value depends only on the grid, so a reading gives
// the same bits in any curve.
//
// The derivatives run forward through the layer recurrence beside the values,
// one per log parameter, and through the same sums.
//
// A kernel whose structure lies below the filter's first abscissa (a reading
// short beside the depth times the contrast, see filter_reach) takes the
// long filter, which reaches ten decades further down on the same grid: the
// reading's every distance sums over it, the grid's samples extended below
// as far.  Only what is past the long filter's reach too goes to the
// quadrature.  Over a basement conductive enough that the short filter's
// error would pass 1e-6 (see needs_long_filter) every reading takes the long
// filter.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "array_geometry.h"
#include "expf_cr.h"
#include "j0_filter.h"
#include "j0_long_filter.h"
#include "kernel_builds.h"
#include "kept_levels.h"
#include "layer_step.h"
#include "present_layers.h"
#include "quadrature.h"
#include "vescurve/arrays.h"
#include "vescurve/portable_math.h"

namespace vescurve {

namespace {

using namespace j0_filter;

constexpr int grid_decade = lattice * per_decade;  // grid points a decade
constexpr int nodes = 10;                          // interpolation points per distance
constexpr int chunk = 8;                           // grid distances summed in lockstep (two vectors of four)
constexpr long span = lattice * (count - 1);       // grid points one distance's sum covers

// 60 log10 d, by the portable logarithm.
double grid_position(double d) { return portable::log(d) * 0x1.a0ec363d476bdp+4; }

// x 10^p by exact powers of ten.
double scale10(double x, long p) {
  static constexpr double tens[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  for (; p > 22; p -= 22) x = x * 1e22;
  for (; p < -22; p += 22) x = x / 1e22;
  return p >= 0 ? x * tens[p] : x / tens[-p];
}

double grid_lambda(long j) {
  const long dec = j >= 0 ? j / grid_decade : -((grid_decade - 1 - j) / grid_decade);
  return scale10(step[j - dec * grid_decade], dec + first_decade);
}

long floor_long(double x) {
  const long i = static_cast<long>(x);
  return static_cast<double>(i) > x ? i - 1 : i;
}

// Lagrange weights through the nodes 0 .. 9 at t.
void lagrange(double t, double* w) {
  static constexpr double den[nodes] = {-362880, 40320, -10080, 4320, -2880, 2880, -4320, 10080, -40320, 362880};
  for (int a = 0; a < nodes; ++a) {
    double p = 1;
    for (int b = 0; b < nodes; ++b)
      if (b != a) p = p * (t - b);
    w[a] = p / den[a];
  }
}

struct distance {
  double d;
  long l0;  // first of its interpolation nodes
  double w[nodes];
  bool long_sums = false;  // over the long filter
};

// A reading's distance d as a term of its sum: at into the distances, with
// its sign.
struct term {
  std::size_t at;
  double sign;
};

// The readings as distances: each reading's distinct ones (a distance shared
// by two readings is kept twice), the terms of reading i at
// first[i] .. first[i + 1], its geometric sum, whether a distance of it is
// not a positive number, and the grid distances the nodes span.
struct reading_terms {
  std::vector<distance> dist;
  std::vector<term> terms;
  std::vector<std::size_t> first;
  std::vector<double> geometry;
  std::vector<char> bad;
  long lmin = std::numeric_limits<long>::max(), lmax = std::numeric_limits<long>::min();
};

// The grid distances summed in whole chunks (those some distance needs, by
// each filter), and the kernel samples their sums take: n from wavenumber
// jlo up, of which the short filter's start at below (0 without the long one).
struct sample_grid {
  long lmin, lmax, jlo;
  std::size_t n, nf, below;  // samples; grid distances; the long filter's samples under the short one's
  std::vector<char> needed, needed_long;
};

// The kernel less rho1 at each sample, t[j], and d[p * n + j] its derivative
// in log parameter p (rho, then thk); then, f[l] and df[p * nf + l] the
// filter's sums at each grid distance l from lmin; then each distance's
// potential, v and dv.
struct kernel_samples {
  std::vector<double> t, d;
};
struct grid_sums {
  std::vector<double> f, df, f_long, df_long;
};
struct potentials {
  std::vector<double> v, dv;
};

[[gnu::always_inline]] inline distance distance_at(double d) {
  distance x{d, 0, {}};
  const double u = grid_position(d);
  x.l0 = floor_long(u) - (nodes / 2 - 1);
  lagrange(u - static_cast<double>(x.l0), x.w);
  return x;
}

// Each reading's distinct distances, and the terms that combine them.
[[gnu::always_inline]] inline reading_terms distances(std::span<const electrodes> readings) {
  reading_terms r;
  r.first.resize(readings.size() + 1);
  r.geometry.resize(readings.size());
  r.bad.resize(readings.size());
  for (std::size_t i = 0; i < readings.size(); ++i) {
    r.first[i] = r.terms.size();
    const std::size_t own = r.dist.size();
    const electrode_pairs pairs = pairs_of(readings[i]);
    for (int k = 0; k < pairs.count; ++k) {
      const double d = pairs.pair[k].d;
      if (!(d > 0) || !std::isfinite(d)) {
        r.bad[i] = 1;
        continue;
      }
      std::size_t j = own;
      while (j < r.dist.size() && r.dist[j].d != d) ++j;
      if (j == r.dist.size()) {
        r.dist.push_back(distance_at(d));
        r.lmin = std::min(r.lmin, r.dist.back().l0);
        r.lmax = std::max(r.lmax, r.dist.back().l0 + nodes - 1);
      }
      r.terms.push_back({j, pairs.pair[k].sign});
    }
    r.geometry[i] = pairs.g;
  }
  r.first[readings.size()] = r.terms.size();
  return r;
}

// The same, kept per thread for the next curve at the same readings.
reading_terms& distances_of(std::span<const electrodes> readings) {
  thread_local std::vector<electrodes> at;
  thread_local reading_terms kept;
  const auto same = [](const electrodes& a, const electrodes& b) {
    return same_bits(a.a, b.a) && same_bits(a.b, b.b) && same_bits(a.m, b.m) && same_bits(a.n, b.n);
  };
  if (!std::equal(readings.begin(), readings.end(), at.begin(), at.end(), same)) {
    kept = distances(readings);
    at.assign(readings.begin(), readings.end());
  }
  for (distance& x : kept.dist) x.long_sums = false;
  return kept;
}

// The grid distances in whole chunks, and the samples their sums need.
[[gnu::always_inline]] inline sample_grid grid(const reading_terms& r) {
  sample_grid g;
  const long chunks = (r.lmax - r.lmin) / chunk + 1;
  g.lmin = r.lmin;
  g.lmax = r.lmin + chunks * chunk - 1;
  g.jlo = -g.lmax;
  g.n = static_cast<std::size_t>(span + g.lmax - g.lmin + 1);
  g.nf = static_cast<std::size_t>(g.lmax - g.lmin + 1);
  g.needed.resize(static_cast<std::size_t>(chunks));
  g.needed_long.resize(static_cast<std::size_t>(chunks));
  bool any_long = false;
  for (const distance& x : r.dist) {
    std::vector<char>& needed = x.long_sums ? g.needed_long : g.needed;
    any_long = any_long || x.long_sums;
    for (long l = x.l0; l < x.l0 + nodes; l += 1) needed[static_cast<std::size_t>((l - g.lmin) / chunk)] = 1;
  }
  g.below = any_long ? static_cast<std::size_t>(j0_long_filter::below) : 0;
  g.jlo -= static_cast<long>(g.below);
  g.n += g.below;
  return g;
}

// The step through layer k at every sample, without the derivatives.
// The exponential of a layer at every sample, x = twice lambda.  The
// wavenumbers ascend, so the samples whose x is below lo, whose exponential
// is 0, end the array: they are set without computing it.
[[gnu::always_inline]] inline void layer_decay(double twice, const double* lambda, double* e, std::size_t n) {
  using namespace expf_cr_detail;
  const std::size_t head = static_cast<std::size_t>(
      std::partition_point(lambda, lambda + n, [twice](double l) { return !(twice * l < expf_cr_detail::lo); }) - lambda);
  for (std::size_t j = 0; j < head; ++j) {
    const double x = twice * lambda[j];
    e[j] = pick(x < expf_cr_detail::lo, 0.0, fast(clamped(x)));
  }
  for (std::size_t j = head; j < n; ++j) e[j] = 0.0;
}

// From the values below into t, with the layer's exponentials.
[[gnu::always_inline]] inline void layer_values(double rk, double twice, const double* lambda, const double* e,
                                                const double* below, double* t, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    const double x = twice * lambda[j];
    const layer_terms s = layer_step(rk, below[j], e[j], one_minus_exp(x, e[j]));
    t[j] = (rk * s.num) / s.den;
  }
}

// The same step with the derivatives of the new value in the value below
// (ct), in ln rho_k (cr) and in ln h_k (ch); then the derivatives below
// carried up by ct, and layer k's own.  A loop of its own, so that each
// vectorises.
[[gnu::always_inline]] inline void layer_derivatives(std::size_t k, std::size_t nl, double rk, double hk,
                                                     double twice, const double* lambda, double* t, double* d,
                                                     double* ct, double* cr, double* ch, std::size_t n) {
  using namespace expf_cr_detail;
  const std::size_t np = 2 * nl - 1;
  for (std::size_t j = 0; j < n; ++j) {
    const double x = twice * lambda[j];
    const double e = pick(x < expf_cr_detail::lo, 0.0, fast(clamped(x)));
    const double a = rk + t[j], below = rk - t[j];
    const auto [num, den] = layer_step(rk, t[j], e, one_minus_exp(x, e));
    const double den2 = den * den;
    ct[j] = (4 * rk * rk * e) / den2;
    cr[j] = rk * (num / den - (4 * rk * e * t[j]) / den2);
    ch[j] = (hk * 4 * lambda[j] * e * rk * a * below) / den2;
    t[j] = (rk * num) / den;
  }
  for (std::size_t p = k + 1; p < nl; ++p)
    for (std::size_t j = 0; j < n; ++j) d[p * n + j] = d[p * n + j] * ct[j];
  for (std::size_t p = nl + k + 1; p < np; ++p)
    for (std::size_t j = 0; j < n; ++j) d[p * n + j] = d[p * n + j] * ct[j];
  for (std::size_t j = 0; j < n; ++j) d[k * n + j] = cr[j];
  for (std::size_t j = 0; j < n; ++j) d[(nl + k) * n + j] = ch[j];
}

// The grid's wavenumbers, kept per thread for the next curve on the same
// samples, with and without the long filter's.
const std::vector<double>& lambdas(const sample_grid& g) {
  struct kept {
    long jlo = 0;
    std::vector<double> lambda;
  };
  thread_local kept with[2];
  kept& k = with[g.below ? 1 : 0];
  if (k.lambda.size() != g.n || k.jlo != g.jlo) {
    k.jlo = g.jlo;
    k.lambda.resize(g.n);
    for (std::size_t j = 0; j < g.n; ++j) k.lambda[j] = grid_lambda(g.jlo + static_cast<long>(j));
  }
  return k.lambda;
}

// The kernel's levels of the last few models evaluated on a thread, on
// their samples: level[k] the value at the top of layer k.  A sampler's
// proposal changes a layer or two of a recent model, so the levels below
// its deepest change are taken from here, not computed again.  A sample's
// value depends on its wavenumber and the layers below alone: the bits are
// the same.
struct kept_levels {
  std::vector<double> rho, thk;
  long jlo = 0;
  std::size_t n = 0;
  std::vector<std::shared_ptr<const double[]>> level;  // shared between entries
  std::vector<std::shared_ptr<const double[]>> decay;  // decay[k]: layer k's exponentials
  unsigned long used = 0;
};
constexpr std::size_t recent_models = 8;

struct level_match {
  const kept_levels* levels = nullptr;
  std::size_t from;  // levels from..nl-2 are the match's
};

thread_local std::vector<kept_levels> recent;
thread_local unsigned long uses = 0;

// The recent model sharing the most levels with this one, on the same samples.
level_match recent_levels(const sample_grid& g, std::span<const double> rho, std::span<const double> thk) {
  const std::size_t nl = rho.size();
  level_match best{nullptr, nl - 1};
  for (const kept_levels& e : recent) {
    if (e.jlo != g.jlo || e.n != g.n) continue;
    const std::size_t keep = first_kept_level<double>(rho, thk, e.rho, e.thk);
    if (keep < best.from) best = {&e, keep};
  }
  if (best.levels) const_cast<kept_levels*>(best.levels)->used = ++uses;
  return best;
}

// A recent model's exponentials of a layer as thick as h, on the same
// samples; none where there is none.
std::shared_ptr<const double[]> recent_decay(const sample_grid& g, double h) {
  for (const kept_levels& e : recent)
    if (e.jlo == g.jlo && e.n == g.n)
      for (std::size_t j = 0; j < e.thk.size() && j < e.decay.size(); ++j)
        if (same_bits(e.thk[j], h) && e.decay[j]) return e.decay[j];
  return nullptr;
}

// The entry this model's levels go into, the least recently used, with the
// match's levels in place.
// The match, just used, is never it; the entries never move.
kept_levels& keep_levels(const sample_grid& g, std::span<const double> rho, std::span<const double> thk,
                         const level_match& m) {
  recent.reserve(recent_models);
  if (recent.size() < recent_models) recent.emplace_back();
  kept_levels* e = &recent.front();
  for (kept_levels& x : recent)
    if (x.used < e->used) e = &x;
  const std::size_t nl = rho.size();
  // The match's levels, renumbered for this model.
  const std::size_t old = m.levels ? m.levels->rho.size() : 0;
  e->level.resize(nl - 1);
  e->decay.resize(nl - 1);
  for (std::size_t k = m.from; k + 1 < nl; ++k) {
    e->level[k] = m.levels->level[k + old - nl];
    e->decay[k] = m.levels->decay[k + old - nl];
  }
  e->rho.assign(rho.begin(), rho.end());
  e->thk.assign(thk.begin(), thk.begin() + static_cast<std::ptrdiff_t>(nl - 1));
  e->jlo = g.jlo;
  e->n = g.n;
  e->used = ++uses;
  return *e;
}

// The kernel at every sample, layer by layer from the basement up, and with
// np parameters its derivatives; then less rho1, as the sums take it.
[[gnu::always_inline]] inline kernel_samples kernel_on(const sample_grid& g, std::span<const double> rho,
                                                       std::span<const double> thk, std::size_t np) {
  const std::size_t nl = rho.size(), n = g.n;
  kernel_samples s{std::vector<double>(n, rho[nl - 1]), std::vector<double>(np * n)};
  const std::vector<double>& lambda = lambdas(g);
  std::vector<double> ct, cr, ch;
  if (np) {
    for (std::size_t j = 0; j < n; ++j) s.d[(nl - 1) * n + j] = rho[nl - 1];
    ct.resize(n);
    cr.resize(n);
    ch.resize(n);
  }
  // Without derivatives, the levels a recent model shares are taken up, and
  // each new level is kept.
  if (np == 0) {
    const level_match m = recent_levels(g, rho, thk);
    // The exponentials of the layers to compute, where a recent model has
    // them, taken before the entry for this model replaces one.
    thread_local std::vector<std::shared_ptr<const double[]>> decays;
    decays.assign(m.from, nullptr);
    for (std::size_t k = 0; k < m.from; ++k) decays[k] = recent_decay(g, thk[k]);
    kept_levels& into = keep_levels(g, rho, thk, m);
    const double* below = m.from < nl - 1 ? into.level[m.from].get() : s.t.data();
    for (std::size_t k = m.from; k-- > 0;) {
      const double twice = -2.0 * thk[k];
      if (!decays[k]) {
        std::shared_ptr<double[]> e(new double[n]);
        layer_decay(twice, lambda.data(), e.get(), n);
        decays[k] = std::move(e);
      }
      std::shared_ptr<double[]> t(new double[n]);
      layer_values(rho[k], twice, lambda.data(), decays[k].get(), below, t.get(), n);
      below = t.get();
      into.level[k] = std::move(t);
      into.decay[k] = std::move(decays[k]);
    }
    const double rho1 = rho[0];
    for (std::size_t j = 0; j < n; ++j) s.t[j] = below[j] - rho1;
    return s;
  }
  for (std::size_t k = nl - 1; k-- > 0;) {
    const double rk = rho[k], twice = -2.0 * thk[k], hk = thk[k];
    layer_derivatives(k, nl, rk, hk, twice, lambda.data(), s.t.data(), s.d.data(), ct.data(), cr.data(), ch.data(),
                      n);
  }
  const double rho1 = rho[0];
  for (std::size_t j = 0; j < n; ++j) s.t[j] = s.t[j] - rho1;
  return s;
}

// A group of neighbouring chunks of grid distances' sums in lockstep, in
// two vectors of four lanes a chunk; each lane is one grid distance's sum,
// in the filter's order.  A group of four keeps four times the sums going,
// where one chunk's waits on its additions' latency.
template <std::size_t terms, std::size_t group>
[[gnu::always_inline]] inline void lockstep(const double (&weights)[terms], const double* x, double* out) {
  using lanes = double __attribute__((vector_size(4 * sizeof(double))));
  constexpr std::size_t vectors = 2 * group;
  lanes s[vectors];
  for (std::size_t v = 0; v < vectors; ++v) s[v] = lanes{0, 0, 0, 0};
  for (std::size_t i = 0; i < terms; ++i) {
    const double w = weights[i];
    for (std::size_t v = 0; v < vectors; ++v) {
      lanes a;
      std::memcpy(&a, x + lattice * i + 4 * v, sizeof a);
      s[v] = w * a + s[v];
    }
  }
  for (std::size_t v = 0; v < vectors; ++v) std::memcpy(out + 4 * v, &s[v], sizeof s[v]);
}

// The sums of chunks c .. c + group - 1 (see filter_sums), of which the last
// starts lowest: lane b chunk + q of the group is lane q of chunk
// c + group - 1 - b.
template <std::size_t group>
[[gnu::always_inline]] inline void spread(const double* s, std::size_t c, double own, double* out) {
  for (std::size_t b = 0; b < group; ++b) {
    const std::size_t end = (c + group - 1 - b) * chunk + chunk - 1;  // from lmin
    for (std::size_t q = 0; q < chunk; ++q) out[end - q] = own + s[b * chunk + q];
  }
}

template <std::size_t terms, std::size_t group>
[[gnu::always_inline]] inline void group_sums(const double (&w)[terms], std::size_t c, std::size_t first,
                                              const sample_grid& g, const kernel_samples& k, double rho1,
                                              double weights, std::size_t np, std::vector<double>& f,
                                              std::vector<double>& df) {
  const std::size_t n = g.n, nf = g.nf;
  const std::size_t off = first + nf - 1 - ((c + group - 1) * chunk + chunk - 1);
  double s[group * chunk];
  lockstep<terms, group>(w, &k.t[off], s);
  spread<group>(s, c, rho1, f.data());
  // rho1 also stands outside the sum.
  for (std::size_t p = 0; p < np; ++p) {
    lockstep<terms, group>(w, &k.d[p * n + off], s);
    spread<group>(s, c, p == 0 ? rho1 * (1 - weights) : 0.0, df.data() + p * nf);
  }
}

// f_l = rho1 + sum_i w_i (T(lambda_(4i - l)) - rho1), each in the filter's
// order; chunk by chunk in lockstep, over the chunks needed.  Sample 4i - l of
// grid distance l is at t[first + 4i + (lmax - l)], first the filter's first
// sample, so lane q of a chunk ending at grid distance l_end is l_end - q.
template <std::size_t terms>
[[gnu::always_inline]] inline void filter_sums(const double (&w)[terms], const std::vector<char>& needed,
                                               std::size_t first, const sample_grid& g, const kernel_samples& k,
                                               double rho1, std::size_t np, std::vector<double>& f,
                                               std::vector<double>& df) {
  const std::size_t nf = g.nf;
  f.resize(nf);
  df.resize(np * nf);
  double weights = 0;
  for (std::size_t i = 0; i < terms; ++i) weights = weights + w[i];
  for (std::size_t c = 0; c < needed.size();) {
    if (c + 4 <= needed.size() && needed[c] && needed[c + 1] && needed[c + 2] && needed[c + 3]) {
      group_sums<terms, 4>(w, c, first, g, k, rho1, weights, np, f, df);
      c += 4;
    } else {
      if (needed[c]) group_sums<terms, 1>(w, c, first, g, k, rho1, weights, np, f, df);
      ++c;
    }
  }
}

// Every grid distance's sums by the filters its distances take.
[[gnu::always_inline]] inline grid_sums sums(const sample_grid& g, const kernel_samples& k, double rho1,
                                             std::size_t np) {
  grid_sums out;
  filter_sums(weight, g.needed, g.below, g, k, rho1, np, out.f, out.df);
  if (g.below) filter_sums(j0_long_filter::weight, g.needed_long, 0, g, k, rho1, np, out.f_long, out.df_long);
  return out;
}

// Each distance's potential, interpolated through its nodes.
[[gnu::always_inline]] inline potentials potentials_at(const reading_terms& r, const sample_grid& g,
                                                       const grid_sums& f, std::size_t np) {
  const std::size_t nd = r.dist.size(), nf = g.nf;
  potentials out{std::vector<double>(nd), std::vector<double>(np * nd)};
  for (std::size_t k = 0; k < nd; ++k) {
    const distance& x = r.dist[k];
    const auto at = static_cast<std::size_t>(x.l0 - g.lmin);
    const double radius = 2 * M_PI * x.d;
    const std::vector<double>& sum = x.long_sums ? f.f_long : f.f;
    const std::vector<double>& dsum = x.long_sums ? f.df_long : f.df;
    double s = 0;
    for (int a = 0; a < nodes; ++a) s = x.w[a] * sum[at + static_cast<std::size_t>(a)] + s;
    out.v[k] = s / radius;
    for (std::size_t p = 0; p < np; ++p) {
      double sp = 0;
      for (int a = 0; a < nodes; ++a) sp = x.w[a] * dsum[p * nf + at + static_cast<std::size_t>(a)] + sp;
      out.dv[p * nd + k] = sp / radius;
    }
  }
  return out;
}

// Each reading from its distances' potentials; a reading with a distance
// that is not a positive number is NaN.
[[gnu::always_inline]] inline void assemble(const reading_terms& r, const potentials& v, std::size_t np,
                                            std::span<double> rhoa, double* jac) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const std::size_t nd = r.dist.size();
  for (std::size_t i = 0; i < r.bad.size(); ++i) {
    double s = 0;
    for (std::size_t k = r.first[i]; k < r.first[i + 1]; ++k) s = s + r.terms[k].sign * v.v[r.terms[k].at];
    rhoa[i] = r.bad[i] ? nan : s / r.geometry[i];
    for (std::size_t p = 0; p < np; ++p) {
      double sp = 0;
      for (std::size_t k = r.first[i]; k < r.first[i + 1]; ++k)
        sp = sp + r.terms[k].sign * v.dv[p * nd + r.terms[k].at];
      jac[i * np + p] = r.bad[i] ? nan : sp / s;
    }
  }
}

// Whether reading i has a distance below reach.
bool short_of(const reading_terms& r, std::size_t i, double reach) {
  bool reached = true;
  for (std::size_t k = r.first[i]; k < r.first[i + 1]; ++k) reached = reached && r.dist[r.terms[k].at].d >= reach;
  return !reached;
}

// The readings with a distance the filter does not reach take the long
// filter, every distance of theirs, where it reaches them; so does every
// reading of a model the short filter is not fine enough for (see
// needs_long_filter).
[[gnu::always_inline]] inline void long_where_short(std::span<const double> rho, std::span<const double> thk,
                                                    reading_terms& r) {
  const double reach = filter_reach(rho, thk), long_reach = long_filter_reach(rho, thk);
  const bool coarse = needs_long_filter(rho);
  for (std::size_t i = 0; i + 1 < r.first.size(); ++i)
    if (!r.bad[i] && (coarse || short_of(r, i, reach)) && !short_of(r, i, long_reach))
      for (std::size_t k = r.first[i]; k < r.first[i + 1]; ++k) r.dist[r.terms[k].at].long_sums = true;
}

// The readings with a distance the long filter does not reach, by quadrature.
[[gnu::always_inline]] inline void unreached_by_quadrature(std::span<const double> rho, std::span<const double> thk,
                                                           std::span<const electrodes> readings,
                                                           const reading_terms& r, std::size_t np,
                                                           std::span<double> rhoa, double* jac) {
  const double reach = long_filter_reach(rho, thk);
  for (std::size_t i = 0; i < readings.size(); ++i)
    if (!r.bad[i] && short_of(r, i, reach))
      rhoa[i] = apparent_resistivity_quadrature(rho, thk, readings[i], {jac ? jac + i * np : nullptr, np});
}

// Every reading and its derivatives NaN: none has a distance the model takes.
[[gnu::always_inline]] inline void all_nan(std::size_t readings, std::size_t np, std::span<double> rhoa,
                                           double* jac) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t i = 0; i < readings; ++i) {
    rhoa[i] = nan;
    for (std::size_t p = 0; p < np; ++p) jac[i * np + p] = nan;
  }
}

// rhoa[i] for each reading, and where jac is not null its derivatives in the
// log parameters, jac[i * np + p].
[[gnu::always_inline]] inline void array_curve_body(std::span<const double> rho, std::span<const double> thk,
                                                    std::span<const electrodes> readings, std::span<double> rhoa,
                                                    double* jac) {
  const std::size_t np = jac ? 2 * rho.size() - 1 : 0;
  reading_terms& r = distances_of(readings);
  if (r.dist.empty()) return all_nan(readings.size(), np, rhoa, jac);
  long_where_short(rho, thk, r);
  const sample_grid g = grid(r);
  const kernel_samples k = kernel_on(g, rho, thk, np);
  const grid_sums f = sums(g, k, rho[0], np);
  const potentials v = potentials_at(r, g, f, np);
  assemble(r, v, np, rhoa, jac);
  unreached_by_quadrature(rho, thk, readings, r, np, rhoa, jac);
}

}  // namespace

void array_curve_baseline(std::span<const double> rho, std::span<const double> thk,
                          std::span<const electrodes> readings, std::span<double> rhoa, double* jac) {
  array_curve_body(rho, thk, readings, rhoa, jac);
}

// The AVX2 build: the same operations four lanes at a time, the same bits.
VESCURVE_AVX2 void array_curve_avx2(std::span<const double> rho, std::span<const double> thk,
                                    std::span<const electrodes> readings, std::span<double> rhoa, double* jac) {
  array_curve_body(rho, thk, readings, rhoa, jac);
}

namespace {

void array_curve(std::span<const double> rho, std::span<const double> thk, std::span<const electrodes> readings,
                 std::span<double> rhoa, double* jac) {
  static const array_curve_fn chosen = have_avx2() ? array_curve_avx2 : array_curve_baseline;
  if (!has_absent_layer(thk)) return chosen(rho, thk, readings, rhoa, jac);
  const present_layers p = strip_absent_layers(rho, thk);
  if (!jac) return chosen(p.rho, p.thk, readings, rhoa, nullptr);
  const std::size_t np = 2 * rho.size() - 1, nq = p.from.size();
  std::vector<double> own(readings.size() * nq);
  chosen(p.rho, p.thk, readings, rhoa, own.data());
  for (std::size_t i = 0; i < readings.size(); ++i) {
    for (std::size_t q = 0; q < np; ++q) jac[i * np + q] = 0;
    for (std::size_t q = 0; q < nq; ++q) jac[i * np + p.from[q]] = own[i * nq + q];
  }
}

}  // namespace

// The filter's abscissae end at lambda r = 1e-8, and its weights were fitted to
// kernels whose structure lies above some 3e-7.  A layered kernel changes down
// to wavenumbers near rho_min / (rho_max D), D the depth to the basement, so a
// distance below about 1e-6 D rho_max / rho_min falls outside what the filter
// was made for (a 1.2e-2 error at 1e-8 of it, against 3e-7 at 1e-6).  Readings
// with a distance below 1e-5 of it go to the quadrature.
double filter_reach(std::span<const double> rho, std::span<const double> thk) {
  if (rho.size() < 2) return 0;
  double depth = 0, lo = rho[0], hi = rho[0];
  for (double h : thk) depth += h;
  for (double r : rho) {
    lo = std::fmin(lo, r);
    hi = std::fmax(hi, r);
  }
  return 1e-5 * depth * (hi / lo);
}

// The short filter's error, relative to the kernel's change, is some 1e-12;
// relative to the apparent resistivity it grows as rho1 / rho_min, since
// over a conductive basement the reading is that much smaller than the
// kernel's change.  Over a two-layer earth, spacings from 1e-5 to 1e4 of the
// depth, it measures rho1 / rho2 times 1.5e-10 (pole-pole) to 1.9e-9
// (dipole-dipole, n = 10): past rho1 / rho_min = 500 some reading would
// exceed 1e-6.  From 300 on every reading takes the long filter, whose error
// is a thousandth of it; below, every reading keeps the short filter's bits.
bool needs_long_filter(std::span<const double> rho) {
  if (rho.size() < 2) return false;
  double lo = rho[0];
  for (double r : rho) lo = std::fmin(lo, r);
  return rho[0] >= 300 * lo;
}

// The long filter's abscissae end ten decades lower, and its weights were
// fitted to images ten decades further off: its reach is ten decades shorter.
double long_filter_reach(std::span<const double> rho, std::span<const double> thk) {
  return 1e-10 * filter_reach(rho, thk);
}

void apparent_resistivity_filter(std::span<const double> rho, std::span<const double> thk,
                               std::span<const electrodes> readings, std::span<double> rhoa) {
  array_curve(rho, thk, readings, rhoa, nullptr);
}

void apparent_resistivity_jacobian(std::span<const double> rho, std::span<const double> thk,
                                   std::span<const electrodes> readings, std::span<double> rhoa,
                                   std::span<double> jac) {
  array_curve(rho, thk, readings, rhoa, jac.data());
}

double apparent_resistivity_filter(std::span<const double> rho, std::span<const double> thk, const electrodes& e) {
  double r = 0;
  array_curve(rho, thk, {&e, 1}, {&r, 1}, nullptr);
  return r;
}

}  // namespace vescurve
