// The sampler's parts alone: its convergence diagnostics against values
// computed independently, and its moves, each one's proposal, the density
// its acceptance assumes, and the table that chooses among them.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/readings.h"
#include "sampler/chains.h"
#include "sampler/diagnostics.h"
#include "sampler/moves.h"
#include "sampler/prior.h"

namespace {

using namespace vescurve;
using namespace vescurve::stages;

draws of(const std::vector<std::vector<int>>& chains) {
  draws out;
  for (const auto& c : chains) out.emplace_back(c.begin(), c.end());
  return out;
}

TEST(Diagnostics, SplitChainsHalvesEachLeavingOutAnOddChainsLastDraw) {
  const draws halves = split_chains(of({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}));
  EXPECT_EQ(halves, of({{1, 2}, {3, 4}, {6, 7}, {8, 9}}));
  EXPECT_EQ(split_chains(of({{1, 2, 3, 4}})), of({{1, 2}, {3, 4}}));
}

// Integer chains, so that both computations start from the same exact
// numbers.  The references are tests/diagnostics_reference.py's output, run
// once: exact rational arithmetic after BDA3 11.4 for split R-hat and after
// Stan's definition for the ESS (Geyer's initial monotone sequence, tau at
// least 1 / log10(m n)), the square root and logarithm to 40 digits.
TEST(Diagnostics, MatchAnIndependentComputation) {
  struct case_ {
    const char* name;
    std::vector<std::vector<int>> chains;
    double rhat, ess;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<case_> cases = {
      {"mixing",
       {{3, 7, 1, 8, 4, 6, 2, 9, 5, 5, 0, 7},
        {6, 2, 8, 3, 9, 1, 5, 4, 7, 2, 6, 3},
        {4, 4, 9, 0, 6, 7, 3, 5, 8, 1, 2, 6},
        {5, 8, 2, 6, 1, 9, 4, 3, 7, 6, 0, 5}},
       0.9219213360905311, 80.69957939402819},
      // Odd chains: split R-hat leaves out the last draws (9, 9, -9), the ESS not.
      {"apart",
       {{1, 3, 2, 4, 3, 5, 2, 3, 4, 1, 2, 3, 9},
        {2, 4, 3, 1, 2, 5, 4, 3, 2, 3, 1, 4, 9},
        {7, 9, 8, 6, 9, 7, 8, 10, 6, 8, 9, 7, -9}},
       2.209590058998022, 9.316887312568037},
      // Anticorrelated: the ESS at Stan's cap, m n log10(m n).
      {"alternating",
       {{3, -3, 2, -3, 3, -2, 3, -3, 2, -2}, {-2, 3, -3, 2, -3, 3, -2, 2, -3, 3}},
       0.9171408718582107, 26.020599913279625},
      {"sticky",
       {{1, 1, 1, 2, 2, 2, 2, 5, 5, 5, 4, 4, 4, 4, 1, 1}, {6, 6, 6, 6, 3, 3, 3, 2, 2, 2, 2, 2, 5, 5, 5, 6}},
       1.118349772964284, 8.043416166809482},
      {"one chain", {{2, 5, 3, 6, 4, 7, 5, 8, 6, 9}}, 1.6124515496597098, 10.0},
      {"shortest", {{1, 2, 4, 3}, {2, 2, 5, 1}}, 0.9329364235414814, 7.224719895935548},
      // Each chain constant, the chains apart: W is 0.
      {"constant apart", {{1, 1, 1, 1, 1, 1}, {4, 4, 4, 4, 4, 4}}, inf, 1.0909090909090908},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const draws d = of(c.chains);
    if (std::isinf(c.rhat))
      EXPECT_EQ(rhat(d), c.rhat);
    else
      EXPECT_NEAR(rhat(d), c.rhat, 1e-12 * c.rhat);
    EXPECT_NEAR(ess(d), c.ess, 1e-12 * c.ess);
  }
}

TEST(Diagnostics, DegenerateChains) {
  // Every draw the same: converged as far as anything can tell, every draw
  // independent.
  EXPECT_EQ(rhat(draws{{2.5, 2.5, 2.5, 2.5}, {2.5, 2.5, 2.5, 2.5}}), 1.0);
  EXPECT_EQ(ess(draws{{2.5, 2.5, 2.5, 2.5}, {2.5, 2.5, 2.5, 2.5}}), 8.0);
  // Too short: halves of under 2 draws, chains of under 4; no chains.
  for (const draws& d : {draws{{1, 2, 3}, {3, 2, 1}}, draws{{1}, {2}}, draws{}}) {
    EXPECT_TRUE(std::isnan(rhat(d)));
    EXPECT_TRUE(std::isnan(ess(d)));
  }
  EXPECT_FALSE(std::isnan(rhat(draws{{1, 2, 3, 4}, {4, 3, 2, 1}})));
}

// A prior of ln rho over [0, ln 1000], ln z over [0, ln 100], the noise
// factor and one shift, with the sampler's own widths of them and the
// default prior's shape.
sampling prior(int max_layers, int shifts) {
  sampling s;
  s.options.max_layers = max_layers;
  s.options.noise_scale = true;
  s.layer_ratio = prior_layer_ratio;
  s.jump_sd = prior_jump_sd;
  s.min_gap = std::log(1 + prior_min_thickness);
  s.shifts = shifts;
  s.lo_rho = 0;
  s.hi_rho = std::log(1000.0);
  s.lo_z = 0;
  s.hi_z = std::log(100.0);
  s.lo_noise = std::log(sampling::noise_low);
  s.hi_noise = std::log(sampling::noise_high);
  s.lo_shift = std::log(sampling::shift_low);
  s.hi_shift = std::log(sampling::shift_high);
  s.step_z = sampling::depth_step_share * (s.hi_z - s.lo_z);
  s.step_rho = sampling::rho_step_share * (s.hi_rho - s.lo_rho);
  s.birth_rho = sampling::birth_step_share * (s.hi_rho - s.lo_rho);
  return s;
}

const move_rule& rule(const std::vector<move_rule>& table, const std::string& name) {
  return *std::find_if(table.begin(), table.end(), [&](const move_rule& m) { return m.name == name; });
}

TEST(Moves, TheTableHoldsTheMovesTheOptionsEnable) {
  struct case_ {
    bool noise;
    int shifts;
    std::vector<std::string> names;
  };
  const std::vector<std::string> always = {"birth", "death", "move", "resistivity", "slide"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> v = always;
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  for (const auto& c : {case_{false, 0, always}, case_{true, 0, with({"noise"})}, case_{false, 2, with({"shift"})},
                        case_{true, 1, with({"noise", "shift"})}}) {
    sample_options o;
    o.noise_scale = c.noise;
    const auto table = move_table(o, c.shifts);
    std::vector<std::string> names;
    for (const auto& m : table) {
      names.emplace_back(m.name);
      EXPECT_EQ(m.curve, names.back() != "noise");
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(move_list(o, c.shifts), c.names);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(move_index(o, c.shifts, names[i]), static_cast<int>(i));
    EXPECT_EQ(move_index(o, c.shifts, "swap"), static_cast<int>(names.size()));
    EXPECT_EQ(move_index(o, c.shifts, "jump"), -1);
  }
}

TEST(Moves, ChoiceFollowsTheWeights) {
  // Unit weights draw what g.below(n) would: the chains' bits rest on it.
  const auto table = move_table(sample_options{}, 3);
  generator a(5), b(5);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(choose(table, a), static_cast<std::size_t>(b.below(static_cast<int>(table.size()))));
  // Other weights, in proportion.
  auto weighted = table;
  for (std::size_t i = 0; i < weighted.size(); ++i) weighted[i].weight = static_cast<double>(i + 1);
  std::vector<double> count(weighted.size());
  const int n = 150000;
  for (int i = 0; i < n; ++i) count[choose(weighted, a)] += 1;
  for (std::size_t i = 0; i < count.size(); ++i) {
    const double p = static_cast<double>(i + 1) / static_cast<double>(count.size() * (count.size() + 1) / 2);
    EXPECT_NEAR(count[i] / n, p, 5 * std::sqrt(p * (1 - p) / n)) << i;
  }
}

// Birth's log q must be the density its draws come from: the histogram of
// a new layer's ln rho against the mixture exp(birth_term) / W, integrated
// over each bin by Simpson's rule.
TEST(Moves, BirthDrawsFromTheDensityItsRatioAssumes) {
  const sampling s = prior(3, 0);
  const auto table = move_table(s.options, 0);
  const move_rule& birth = rule(table, "birth");
  state x;
  x.lr = {0.35 * s.hi_rho};
  const double widen = 1.5, sb = s.birth_rho * widen, w = s.hi_rho - s.lo_rho;
  const std::size_t bins = 100;
  const int n = 400000;
  std::vector<double> hist(bins);
  generator g(11);
  for (int i = 0; i < n; ++i) {
    const proposal p = birth.propose(x, s, widen, g);
    ASSERT_EQ(p.at, 0u);
    if (p.inside) hist[std::min(bins - 1, static_cast<std::size_t>((p.value - s.lo_rho) / w * bins))] += 1;
  }
  const auto q = [&](double v) { return std::exp(birth_term(s, v - x.lr[0], sb)) / w; };
  double chi2 = 0;
  for (std::size_t b = 0; b < bins; ++b) {
    const double lo = s.lo_rho + w * static_cast<double>(b) / bins, hi = lo + w / bins;
    const double expected = n * (hi - lo) / 6 * (q(lo) + 4 * q((lo + hi) / 2) + q(hi));
    chi2 += (hist[b] - expected) * (hist[b] - expected) / expected;
  }
  // 99 degrees of freedom: a mean of 99, a spread of 14.
  EXPECT_LT(chi2, 99 + 5 * 14.1);
}

// A birth and the death that undoes it have opposite log q, exactly, at
// every temperature: the pair is reversible.
TEST(Moves, DeathUndoesBirthWithTheOppositeRatio) {
  const sampling s = prior(5, 0);
  const auto table = move_table(s.options, 0);
  const move_rule &birth = rule(table, "birth"), &death = rule(table, "death");
  generator g(3);
  state x;
  x.u = {1.0, 2.5};
  x.lr = {1.0, 4.0, 2.0};
  int checked = 0;
  for (const double widen : {1.0, 2.0, 7.0})
    for (int i = 0; i < 200; ++i) {
      const proposal b = birth.propose(x, s, widen, g);
      if (!b.inside) continue;
      state y = x;
      birth.apply(b, y);
      proposal d;
      do d = death.propose(y, s, widen, g);
      while (d.at != b.at);
      ASSERT_EQ(d.log_q, -b.log_q);
      death.apply(d, y);
      ASSERT_EQ(y.u, x.u);
      ASSERT_EQ(y.lr, x.lr);
      ++checked;
    }
  EXPECT_GT(checked, 300);  // of 600: births nearer an interface than the least gap are outside
}

// From random states, every move's proposal: birth and death change the
// layer count by one, the others one value (slide an interface and the
// layers beside it); moving an interface, the noise factor or a shift has no
// log q; a proposal inside the prior is a model of it (interfaces increasing and
// in range, every value in range); and where none is possible (a full or a
// single layer) the move says so.
TEST(Moves, ProposalsInsideThePriorAreModelsOfIt) {
  const sampling s = prior(4, 2);
  const auto table = move_table(s.options, s.shifts);
  generator g(7);
  const auto in_prior = [&](const state& y) {
    bool ok = y.lr.size() == y.u.size() + 1 && static_cast<int>(y.lr.size()) <= s.options.max_layers &&
              y.ls >= s.lo_noise && y.ls <= s.hi_noise && y.shifts.size() == 2;
    for (std::size_t i = 0; i < y.u.size(); ++i)
      ok = ok && y.u[i] >= s.lo_z && y.u[i] <= s.hi_z && (i == 0 || y.u[i] - y.u[i - 1] > s.min_gap);
    for (double v : y.lr) ok = ok && v >= s.lo_rho && v <= s.hi_rho;
    for (double v : y.shifts) ok = ok && v >= s.lo_shift && v <= s.hi_shift;
    return ok;
  };
  for (const auto& m : table) {
    SCOPED_TRACE(m.name);
    const std::string name = m.name;
    int inside = 0, outside = 0;
    for (int i = 0; i < 3000; ++i) {
      state x;
      draw_prior(s, g, x.u, x.lr);
      const int k = static_cast<int>(x.lr.size());
      x.ls = g.uniform(s.lo_noise, s.hi_noise);
      x.shifts = {g.uniform(s.lo_shift, s.hi_shift), g.uniform(s.lo_shift, s.hi_shift)};
      const double widen = 1 + 3 * g.uniform();
      const proposal p = m.propose(x, s, widen, g);
      if ((name == "birth" && k == 4) || ((name == "death" || name == "move" || name == "slide") && k == 1)) {
        ASSERT_FALSE(p.inside) << k;
        continue;
      }
      if (name != "birth" && name != "death" && name != "resistivity" && name != "slide") {
        EXPECT_EQ(p.log_q, 0.0);
      }
      (p.inside ? inside : outside) += 1;
      if (!p.inside) continue;
      state y = x;
      m.apply(p, y);
      ASSERT_TRUE(in_prior(y));
      const long dk = static_cast<long>(y.lr.size()) - static_cast<long>(x.lr.size());
      ASSERT_EQ(dk, name == "birth" ? 1 : name == "death" ? -1 : 0);
      if (dk != 0) continue;
      // One value changed, the one the move names; slide, an interface and
      // the resistivities beside it.
      const std::size_t changed = static_cast<std::size_t>((y.u != x.u) + (y.lr != x.lr) + (y.ls != x.ls) +
                                                           (y.shifts != x.shifts));
      if (name == "slide") {
        ASSERT_EQ(changed, 2u);
        ASSERT_TRUE(y.u != x.u && y.lr != x.lr);
        std::size_t moved = 0;
        for (std::size_t j = 0; j < x.lr.size(); ++j) moved += y.lr[j] != x.lr[j];
        ASSERT_LE(moved, 2u);
        continue;
      }
      ASSERT_EQ(changed, 1u);
      ASSERT_TRUE(name == "move" ? y.u != x.u
                  : name == "resistivity" ? y.lr != x.lr
                  : name == "noise"       ? y.ls != x.ls
                                          : y.shifts != x.shifts);
    }
    // Each move stays inside the prior, and all but death leave it, some of
    // the time.
    EXPECT_GT(inside, 100);
    if (name == "death")
      EXPECT_EQ(outside, 0);
    else
      EXPECT_GT(outside, 10);
  }
}

// Delayed rejection's second stage keeps the target: for every x, rejected
// y1 and y2, the flow from x to y2 through y1, pi(x) q1(x, y1) (1 - a1(x,
// y1)) q2 a2(x, y1, y2), is the flow back from y2 to x through the same
// y1 (q2 symmetric).  Random log densities and values, with y1 outside the
// support (p1 minus infinity) a tenth of the time, and y1 rejected from x
// as the second stage requires.  A second stage taken with the plain ratio
// pi(y2) / pi(x) fails this.
TEST(Moves, DelayedRejectionBalancesEachPath) {
  std::mt19937_64 rng(33);
  std::normal_distribution<double> z(0, 1);
  std::uniform_real_distribution<double> u(0, 1);
  const double sd1 = 0.3;
  const auto log_q1 = [&](double from, double to) { return -0.5 * (to - from) * (to - from) / (sd1 * sd1); };
  const auto log_reject = [](double from, double to) { return to >= from ? -INFINITY : std::log1p(-std::exp(to - from)); };
  int checked = 0, closed = 0;
  for (int n = 0; n < 20000; ++n) {
    const double v0 = z(rng), v1 = v0 + sd1 * z(rng), v2 = v0 + 0.2 * sd1 * z(rng);
    const double px = 3 * z(rng), p2 = px + 2 * z(rng);
    const bool out = u(rng) < 0.1;
    const double p1 = out ? -INFINITY : px - 3 * u(rng) - 1e-9;  // rejected from x
    const auto flow = [&](double pa, double va, double pb, double vb) {
      const double r = delayed_log_ratio(pa, p1, pb, va, v1, vb, sd1);
      return pa + log_q1(va, v1) + (out ? 0.0 : log_reject(pa, p1)) + std::min(0.0, r);
    };
    const double there = flow(px, v0, p2, v2), back = flow(p2, v2, px, v0);
    if (std::isinf(there) || std::isinf(back)) {
      EXPECT_EQ(there, back) << n;  // a path one way only is no path either way
      ++closed;
      continue;
    }
    EXPECT_NEAR(there, back, 1e-9 * (1 + std::fabs(there))) << n;
    ++checked;
  }
  EXPECT_GT(checked, 10000);
  EXPECT_GT(closed, 1000);  // y1 from y2 taken at once: the path never comes back
}

// Slide's acceptance is the target's ratio alone, as for a symmetric move:
// a Metropolis chain of slide and perturbing a resistivity, each accepted
// so, draws a target density of three layers (independent normals in each
// ln z and ln rho, well inside the prior), its means and spreads, only if
// slide's proposal is symmetric and its Jacobian 1.  Choosing what a layer
// keeps by whether it is the more resistive of two neighbours (so that a
// slide and its reverse may choose differently) moves the means by 0.03 to
// 0.2 here, where the neighbours are often either way round.
TEST(Moves, SlideKeepsATargetDensity) {
  sampling s = prior(3, 0);
  s.jump_sd = 0;  // a flat prior here, so that slide's log q is 0: its prior terms have their own test
  s.min_gap = 0;
  const auto table = move_table(s.options, 0);
  const move_rule &slide = rule(table, "slide"), &perturb = rule(table, "resistivity");
  const std::vector<double> mean_u = {1.5, 3.0}, mean_lr = {3.0, 3.3, 3.0};  // neighbours often either way round
  const double sigma = 0.3;
  const auto log_target = [&](const state& x) {
    double t = 0;
    for (std::size_t i = 0; i < 2; ++i) t -= 0.5 * std::pow((x.u[i] - mean_u[i]) / sigma, 2);
    for (std::size_t i = 0; i < 3; ++i) t -= 0.5 * std::pow((x.lr[i] - mean_lr[i]) / sigma, 2);
    return t;
  };
  generator g(5);
  state x;
  x.u = mean_u;
  x.lr = mean_lr;
  double lx = log_target(x);
  std::vector<double> sum(5), squares(5);
  const int n = 300000;
  long slid = 0;
  for (int step = 0; step < n; ++step) {
    const move_rule& m = g.uniform() < 0.5 ? slide : perturb;
    const double widen = step % 2 ? 1.0 : 2.0;  // as at two temperatures: the step's width is the move's own
    const proposal p = m.propose(x, s, widen, g);
    if (p.inside) {
      ASSERT_EQ(p.log_q, 0.0);
      state y = x;
      m.apply(p, y);
      const double ly = log_target(y);
      if (ly >= lx || g.uniform() < std::exp(ly - lx)) {
        x = y;
        lx = ly;
        slid += &m == &slide;
      }
    }
    const double v[] = {x.u[0], x.u[1], x.lr[0], x.lr[1], x.lr[2]};
    for (std::size_t i = 0; i < 5; ++i) {
      sum[i] += v[i];
      squares[i] += v[i] * v[i];
    }
  }
  EXPECT_GT(slid, n / 20);
  const double means[] = {mean_u[0], mean_u[1], mean_lr[0], mean_lr[1], mean_lr[2]};
  for (std::size_t i = 0; i < 5; ++i) {
    const double m = sum[i] / n, sd = std::sqrt(squares[i] / n - m * m);
    EXPECT_NEAR(m, means[i], 0.02) << i;
    EXPECT_NEAR(sd, sigma, 0.02) << i;
  }
}

// The whole sampler, every move in it, against a brute-force integration of
// the posterior it states, on a sounding small enough to integrate: up to 2
// layers, the chi2 of stages::misfit itself on a grid of every parameter
// (midpoints, finer than the posterior's widths), the integrand the default
// prior (sampler/prior.h): P(2) / P(1) = prior_layer_ratio, ln z uniform
// (one interface: the least gap has none to keep from), the top ln rho
// uniform and the basement's its folded step from it (a prior the defaults
// change must change the integrand too: the flat prior's integrand gives a
// probability of two layers of 0.35 here, the default prior's 0.14).  The
// layer count's probability and the mean ln rho at two depths agree within
// the chains' own scatter (0.02 and 0.01 here).
TEST(Sampler, MatchesABruteForceIntegrationOfASmallPosterior) {
  const std::vector<double> ab2 = {1.47, 3.16, 6.81, 14.7, 31.6, 68.1, 147, 316};
  const std::vector<double> rhoa = {50.3, 51.2, 53.6, 57.1, 62.4, 66.0, 68.9, 70.2};
  std::vector<reading> readings;
  for (std::size_t i = 0; i < ab2.size(); ++i) readings.push_back({ab2[i], rhoa[i], 0.2, 0});
  sample_options o;
  o.max_layers = 2;
  o.rho_range = interval{10, 300};
  o.depth_range = interval{1, 30};
  o.samples = 15000;
  o.temperatures = 2;
  o.threads = 2;
  auto data = observations(readings, array_kind::schlumberger, false, std::nullopt);
  ASSERT_TRUE(data.ok());
  sampling s = make_sampling(*data, o);
  s.layer_ratio = prior_layer_ratio;  // as sample() sets them
  s.jump_sd = prior_jump_sd;
  s.min_gap = std::log(1 + prior_min_thickness);
  grid_memo memo;
  const auto like = [&](const std::vector<double>& lr, const std::vector<double>& u) {
    return std::exp(-0.5 * misfit(s, lr, u, {}, memo));
  };
  const double depths[] = {2.0, 20.0};
  // Each sum: the prior's mean of the likelihood (times ln rho at a depth).
  double one = 0, two = 0, one_at[2] = {0, 0}, two_at[2] = {0, 0};
  const int nr1 = 400, nu = 30, nr = 64;
  const auto mid = [](double lo, double hi, int i, int n) { return lo + (hi - lo) * (i + 0.5) / n; };
  for (int i = 0; i < nr1; ++i) {
    const double lr = mid(s.lo_rho, s.hi_rho, i, nr1), l = like({lr}, {}) / nr1;
    one += l;
    for (double& m : one_at) m += l * lr;
  }
  for (int a = 0; a < nu; ++a)
    for (int b = 0; b < nr; ++b)
      for (int c = 0; c < nr; ++c) {
        const double u = mid(s.lo_z, s.hi_z, a, nu), r1 = mid(s.lo_rho, s.hi_rho, b, nr), r2 = mid(s.lo_rho, s.hi_rho, c, nr);
        const double prior2 = s.layer_ratio * (s.hi_rho - s.lo_rho) * std::exp(log_jump(s, r1, r2));  // over the grid's flat one
        const double l = prior2 * like({r1, r2}, {u}) / (nu * nr * nr);
        two += l;
        for (std::size_t d = 0; d < 2; ++d) two_at[d] += l * (std::log(depths[d]) < u ? r1 : r2);
      }
  const double p2 = two / (one + two);
  // The ensemble's layer count and means against the integrals.
  const auto agrees = [&](const std::vector<posterior_sample>& ensemble, const char* how) {
    double twos = 0;
    for (const auto& k : ensemble) twos += k.rho.size() == 2 ? 1 : 0;
    EXPECT_NEAR(twos / static_cast<double>(ensemble.size()), p2, 0.04) << how;  // 0.14: the data do not ask for a second layer
    for (std::size_t d = 0; d < 2; ++d) {
      double m = 0;
      for (const auto& k : ensemble) m += std::log(k.depth.empty() || depths[d] >= k.depth[0] ? k.rho.back() : k.rho[0]);
      m /= static_cast<double>(ensemble.size());
      EXPECT_NEAR(m, (one_at[d] + two_at[d]) / (one + two), 0.05) << how << " at " << depths[d] << " m";
    }
  };
  const auto p = sample(readings, o);
  ASSERT_TRUE(p.ok()) << p.failure().what;
  EXPECT_NEAR(p->layer_probability[1], p2, 0.04);
  agrees(p->ensemble, "as sampled");
  // Perturb's delayed rejection keeps the same posterior: its second stage
  // taken often here, since the first's steps are wide for 8 readings.
  // So does scaling the steps in the burn-in, kept fixed after it.
  const auto run_with = [&](bool delay, long adapt, const char* how) {
    sampling changed = s;
    changed.delayed_rejection = delay;
    changed.adapt_steps = adapt;
    const run_outcome run = run_chains(changed);
    std::vector<posterior_sample> ensemble;
    for (const auto& c : run.chains) ensemble.insert(ensemble.end(), c.kept.begin(), c.kept.end());
    agrees(ensemble, how);
  };
  run_with(true, 0, "with delayed rejection");
  run_with(false, 4000, "with the steps' scales adapted");
}

// The stated prior's log density of a state, written out here from its
// definition (sampler/prior.h): P(k) proportional to r^(k - 1) over the
// counts whose interfaces fit; m interfaces' density m! / (L - (m - 1) g)^m
// where apart; the top ln rho 1 / W; each step down the normal folded into
// the range, every image summed.
double log_prior(const sampling& s, const state& x) {
  const double l = s.hi_z - s.lo_z, g = s.min_gap, w = s.hi_rho - s.lo_rho, sd = s.jump_sd;
  double total = 0;
  for (int k = 1; k <= s.options.max_layers && (k <= 2 || l - (k - 2) * g > 0); ++k) total += std::pow(s.layer_ratio, k - 1);
  const std::size_t m = x.u.size();
  double lp = static_cast<double>(m) * std::log(s.layer_ratio) - std::log(total);
  for (std::size_t i = 1; i <= m; ++i) lp += std::log(static_cast<double>(i));
  if (m > 0) lp -= static_cast<double>(m) * std::log(l - static_cast<double>(m - 1) * g);
  lp -= std::log(w);
  for (std::size_t i = 0; i + 1 < x.lr.size(); ++i) {
    const double a = x.lr[i] - s.lo_rho, b = x.lr[i + 1] - s.lo_rho;
    double k = 0;
    for (int n = -40; n <= 40; ++n)
      for (const double t : {b - a + 2 * n * w, b + a + 2 * n * w}) k += std::exp(-0.5 * t * t / (sd * sd));
    lp += std::log(k / (sd * std::sqrt(2 * 3.14159265358979323846)));
  }
  return lp;
}

// Every move's log q is the prior's ratio, from the density above, times
// the ratio of the proposals' densities back and there: birth's new
// interface 1 / L and its ln rho q, death's choice 1 / (its interfaces); the
// symmetric moves (slide among them: its Jacobian is 1) none.  A proposal
// inside the support lands inside it: interfaces in the depth range and at
// least the least gap apart, every ln rho in its range.  States drawn from
// the prior itself; every move is checked often, slide where it changes the
// steps on both sides of a layer as well.
TEST(Moves, EachRatioIsTheStatedPriorsRatio) {
  const sampling s = prior(6, 0);
  const auto table = move_table(s.options, 0);
  generator g(19);
  const double l = s.hi_z - s.lo_z, w = s.hi_rho - s.lo_rho;
  const auto supported = [&](const state& y) {
    for (std::size_t i = 0; i < y.u.size(); ++i)
      if (y.u[i] < s.lo_z || y.u[i] > s.hi_z || (i > 0 && !(y.u[i] - y.u[i - 1] > s.min_gap))) return false;
    return std::all_of(y.lr.begin(), y.lr.end(), [&](double r) { return r >= s.lo_rho && r <= s.hi_rho; });
  };
  int checked = 0, slides_between = 0;
  std::map<std::string, int> per_move;
  for (int i = 0; i < 4000; ++i) {
    state x;
    draw_prior(s, g, x.u, x.lr);
    if (i % 2) {  // half of them with more layers than the prior mostly draws
      state more;
      do draw_prior(s, g, more.u, more.lr);
      while (more.lr.size() < 3);
      x = more;
    }
    for (const auto& m : table) {
      if (std::string(m.name) == "noise") continue;
      const double widen = 1 + 2 * g.uniform();
      const proposal p = m.propose(x, s, widen, g);
      if (!p.inside) continue;
      state y = x;
      m.apply(p, y);
      double expected = log_prior(s, y) - log_prior(s, x);
      const std::string name = m.name;
      const double sb = s.birth_rho * widen;
      if (name == "birth") {
        const double q = std::exp(birth_term(s, p.value - x.lr[p.at], sb)) / w;
        expected += std::log(1 / static_cast<double>(y.u.size())) - std::log(1 / l) - std::log(q);
      } else if (name == "death") {
        const double q = std::exp(birth_term(s, x.lr[p.at + 1] - x.lr[p.at], sb)) / w;
        expected += std::log(1 / l) + std::log(q) - std::log(1 / static_cast<double>(x.u.size()));
      }
      ASSERT_NEAR(p.log_q, expected, 1e-9) << name << " from " << x.lr.size() << " layers";
      ASSERT_TRUE(supported(y)) << name;
      ++checked;
      ++per_move[name];
      slides_between += name == "slide" && p.at > 0 && p.at + 2 < x.lr.size();
    }
  }
  EXPECT_GT(checked, 8000);
  for (const auto& m : table) {
    if (std::string(m.name) == "noise") continue;
    EXPECT_GT(per_move[m.name], 400) << m.name;
  }
  EXPECT_GT(slides_between, 100);
}

// The folded step is a density (it integrates to one from any layer above),
// symmetric, and flat where the range is narrow beside the step.
TEST(Prior, TheFoldedStepIsASymmetricDensity) {
  sampling s = prior(4, 0);
  const double w = s.hi_rho - s.lo_rho;
  for (const double a : {s.lo_rho, s.lo_rho + 0.3, s.lo_rho + w / 2, s.hi_rho - 0.01, s.hi_rho}) {
    double sum = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
      const double b = s.lo_rho + w * (i + 0.5) / n;
      sum += std::exp(log_jump(s, a, b)) * w / n;
      EXPECT_NEAR(log_jump(s, a, b), log_jump(s, b, a), 1e-12);
    }
    EXPECT_NEAR(sum, 1, 1e-6) << a;
  }
  s.hi_rho = s.lo_rho + 0.01;
  EXPECT_NEAR(log_jump(s, s.lo_rho, s.hi_rho), -std::log(0.01), 1e-9);
  s.jump_sd = 0;
  EXPECT_NEAR(log_jump(s, s.lo_rho, s.hi_rho), -std::log(0.01), 1e-12);
  // A fold lands in the range, mirrored at its ends.
  s = prior(4, 0);
  EXPECT_NEAR(fold(s, s.lo_rho - 0.5), s.lo_rho + 0.5, 1e-12);
  EXPECT_NEAR(fold(s, s.hi_rho + 0.5), s.hi_rho - 0.5, 1e-12);
  EXPECT_NEAR(fold(s, s.hi_rho + w + 0.5), s.lo_rho + 0.5, 1e-12);
}

// A step's density asked again, between other steps and under another
// prior (a step of another width over the same range), has the bits of its
// first asking: each reference is asked once, on a thread of its own.
TEST(Prior, AFoldedStepAskedAgainHasTheSameBits) {
  sampling wide = prior(4, 0), narrow = prior(4, 0);
  narrow.jump_sd = wide.jump_sd / 3;
  std::mt19937_64 rng(11);
  std::vector<std::pair<double, double>> pairs;
  for (int i = 0; i < 600; ++i) {
    const double a = std::uniform_real_distribution<double>(wide.lo_rho, wide.hi_rho)(rng);
    pairs.push_back({a, i % 3 ? std::uniform_real_distribution<double>(wide.lo_rho, wide.hi_rho)(rng) : a});
  }
  const auto first = [&](const sampling& s) {
    std::vector<double> v;
    std::thread([&] {
      for (const auto& [a, b] : pairs) v.push_back(log_jump(s, a, b));
    }).join();
    return v;
  };
  const std::vector<double> want_wide = first(wide), want_narrow = first(narrow);
  // Each pair under one prior, the other and the first again; then the
  // pairs again in another order.
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const std::size_t k = round ? (i * 7) % pairs.size() : i;
      for (const bool use_wide : {round == 0, round != 0, round == 0}) {
        const double got = log_jump(use_wide ? wide : narrow, pairs[k].first, pairs[k].second);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got),
                  std::bit_cast<std::uint64_t>((use_wide ? want_wide : want_narrow)[k]))
            << round << " " << i;
      }
    }
}

}  // namespace
