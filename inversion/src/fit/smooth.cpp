// Occam's smooth model: many thin layers of fixed thickness, the largest
// roughness weight whose fit reaches chi2 = N at the errors scaled by the
// noise the layered fits estimate.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/cancellation.h"
#include "fit/fit.h"
#include "fit/occam.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

std::vector<double> smooth_start(const std::vector<obs>& data, double shortest, double longest, int nl) {
  const auto n = static_cast<std::size_t>(nl);
  // Interfaces log-uniform between AB/2_min / 2 and AB/2_max / 2; the one
  // interface of two layers midway between them.
  std::vector<double> x(2 * n - 1);
  double mean = 0;
  for (const auto& r : data) mean += portable::log(r.rhoa);
  mean /= static_cast<double>(data.size());
  double z0 = portable::log(shortest / 2), z1 = portable::log(longest / 2);
  if (z1 - z0 < portable::log(2.0)) {
    // Spacings within a factor of 2 (one spacing repeated, say): a decade
    // about them, so that every layer has a thickness, in float too.
    const double mid = 0.5 * (z0 + z1), half = 0.5 * portable::log(10.0);
    z0 = mid - half;
    z1 = mid + half;
  }
  double above = 0;
  for (std::size_t k = 0; k < n; ++k) x[k] = mean;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double span = z1 - z0;
    const double z = portable::exp(z0 + (n > 2 ? span * static_cast<double>(k) / static_cast<double>(n - 2) : span * 0.5));
    x[n + k] = portable::log(z - above);
    above = z;
  }
  return x;
}

inversion_result smooth(const std::vector<obs>& data, const invert_options& o, double scale2) {
  const auto [shortest, longest] =
      std::minmax_element(data.begin(), data.end(), [](const obs& a, const obs& b) { return a.reach < b.reach; });
  problem p = make_problem(data, o, o.smooth_layers, true, smooth_start(data, shortest->reach, longest->reach, o.smooth_layers));
  // Occam down the grid of weights, warm-started, then bisected in log
  // weight; each bisection starts from the weight chosen so far.
  occam_options w;
  w.bisections = 6;
  std::vector<fit> fits;
  const double target = scale2 * static_cast<double>(data.size());
  const occam_choice c = occam_search(w, target, [&](const occam_trial& t) {
    poll(o.cancelled);
    if (t.bisection) p.x = fits[t.from].x;
    p.sqrt_lambda = std::sqrt(portable::exp10(t.log10_weight));
    fits.push_back(solve(p, o.max_evaluations));
    if (o.progress)
      o.progress(t.bisection ? 0.7 + 0.05 * (t.step + 1) : 0.7 * (w.first - t.log10_weight + w.step) / (w.first - w.last + w.step));
    return fits.back().chi2;
  });
  inversion_result r;
  p.sqrt_lambda = std::sqrt(portable::exp10(c.log10_weight));
  finish_result(p, fits[c.chosen], r);
  r.lambda = portable::exp10(c.log10_weight);
  r.noise_scale = std::sqrt(scale2);
  if (!c.reached)
    r.reason += std::string("; chi2/N = ") + (scale2 > 1 ? "the noise scale squared" : "1") +
                " is out of reach, the smoothest model within 5% of the least misfit is shown";
  r.starts = 1;
  return r;
}

}  // namespace vescurve::stages
