// The equivalence ranges: for each free parameter, how far it can go from
// the best fit before the best misfit the other parameters can reach with it
// held there (its profile) rises by dchi2.  Each side is walked out in steps
// that double, from the last profile fit (a continuation), and the crossing
// is found by bisection.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/cancellation.h"
#include "search/search.h"
#include "vescurve/earth.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

namespace {

// The profile misfit with free parameter j held at u = v, started at x.
fit held(const problem& base, std::size_t j, double v, const std::vector<double>& x, int evaluations) {
  problem p = base;
  p.set_x(x);
  const auto k = static_cast<std::size_t>(p.free[j]);
  p.u[k] = v;
  p.free.erase(p.free.begin() + static_cast<std::ptrdiff_t>(j));
  p.bounded.erase(p.bounded.begin() + static_cast<std::ptrdiff_t>(j));
  p.lo.erase(p.lo.begin() + static_cast<std::ptrdiff_t>(j));
  p.hi.erase(p.hi.begin() + static_cast<std::ptrdiff_t>(j));
  p.low.erase(p.low.begin() + static_cast<std::ptrdiff_t>(j));
  p.high.erase(p.high.begin() + static_cast<std::ptrdiff_t>(j));
  p.derive_x();
  return solve(p, evaluations);
}

std::string name_of(const problem& p, std::size_t k) {
  const auto nl = static_cast<std::size_t>(p.nl);
  std::string name = k < nl ? "rho" : p.depth[k - nl] ? "z" : "h";
  name += std::to_string(k < nl ? k + 1 : k - nl + 1);
  return name;
}

}  // namespace

double chi_square_quantile(double level, std::size_t k) {
  // P(k/2, x/2), the regularized lower incomplete gamma function, by its
  // series; ln Gamma(k/2 + 1) by Gamma(a + 1) = a Gamma(a) down to Gamma(1)
  // = 1 or Gamma(1/2) = sqrt(pi).
  const double a = 0.5 * static_cast<double>(k);
  double ln_gamma = (k % 2) ? 0.5 * portable::log(3.141592653589793) : 0.0;
  for (double b = a; b > 0.25; b -= 1) ln_gamma += portable::log(b);
  const auto below = [&](double x) {
    const double h = 0.5 * x;
    if (!(h > 0)) return 0.0;
    double term = 1, sum = 1;
    for (int n = 1; n < 2000 && term > 1e-17 * sum; ++n) {
      term *= h / (a + n);
      sum += term;
    }
    return portable::exp(-h + a * portable::log(h) - ln_gamma) * sum;
  };
  double lo = 0, hi = static_cast<double>(k) + 40 * std::sqrt(2 * static_cast<double>(k)) + 40;
  for (int i = 0; i < 200 && hi - lo > 1e-12 * hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    (below(mid) < level ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

double default_dchi2(std::size_t free_parameters, double noise_scale) {
  return chi_square_quantile(default_equivalence_level, free_parameters) * noise_scale * noise_scale;
}

std::vector<equivalence_range> equivalence_ranges(const problem& best_p, const fit& best, double dchi2,
                                                  int evaluations, const std::function<bool()>& cancelled) {
  std::vector<equivalence_range> out;
  const double target = best.chi2 + dchi2;
  problem base = best_p;
  base.set_x(best.x);
  for (std::size_t j = 0; j < base.free.size(); ++j) {
    const auto k = static_cast<std::size_t>(base.free[j]);
    if (k >= static_cast<std::size_t>(base.np())) continue;  // the shifts are not the model's
    const double v0 = base.u[k];
    equivalence_range e;
    e.name = name_of(base, k);
    e.value = portable::exp(v0);
    for (const double side : {-1.0, 1.0}) {
      const double limit = side < 0 ? base.lo[j] : base.hi[j];
      double inside = v0, step = 0.05, outside = 0;
      std::vector<double> x = best.x;
      bool crossed = false, open = false;
      while (!crossed && !open) {
        double v = v0 + side * step;
        if (side * (v - limit) >= 0) v = limit, open = true;
        poll(cancelled);
        const fit f = held(base, j, v, x, evaluations);
        if (f.chi2 <= target) {
          inside = v;
          x = f.x;
          step *= 2;
        } else {
          outside = v;
          crossed = true;
          open = false;
        }
      }
      if (crossed)
        for (int b = 0; b < 6; ++b) {
          const double mid = 0.5 * (inside + outside);
          poll(cancelled);
          const fit f = held(base, j, mid, x, evaluations);
          if (f.chi2 <= target) {
            inside = mid;
            x = f.x;
          } else {
            outside = mid;
          }
        }
      (side < 0 ? e.range.low : e.range.high) = portable::exp(inside);
      (side < 0 ? e.open_low : e.open_high) = open;
    }
    out.push_back(e);
  }
  return out;
}

// The sampler's likelihood is sharpened by np / (2 dchi2), so that its
// models' chi2 lies about 2 dchi2 above the least (chi2 with np degrees of
// freedom, over the sharpening): a fifth or so fall within the ranges'
// threshold, and reach nearer their ends than a sharper likelihood's would
// (at the plain likelihood only a percent or so would fall within).  Its
// prior is the sampler's own, of up to the fit's layer count; only models of
// exactly that count are counted.  A start outside that prior is no check.
equivalence_check sampled_equivalence(const problem& best_p, const fit& best, double dchi2, const invert_options& o,
                                      std::vector<equivalence_range>& ranges) {
  equivalence_check out;
  if (o.equivalence_samples <= 0) return out.reason = "not asked for", out;
  // Fixed values, bounds or depths make the fit's models another set than the sampler's.
  if (!o.constraints.empty()) return out.reason = "parameters were constrained", out;
  const auto nl = static_cast<std::size_t>(best_p.nl);
  sample_options so;
  so.max_layers = best_p.nl;
  so.samples = o.equivalence_samples;
  so.temperatures = 8;  // more and hotter replicas than the default, to reach other minima
  so.max_temperature = 50;
  so.seed = 1;
  so.cancelled = o.cancelled;
  sampling s = make_sampling(best_p.data, so);
  const double np = static_cast<double>(best_p.np());
  s.sharpen = 0.5 * np / dchi2;
  // The chains start at the fit, whose neighbourhood is the question; the
  // tempered replicas still reach other minima within the threshold.
  problem at = best_p;
  at.set_x(best.x);
  s.start_lr.assign(at.x.begin(), at.x.begin() + static_cast<std::ptrdiff_t>(nl));
  for (const double z : at.earth_at_x().depths()) s.start_u.push_back(portable::log(z));
  for (std::size_t k = 2 * nl - 1; k < at.x.size(); ++k) s.start_shifts.push_back(at.x[k]);
  const auto outside = [](const std::vector<double>& v, double lo, double hi) {
    return std::any_of(v.begin(), v.end(), [&](double x) { return !(x >= lo && x <= hi); });
  };
  if (outside(s.start_lr, s.lo_rho, s.hi_rho) || outside(s.start_u, s.lo_z, s.hi_z))
    return out.reason = "the fit lies outside the sampler's prior", out;
  const std::vector<chain_outcome> chains = run_chains(s).chains;
  poll(o.cancelled);
  out.run = true;
  out.best_chi2 = std::numeric_limits<double>::infinity();
  const double target = best.chi2 + dchi2;
  // The ranges are the free model parameters in order: each one's index in
  // the model, rho1..rhoN then h1..h(N-1).
  std::vector<std::size_t> index;
  for (const int k : best_p.free)
    if (k < best_p.np()) index.push_back(static_cast<std::size_t>(k));
  for (const auto& c : chains) {
    out.best_chi2 = std::min(out.best_chi2, c.best.chi2);
    for (const auto& m : c.kept) {
      if (m.rho.size() != nl || !(m.chi2 <= target)) continue;
      ++out.models;
      const earth sampled = earth::from_depths(m.rho, m.depth);
      for (std::size_t r = 0; r < ranges.size(); ++r) {
        auto& e = ranges[r];
        const std::size_t k = index[r];
        const double v = k < nl ? sampled.rho[k] : sampled.thk[k - nl];
        if (!e.sampled) e.sampled = interval{v, v};
        e.sampled->low = std::min(e.sampled->low, v);
        e.sampled->high = std::max(e.sampled->high, v);
      }
    }
  }
  // Models of the fit's count from along each chain (the least chi2 of each
  // eighth of its record, and its best), polished by the fit's own solver: at
  // the default threshold the sharpened likelihood is wide, and its models
  // visit a deeper minimum without reaching its bottom.
  const auto polish = [&](const posterior_sample& m) {
    problem q = best_p;
    std::vector<double> x(q.x.size());
    const earth e = earth::from_depths(m.rho, m.depth);
    for (std::size_t k = 0; k < nl; ++k) x[k] = portable::log(e.rho[k]);
    for (std::size_t k = 0; k + 1 < nl; ++k) x[nl + k] = portable::log(e.thk[k]);
    for (std::size_t k = 0; k < m.shifts.size() && 2 * nl - 1 + k < x.size(); ++k)
      x[2 * nl - 1 + k] = portable::log(m.shifts[k]);
    q.set_x(x);
    out.best_chi2 = std::min(out.best_chi2, solve(q, o.max_evaluations).chi2);
  };
  constexpr std::size_t blocks = 8;
  for (const auto& c : chains) {
    if (c.best.rho.size() == nl) polish(c.best);
    for (std::size_t b = 0; b < blocks; ++b) {
      const posterior_sample* least = nullptr;
      for (std::size_t i = b * c.kept.size() / blocks; i < (b + 1) * c.kept.size() / blocks; ++i)
        if (c.kept[i].rho.size() == nl && (!least || c.kept[i].chi2 < least->chi2)) least = &c.kept[i];
      if (least) polish(*least);
    }
  }
  // Lower by a hundredth of the threshold or more: the solver's own
  // tolerance leaves the fit as far above its minimum's bottom.
  out.deeper = out.best_chi2 < best.chi2 - std::max(1e-3, 0.01 * dchi2);
  return out;
}

}  // namespace vescurve::stages
