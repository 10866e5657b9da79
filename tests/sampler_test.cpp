// The reversible-jump sampler: it draws the prior when the data are left out
// (the test of its acceptance rules), gives the same bits for the same seed on
// any number of threads, finds a two-layer earth from noisy data, and refuses
// options it cannot run.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/model.h"
#include "vescurve/sampler.h"

namespace {

using namespace vescurve;

// A Schlumberger sounding of a layered earth at the program's spacings, with
// noise of the given size, stated as 3%.
std::vector<reading> sounding(std::vector<float> rho, std::vector<float> thk, double noise, unsigned seed) {
  std::vector<float> rhoa(spacings.size());
  appres(ym10_filter, rho, thk, spacings, rhoa);
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> z;
  std::vector<reading> r;
  for (std::size_t i = 0; i < rhoa.size(); ++i)
    r.push_back({spacings[i], rhoa[i] * std::exp(noise * z(rng)), 0.03, 0});
  return r;
}

sample_options quick(int samples) {
  sample_options o;
  o.samples = samples;
  o.threads = 2;
  return o;
}

TEST(Sampler, DrawsThePriorWhenTheDataAreLeftOut) {
  // Any error in the birth and death ratios tilts the layer count, and any in
  // the moves the depths and resistivities.
  sample_options o = quick(40000);
  o.prior_only = true;
  o.max_layers = 5;
  const auto p = sample(sounding({10, 100}, {10}, 0, 1), o);
  ASSERT_TRUE(p.ok()) << p.failure().what;
  for (std::size_t k = 0; k < 5; ++k)
    EXPECT_NEAR(p->layer_probability[k], 0.2, 0.03) << k + 1 << " layers";
  // Every interface's ln z, pooled, is uniform over the depth range: its
  // quartiles sit at the range's quarters.
  std::vector<double> u;
  for (const auto& s : p->ensemble)
    for (double z : s.depth) u.push_back(std::log(z / p->depth_range.low) / std::log(p->depth_range.high / p->depth_range.low));
  std::sort(u.begin(), u.end());
  for (const double q : {0.25, 0.5, 0.75}) EXPECT_NEAR(u[static_cast<std::size_t>(q * static_cast<double>(u.size()))], q, 0.03);
  // ln rho at any depth is uniform over the resistivity range.
  const double span = std::log(p->rho_range.high / p->rho_range.low);
  for (std::size_t g = 0; g < p->depth.size(); g += 20) {
    EXPECT_NEAR(std::log(p->q50[g] / p->rho_range.low) / span, 0.5, 0.04) << "depth " << p->depth[g];
    EXPECT_NEAR(std::log(p->q16[g] / p->rho_range.low) / span, 0.16, 0.04) << "depth " << p->depth[g];
    EXPECT_NEAR(std::log(p->q95[g] / p->rho_range.low) / span, 0.95, 0.03) << "depth " << p->depth[g];
  }
}

TEST(Sampler, SameSeedSameBitsOnAnyThreads) {
  const auto data = sounding({50, 10, 300}, {4, 16}, 0.03, 2);
  sample_options o = quick(2000);
  o.threads = 1;
  const auto one = sample(data, o);
  o.threads = 4;
  const auto four = sample(data, o);
  ASSERT_TRUE(one.ok() && four.ok());
  EXPECT_EQ(to_json(*one), to_json(*four));
  EXPECT_EQ(ensemble_csv(*one), ensemble_csv(*four));
  o.seed = 2;
  EXPECT_NE(ensemble_csv(*sample(data, o)), ensemble_csv(*one));
}

TEST(Sampler, FindsATwoLayerEarth) {
  const auto data = sounding({10, 100}, {10}, 0.03, 3);
  sample_options o = quick(10000);
  o.noise_scale = true;
  const auto p = sample(data, o);
  ASSERT_TRUE(p.ok()) << p.failure().what;
  EXPECT_LT(p->layer_probability[0], 0.01) << "one layer cannot fit it";
  // Near the surface and deep in the basement the posterior is narrow around the truth.
  const auto at = [&](double d) {
    return static_cast<std::size_t>(std::lower_bound(p->depth.begin(), p->depth.end(), d) - p->depth.begin());
  };
  EXPECT_NEAR(p->q50[at(2)] / 10, 1, 0.1);
  EXPECT_LT(p->q84[at(2)] / p->q16[at(2)], 1.5);
  EXPECT_NEAR(p->q50[at(200)] / 100, 1, 0.3);
  // The interface is most probably within a factor 1.5 of 10 m.
  const auto most = static_cast<std::size_t>(
      std::max_element(p->interface_probability.begin(), p->interface_probability.end()) - p->interface_probability.begin());
  EXPECT_NEAR(std::log(p->depth[most] / 10), 0, std::log(1.5));
  EXPECT_LT(p->best.chi2, 1.5 * static_cast<double>(data.size()));
  // The noise was stated truly: its factor is near 1.
  ASSERT_TRUE(p->noise_median);
  EXPECT_GT(*p->noise_median, 0.7);
  EXPECT_LT(*p->noise_median, 1.4);
  for (const auto& [name, r] : p->rhat) EXPECT_LT(r, 1.2) << name;
  for (const auto& [name, n] : p->ess) EXPECT_GT(n, 10) << name;
}

// Until converged (samples 0): the run stops at the first look where every
// R-hat and ESS meet their targets, at the same step and with the same bits
// on any number of threads; the JSON and the report say so first.
TEST(Sampler, RunsUntilConvergedAndStopsAtTheSameStepOnAnyThreads) {
  sample_options o = quick(0);
  o.prior_only = true;
  o.max_layers = 3;
  o.threads = 1;
  const auto one = sample(sounding({10, 100}, {10}, 0, 1), o);
  o.threads = 3;
  const auto three = sample(sounding({10, 100}, {10}, 0, 1), o);
  ASSERT_TRUE(one.ok() && three.ok());
  EXPECT_EQ(ensemble_csv(*one), ensemble_csv(*three));
  EXPECT_EQ(to_json(*one), to_json(*three));
  EXPECT_TRUE(one->converged);
  EXPECT_FALSE(one->cut_short);
  for (const auto& [name, r] : one->rhat) EXPECT_LE(r, target_rhat) << name;
  for (const auto& [name, n] : one->ess) EXPECT_GE(n, target_ess) << name;
  // A look is every checkpoint_steps steps, the first half the burn-in.
  EXPECT_EQ(one->steps % (checkpoint_steps / 2), 0);
  EXPECT_GE(one->steps, checkpoint_steps);
  EXPECT_EQ(one->kept, static_cast<std::size_t>(o.chains * one->steps / one->thin));
  EXPECT_EQ(to_json(*one).rfind("{\"converged\": true, ", 0), 0u);
  EXPECT_EQ(human_report(*one).rfind("converged: every quantity has split R-hat at most 1.01", 0), 0u);
  // The look one checkpoint earlier had not converged: the run stopped at the first that had.
  sample_options fixed = o;
  fixed.samples = static_cast<int>(one->steps - checkpoint_steps / 2);
  const auto earlier = sample(sounding({10, 100}, {10}, 0, 1), fixed);
  ASSERT_TRUE(earlier.ok());
  EXPECT_FALSE(earlier->converged);
}

// A run the budget ends says first that it did not converge, what did not
// and what to do; a fixed run that did not converge says to leave out the
// samples.
TEST(Sampler, AnUnconvergedRunSaysSoFirst) {
  const auto data = sounding({50, 10, 300}, {4, 16}, 0.03, 2);
  sample_options o = quick(0);
  o.max_time = 0.3;
  const auto cut = sample(data, o);
  ASSERT_TRUE(cut.ok()) << cut.failure().what;
  EXPECT_TRUE(cut->cut_short);
  EXPECT_FALSE(cut->converged);
  const std::string said = human_report(*cut);
  EXPECT_EQ(said.rfind("NOT CONVERGED: ", 0), 0u) << said;
  // Each quantity that did not converge on a line of its own, named in words.
  std::size_t named = 0;
  for (std::size_t at = said.find('\n') + 1; said.compare(at, 2, "  ") == 0; at = said.find('\n', at) + 1, ++named) {
    const std::string line = said.substr(at, said.find('\n', at) - at);
    EXPECT_EQ(line.rfind("  the ", 0), 0u) << line;
    EXPECT_TRUE(line.find("split R-hat ") != std::string::npos || line.find(" effective samples (400 wanted)") != std::string::npos) << line;
  }
  EXPECT_GT(named, 0u) << said;
  EXPECT_NE(said.find("The time budget of 0.3 s ran out first: give more time (--max-time)"), std::string::npos) << said;
  EXPECT_EQ(to_json(*cut).rfind("{\"converged\": false, ", 0), 0u);
  const auto fixed = sample(data, quick(300));
  ASSERT_TRUE(fixed.ok());
  EXPECT_FALSE(fixed->converged);
  EXPECT_NE(human_report(*fixed).find("The fixed run's 300 steps a chain were too few: leave the samples out to run until converged"), std::string::npos);
}

// A long run keeps at most max_kept_per_chain samples a chain: the thinning
// doubles as often as it must, and what is kept is what that thinning would
// have kept from the start.
TEST(Sampler, KeepsABoundedEnsembleByThinningMore) {
  sample_options o = quick(25000);
  o.prior_only = true;
  o.chains = 2;
  o.temperatures = 1;
  o.thin = 5;
  const auto data = sounding({10, 100}, {10}, 0, 1);
  const auto thinned = sample(data, o);
  o.thin = 10;
  const auto direct = sample(data, o);
  ASSERT_TRUE(thinned.ok() && direct.ok());
  EXPECT_EQ(thinned->thin, 10);
  EXPECT_EQ(thinned->kept, 2u * 2500u);
  EXPECT_EQ(ensemble_csv(*thinned), ensemble_csv(*direct));
}

TEST(Sampler, RefusesWhatItCannotRun) {
  const auto data = sounding({10, 100}, {10}, 0, 1);
  const struct {
    void (*set)(sample_options&);
    const char* error;
  } rows[] = {
      {[](sample_options& o) { o.chains = 1; }, "chains: expected a count from 2 to 64 (R-hat needs two)"},
      {[](sample_options& o) { o.samples = 10; }, "samples: expected a count from 100 to 10000000, or auto"},
      {[](sample_options& o) { o.max_layers = 0; }, "max_layers: expected a count from 1 to 100"},
      {[](sample_options& o) { o.max_layers = 101; }, "max_layers: expected a count from 1 to 100"},
      {[](sample_options& o) { o.thin = 0; }, "thin: expected 1 to half the samples"},
      {[](sample_options& o) { o.rho_range = interval{5, 1}; },
       "rho_range: expected LOW < HIGH, both from 1e-30 to 1e+30"},
      {[](sample_options& o) { o.depth_range = interval{0, 1}; },
       "depth_range: expected LOW < HIGH, both from 1e-30 to 1e+30"},
  };
  for (const auto& r : rows) {
    sample_options o = quick(1000);
    r.set(o);
    const auto p = sample(data, o);
    ASSERT_FALSE(p.ok()) << r.error;
    EXPECT_EQ(p.failure().what, r.error);
  }
  EXPECT_EQ(sample({}, quick(1000)).failure().what, "no readings");
}

}  // namespace
