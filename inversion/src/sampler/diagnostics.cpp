// Split R-hat and the effective sample size over one spread of the chains.
#include "sampler/diagnostics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "vescurve/portable_math.h"

namespace vescurve::stages {

namespace {

double mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

// The chains' means, W (the mean of their variances, n - 1 the divisor),
// and the sum of squares of their means about the grand mean, which is B
// times (m - 1) / n.
struct spread {
  std::size_t m = 0, n = 0;  // chains, draws a chain
  std::vector<double> means;
  double within = 0;
  double squares = 0;
};

spread spread_of(const draws& chains) {
  spread s;
  s.m = chains.size();
  s.n = chains.front().size();
  std::vector<double> vars;
  for (const auto& c : chains) {
    const double m = mean(c);
    double v = 0;
    for (double x : c) v += (x - m) * (x - m);
    s.means.push_back(m);
    vars.push_back(v / static_cast<double>(s.n - 1));
  }
  const double grand = mean(s.means);
  for (double m : s.means) s.squares += (m - grand) * (m - grand);
  s.within = mean(vars);
  return s;
}

// var+ of BDA3 11.4: the pooled estimate of the quantity's variance.
double var_plus(const spread& s, double b) {
  const auto n = static_cast<double>(s.n);
  return (static_cast<double>(s.n - 1) / n) * s.within + b / n;
}

}  // namespace

draws split_chains(const draws& chains) {
  draws halves;
  for (const auto& c : chains) {
    const auto n = static_cast<std::ptrdiff_t>(c.size() / 2);
    halves.emplace_back(c.begin(), c.begin() + n);
    halves.emplace_back(c.begin() + n, c.begin() + 2 * n);
  }
  return halves;
}

// B here takes n / (m - 1) as one factor, and the ESS's takes n then
// m - 1: each as the figures reported have always been computed.
double rhat(const draws& chains) {
  if (chains.empty() || chains.front().size() / 2 < 2) return std::numeric_limits<double>::quiet_NaN();
  const spread s = spread_of(split_chains(chains));
  const double b = s.squares * (static_cast<double>(s.n) / static_cast<double>(s.m - 1));
  if (s.within == 0) return b == 0 ? 1.0 : std::numeric_limits<double>::infinity();
  return std::sqrt(var_plus(s, b) / s.within);
}

double ess(const draws& chains) {
  if (chains.empty() || chains.front().size() < 4) return std::numeric_limits<double>::quiet_NaN();
  const spread s = spread_of(chains);
  const std::size_t m = s.m, n = s.n;
  const double b = m > 1 ? s.squares * static_cast<double>(n) / static_cast<double>(m - 1) : 0;
  const double plus = var_plus(s, b);
  if (!(plus > 0)) return static_cast<double>(m * n);
  // The autocorrelation at lag t from the chains' mean autocovariance.
  const auto rho_at = [&](std::size_t t) {
    double acov = 0;
    for (std::size_t c = 0; c < m; ++c) {
      double sum = 0;
      for (std::size_t i = 0; i + t < n; ++i) sum += (chains[c][i] - s.means[c]) * (chains[c][i + t] - s.means[c]);
      acov += sum / static_cast<double>(n);
    }
    acov /= static_cast<double>(m);
    return 1 - (s.within - acov) / plus;
  };
  // Geyer's initial positive sequence of pairs, made monotone.
  double tau = -1, previous = std::numeric_limits<double>::infinity();
  for (std::size_t t = 0; t + 1 < n; t += 2) {
    double pair = rho_at(t) + rho_at(t + 1);
    if (!(pair > 0)) break;
    pair = std::min(pair, previous);
    previous = pair;
    tau += 2 * pair;
  }
  // Stan's floor on tau: an ESS of at most m n log10(m n).
  return static_cast<double>(m * n) / std::max(tau, portable::log(10.0) / portable::log(static_cast<double>(m * n)));
}

}  // namespace vescurve::stages
