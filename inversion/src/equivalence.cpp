// The equivalence ranges: for each free parameter, how far it can go from
// the best fit before the best misfit the other parameters can reach with it
// held there (its profile) rises by dchi2.  Each side is walked out in steps
// that double, from the last profile fit (a continuation), and the crossing
// is found by bisection.
#include <cmath>
#include <string>
#include <vector>

#include "stages.h"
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

std::vector<equivalence_range> equivalence_ranges(const problem& best_p, const fit& best, double dchi2,
                                                  int evaluations) {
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

}  // namespace vescurve::stages
