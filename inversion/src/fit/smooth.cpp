// Occam's smooth model: many thin layers of fixed thickness, the largest
// roughness weight whose fit reaches chi2 = N.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

inversion_result smooth(const std::vector<obs>& data, const invert_options& o) {
  const int nl = o.smooth_layers;
  const auto n = static_cast<std::size_t>(nl);
  std::vector<obs> sorted = data;
  std::sort(sorted.begin(), sorted.end(), [](const obs& a, const obs& b) { return a.reach < b.reach; });
  // Interfaces log-uniform between AB/2_min / 2 and AB/2_max / 2.
  std::vector<double> x(2 * n - 1);
  double mean = 0;
  for (const auto& r : data) mean += portable::log(r.rhoa);
  mean /= static_cast<double>(data.size());
  const double z0 = portable::log(sorted.front().reach / 2), z1 = portable::log(sorted.back().reach / 2);
  double above = 0;
  for (std::size_t k = 0; k < n; ++k) x[k] = mean;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double z = portable::exp(z0 + (z1 - z0) * static_cast<double>(k) / static_cast<double>(n - 2));
    x[n + k] = portable::log(z - above);
    above = z;
  }
  problem p = make_problem(data, o, nl, true, x);
  const double target = static_cast<double>(data.size());
  // Occam: the largest roughness weight whose fit reaches chi2 = N.  Down a
  // grid of weights, warm-started, then bisected in log weight.
  constexpr double first = 4, last_tried = -4, step = 0.5;  // log10 of the weight
  bool found = false, any_bad = false;
  double ok_lambda = first, bad_lambda = first, goal = target;
  fit ok_fit, last;
  std::vector<std::pair<double, fit>> grid;  // every weight tried, and its fit
  for (double e = first; e >= last_tried; e -= step) {
    p.sqrt_lambda = std::sqrt(portable::exp10(e));
    last = solve(p, o.max_evaluations);
    grid.emplace_back(e, last);
    if (o.progress) o.progress(0.7 * (first - e + step) / (first - last_tried + step));
    if (last.chi2 <= target) {
      found = true;
      ok_lambda = e;
      ok_fit = last;
      break;
    }
    any_bad = true;
    bad_lambda = e;
  }
  std::string note;
  if (!found) {
    // chi2 = N is out of reach (the errors are understated, or the data hold
    // what no layered earth explains): the smoothest model whose misfit is
    // within 5% of the least reached, as Occam's users choose it, rather
    // than the roughest, which fits the noise and runs to the limits.
    double least = std::numeric_limits<double>::infinity();
    for (const auto& g : grid) least = std::min(least, g.second.chi2);
    goal = 1.05 * least;
    std::size_t i = 0;
    while (i + 1 < grid.size() && !(grid[i].second.chi2 <= goal)) ++i;
    ok_lambda = grid[i].first;
    ok_fit = grid[i].second;
    any_bad = i > 0;
    bad_lambda = i > 0 ? grid[i - 1].first : first;
    note = "; chi2/N = 1 is out of reach, the smoothest model within 5% of the least misfit is shown";
  }
  inversion_result r;
  if (any_bad) {
    double a = ok_lambda, b = bad_lambda;  // a fits, b does not
    for (int i = 0; i < 6; ++i) {
      const double m = 0.5 * (a + b);
      p.x = ok_fit.x;
      p.sqrt_lambda = std::sqrt(portable::exp10(m));
      const fit f = solve(p, o.max_evaluations);
      if (o.progress) o.progress(0.7 + 0.05 * (i + 1));
      if (f.chi2 <= goal) {
        a = m;
        ok_fit = f;
      } else {
        b = m;
      }
    }
    ok_lambda = a;
  }
  p.sqrt_lambda = std::sqrt(portable::exp10(ok_lambda));
  finish_result(p, ok_fit, r);
  r.lambda = portable::exp10(ok_lambda);
  r.reason += note;
  r.starts = 1;
  return r;
}

}  // namespace vescurve::stages
