// Occam's search for the roughness weight (occam.h).
#include "fit/occam.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vescurve::stages {

occam_choice occam_search(const occam_options& o, double target,
                          const std::function<double(const occam_trial&)>& solve_at) {
  occam_choice c;
  std::vector<double> weights, chi2s;
  // Down the grid until a weight reaches N.
  for (double w = o.first; w >= o.last; w -= o.step) {
    occam_trial t;
    t.log10_weight = w;
    t.number = chi2s.size();
    t.from = chi2s.empty() ? occam_trial::npos : chi2s.size() - 1;
    t.step = static_cast<int>(chi2s.size());
    weights.push_back(w);
    chi2s.push_back(solve_at(t));
    if (chi2s.back() <= target) {
      c.reached = true;
      break;
    }
  }
  // The smoothest that meets the goal.
  double least = std::numeric_limits<double>::infinity();
  for (const double x : chi2s) least = std::min(least, x);
  const double goal = c.reached ? target : o.within * least;
  const auto meets = [&](double x) { return x <= goal || (o.within_also_when_reached && x <= o.within * least); };
  std::size_t pick = 0;
  while (pick + 1 < chi2s.size() && !meets(chi2s[pick])) ++pick;
  c.chosen = pick;
  c.log10_weight = weights[pick];
  if (pick == 0 || o.bisections <= 0) return c;
  // Between the chosen weight, which meets the goal, and the smoother one
  // before it, which does not.
  double a = weights[pick], b = weights[pick - 1];
  std::size_t number = chi2s.size();
  for (int i = 0; i < o.bisections; ++i, ++number) {
    occam_trial t;
    t.log10_weight = 0.5 * (a + b);
    t.number = number;
    t.from = c.chosen;
    t.bisection = true;
    t.step = i;
    if (meets(solve_at(t))) {
      a = t.log10_weight;
      c.chosen = t.number;
    } else {
      b = t.log10_weight;
    }
  }
  c.log10_weight = a;
  return c;
}

}  // namespace vescurve::stages
