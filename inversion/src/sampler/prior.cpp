// The sampler's prior (sampler/prior.h).
#include "sampler/prior.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <vector>

#include "sampler/moves.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

namespace {

const double log_root_two_pi = 0.5 * portable::log(2 * 3.14159265358979323846);

}  // namespace

namespace {

// The folded step's log density, computed.
double folded_step(double lo_rho, double hi_rho, double sd, double log_sd, double a, double b) {
  const double w = hi_rho - lo_rho;
  // The folded step's density is the normal's at every image of b: b and
  // its mirror in the lower end, each shifted by whole periods of 2 W.
  // Images farther than 40 steps past the nearest weigh under e^-800 of it.
  const double x = a - lo_rho, y = b - lo_rho;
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
  return portable::log(sum) - least - log_sd - log_root_two_pi;
}

// The last steps' densities on this thread, by their ends' bits: a move
// asks for the current model's steps beside the layers it changes, which
// the moves before it asked for too (one value to the next, then back when
// a proposal is rejected).  The value is the function's, so the bits are.
struct jump_memo {
  static constexpr std::size_t size = 256;
  struct entry {
    std::uint64_t a, b;
    double value;
    bool filled = false;
  };
  double lo_rho = 0, hi_rho = 0, sd = 0, log_sd = 0;
  entry at[size];
};

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

}  // namespace

double log_jump(const sampling& s, double a, double b) {
  const double w = s.hi_rho - s.lo_rho;
  if (s.jump_sd == 0) return -portable::log(w);
  thread_local jump_memo memo;
  if (bits(memo.lo_rho) != bits(s.lo_rho) || bits(memo.hi_rho) != bits(s.hi_rho) || bits(memo.sd) != bits(s.jump_sd)) {
    memo.lo_rho = s.lo_rho;
    memo.hi_rho = s.hi_rho;
    memo.sd = s.jump_sd;
    memo.log_sd = portable::log(s.jump_sd);
    for (jump_memo::entry& e : memo.at) e.filled = false;
  }
  const std::uint64_t ka = bits(a), kb = bits(b);
  std::uint64_t h = (ka ^ (kb * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull;
  jump_memo::entry& e = memo.at[(h >> 56) % jump_memo::size];
  if (e.filled && e.a == ka && e.b == kb) return e.value;
  e = {ka, kb, folded_step(s.lo_rho, s.hi_rho, s.jump_sd, memo.log_sd, a, b), true};
  return e.value;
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
