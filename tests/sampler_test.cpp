// The reversible-jump sampler: it draws the prior when the data are left out
// (the test of its acceptance rules), gives the same bits for the same seed on
// any number of threads, finds a two-layer earth from noisy data, and refuses
// options it cannot run.
#include <algorithm>
#include <cmath>
#include <random>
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

TEST(Sampler, RefusesWhatItCannotRun) {
  const auto data = sounding({10, 100}, {10}, 0, 1);
  const struct {
    void (*set)(sample_options&);
    const char* error;
  } rows[] = {
      {[](sample_options& o) { o.chains = 1; }, "chains: expected a count from 2 to 64 (R-hat needs two)"},
      {[](sample_options& o) { o.samples = 10; }, "samples: expected a count from 100 to 10000000"},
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
