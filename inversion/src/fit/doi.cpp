// The depth of investigation: the readings' cumulated sensitivity to a thin-
// layer copy of the fitted earth, and the depths where it reaches the two
// thresholds.
#include "fit/doi.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "vescurve/arrays.h"
#include "vescurve/model.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

namespace {

// Thin layers a decade, and the most boundaries the model takes.
constexpr double per_decade = 12;
constexpr std::size_t most_boundaries = static_cast<std::size_t>(max_layers) - 1;

// The thin layers' boundaries: log-spaced from a tenth of the shortest reach
// to a hundred times the longest, and each fitted interface within them moved onto
// the boundary nearest it (one interface a boundary), so that the thin
// layers copy the fitted earth where its layers are thicker than a step.
std::vector<double> boundaries(const std::vector<obs>& data, const std::vector<double>& interfaces) {
  double shortest = std::numeric_limits<double>::infinity(), longest = 0;
  for (const auto& d : data) shortest = std::min(shortest, d.reach), longest = std::max(longest, d.reach);
  const double top = shortest / 10, bottom = longest * 100;
  const double decades = std::max(2.0, std::log10(bottom / top));
  const auto count = std::min(most_boundaries, static_cast<std::size_t>(std::ceil(per_decade * decades)) + 1);
  const double step = portable::log(bottom / top) / static_cast<double>(count - 1);
  std::vector<double> z(count);
  for (std::size_t k = 0; k < count; ++k) z[k] = top * portable::exp(step * static_cast<double>(k));
  std::vector<char> moved(count, 0);
  for (const double d : interfaces) {
    if (!(d > top && d < bottom)) continue;
    const auto k = static_cast<std::size_t>(std::lround(portable::log(d / top) / step));
    if (k < count && !moved[k]) z[k] = d, moved[k] = 1;
  }
  return z;
}

// The mean ln rho of the earth between depths a and b, weighted by
// thickness (the layer at a where b is not below it).
double mean_log_rho(const std::vector<double>& log_rho, const std::vector<double>& interfaces, double a, double b) {
  const auto layer_at = [&](double z) {
    return static_cast<std::size_t>(std::upper_bound(interfaces.begin(), interfaces.end(), z) - interfaces.begin());
  };
  if (!(b > a)) return log_rho[layer_at(a)];
  double sum = 0, from = a;
  for (std::size_t k = layer_at(a); k < log_rho.size() && from < b; ++k) {
    const double to = k < interfaces.size() ? std::min(b, interfaces[k]) : b;
    if (to > from) sum += log_rho[k] * (to - from);
    from = std::max(from, to);
  }
  return sum / (b - a);
}

}  // namespace

cumulated_sensitivity sensitivity_of(array_kind a, const std::vector<obs>& data, const earth& e, double error_scale) {
  cumulated_sensitivity c;
  if (data.empty() || e.rho.empty()) return c;
  const std::vector<double> interfaces = e.depths(), log_rho = e.log_rho();
  const std::vector<double> z = boundaries(data, interfaces);
  const std::size_t nl = z.size() + 1, np = 2 * nl - 1, n = data.size();
  std::vector<double> rho(nl), thk(nl - 1);
  double above = 0;
  for (std::size_t k = 0; k < nl; ++k) {
    const double below = k + 1 < nl ? z[k] : above;
    rho[k] = portable::exp(mean_log_rho(log_rho, interfaces, above, below));
    if (k + 1 < nl) thk[k] = z[k] - above;
    above = below;
  }
  std::vector<double> jac(n * np);
  if (general_of(data)) {
    std::vector<electrodes> at;
    for (const auto& d : data) at.push_back(d.at);
    std::vector<double> rhoa(n);
    apparent_resistivity_jacobian(rho, thk, at, rhoa, jac);
  } else {
    std::vector<float> rf(rho.begin(), rho.end()), tf(nl - 1), ab, rhoa(n);
    for (std::size_t k = 0; k + 1 < nl; ++k) tf[k] = static_cast<float>(thk[k]);
    for (const auto& d : data) ab.push_back(static_cast<float>(d.reach));
    appres_jacobian(ym10_filter, rf, tf, ab, rhoa, jac);
  }
  c.depth.assign(nl, 0.0);
  for (std::size_t k = 1; k < nl; ++k) c.depth[k] = z[k - 1];
  c.cumulated.assign(nl, 0.0);
  if (signed_sensitivity(a)) {
    // Each reading's sensitivity to everything below a boundary, the sum of
    // the thin layers' below it with their signs; the readings' together as
    // the root of the sum of squares, and the most of it at or below each
    // boundary, so that it never grows with depth.
    for (std::size_t i = 0; i < n; ++i) {
      const double sigma = data[i].error * error_scale;
      double below = 0;
      for (std::size_t k = nl; k-- > 0;) {
        const double g = jac[i * np + k] / sigma;
        if (std::isfinite(g)) below += g;
        c.cumulated[k] += below * below;
      }
    }
    double most = 0;
    for (std::size_t k = nl; k-- > 0;) c.cumulated[k] = most = std::max(most, std::sqrt(c.cumulated[k]));
    return c;
  }
  // Each thin layer's sensitivity, summed over the readings; cumulated from
  // the bottom, the sum of a constant sensitivity per unit depth over the
  // thickness of each thin layer below.
  std::vector<double> layer(nl, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double sigma = data[i].error * error_scale;
    for (std::size_t k = 0; k < nl; ++k) {
      const double g = std::abs(jac[i * np + k]) / sigma;
      if (std::isfinite(g)) layer[k] += g;
    }
  }
  double sum = 0;
  for (std::size_t k = nl; k-- > 0;) c.cumulated[k] = sum += layer[k];
  return c;
}

depth_of_investigation doi_of(const std::vector<obs>& data, const inversion_result& r) {
  earth e;
  for (const auto& l : r.layers) e.rho.push_back(l.rho);
  for (std::size_t k = 0; k + 1 < r.layers.size(); ++k) e.thk.push_back(r.layers[k].thk);
  return investigation_depths(sensitivity_of(r.array, data, e, r.noise_scale), thresholds_of(r.array));
}

}  // namespace vescurve::stages

namespace vescurve {

double depth_at(const cumulated_sensitivity& c, double threshold) {
  const std::size_t m = c.cumulated.size();
  if (m == 0 || !(c.cumulated[0] >= threshold)) return 0;
  if (c.cumulated[m - 1] >= threshold) return c.depth[m - 1];
  // The last boundary at or above the threshold: the depth lies in the thin
  // layer below it.
  std::size_t k = 0;
  while (k + 1 < m && c.cumulated[k + 1] >= threshold) ++k;
  const double span = c.cumulated[k] - c.cumulated[k + 1];
  const double f = span > 0 ? (c.cumulated[k] - threshold) / span : 0;
  return c.depth[k] + f * (c.depth[k + 1] - c.depth[k]);
}

depth_of_investigation investigation_depths(const cumulated_sensitivity& c, doi_thresholds t) {
  return {depth_at(c, t.likely), depth_at(c, t.possible)};
}

expected<cumulated_sensitivity> sensitivity(array_kind a, const std::vector<reading>& readings, const earth& e,
                                            double error_scale) {
  if (auto v = validate_earth(e.rho, e.thk); !v) return v.failure();
  auto data = stages::observations(readings, a, false, std::nullopt);
  if (!data) return data.failure();
  return stages::sensitivity_of(a, *data, e, error_scale);
}

}  // namespace vescurve
