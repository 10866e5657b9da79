// The sampler's prior (sampler/prior.h).
#include "sampler/prior.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "sampler/moves.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

namespace {

const double log_root_two_pi = 0.5 * portable::log(2 * 3.14159265358979323846);

}  // namespace

double log_jump(const sampling& s, double a, double b) {
  const double w = s.hi_rho - s.lo_rho;
  if (s.jump_sd == 0) return -portable::log(w);
  // The folded step's density is the normal's at every image of b: b and
  // its mirror in the lower end, each shifted by whole periods of 2 W.
  // Images farther than 40 steps past the nearest weigh under e^-800 of it.
  const double x = a - s.lo_rho, y = b - s.lo_rho, sd = s.jump_sd;
  const int n = 2 + static_cast<int>(std::min(20 * sd / w, 1e4));
  double least = std::numeric_limits<double>::infinity();
  for (int i = -n; i <= n; ++i)
    for (const double t : {y - x + 2 * i * w, y + x + 2 * i * w}) least = std::min(least, 0.5 * (t / sd) * (t / sd));
  double sum = 0;
  for (int i = -n; i <= n; ++i)
    for (const double t : {y - x + 2 * i * w, y + x + 2 * i * w}) {
      const double e = least - 0.5 * (t / sd) * (t / sd);
      if (e > -746) sum += portable::exp(e);  // below, the exponential is 0
    }
  return portable::log(sum) - least - portable::log(sd) - log_root_two_pi;
}

double fold(const sampling& s, double v) {
  const double w = s.hi_rho - s.lo_rho;
  double t = std::fmod(v - s.lo_rho, 2 * w);  // exact
  if (t < 0) t += 2 * w;
  if (t > w) t = 2 * w - t;
  return s.lo_rho + t;
}

bool interfaces_fit(const sampling& s, std::size_t m) {
  return m == 0 || s.hi_z - s.lo_z - static_cast<double>(m - 1) * s.min_gap > 0;
}

double log_interfaces_birth(const sampling& s, std::size_t m) {
  if (s.min_gap == 0) return 0;
  const double l = s.hi_z - s.lo_z, g = s.min_gap, md = static_cast<double>(m);
  const double before = m == 0 ? 0 : md * portable::log(l - (md - 1) * g);
  return portable::log(l) + before - (md + 1) * portable::log(l - md * g);
}

void draw_prior(const sampling& s, generator& g, std::vector<double>& u, std::vector<double>& lr) {
  // The layer count: P(k) proportional to r^(k - 1) over the counts whose
  // interfaces fit.
  std::vector<double> weight;
  double w = 1, total = 0;
  for (int k = 1; k <= s.options.max_layers && interfaces_fit(s, static_cast<std::size_t>(k - 1)); ++k) {
    weight.push_back(w);
    total += w;
    w *= s.layer_ratio;
  }
  const double r = g.uniform() * total;
  std::size_t k = 1;
  double upto = weight[0];
  while (k < weight.size() && r >= upto) upto += weight[k++];
  // m ordered interfaces at least g apart: m ordered uniform points over the
  // range less the m - 1 gaps, the i-th moved down by i gaps.
  const std::size_t m = k - 1;
  const double span = s.hi_z - s.lo_z - (m ? static_cast<double>(m - 1) : 0.0) * s.min_gap;
  u.clear();
  for (std::size_t i = 0; i < m; ++i) u.push_back(g.uniform(0, span));
  std::sort(u.begin(), u.end());
  for (std::size_t i = 0; i < m; ++i) u[i] = s.lo_z + u[i] + static_cast<double>(i) * s.min_gap;
  lr.clear();
  lr.push_back(g.uniform(s.lo_rho, s.hi_rho));
  for (std::size_t i = 1; i < k; ++i)
    lr.push_back(s.jump_sd == 0 ? g.uniform(s.lo_rho, s.hi_rho) : fold(s, lr.back() + s.jump_sd * g.normal()));
}

}  // namespace vescurve::stages
