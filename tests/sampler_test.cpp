// The reversible-jump sampler: it draws the prior when the data are left out
// (the test of its acceptance rules), gives the same bits for the same seed on
// any number of threads, finds a two-layer earth from noisy data, and refuses
// options it cannot run.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <random>
#include <tuple>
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

// The folded step's density from a layer of ln rho a to one of b, both
// within [0, w]: the normal at every image of b (those past 3 periods weigh
// nothing in double where w is some steps wide, as here).
double folded_step(double a, double b, double w, double sd) {
  double k = 0;
  for (int n = -3; n <= 3; ++n)
    for (const double t : {b - a + 2 * n * w, b + a + 2 * n * w}) k += std::exp(-0.5 * t * t / (sd * sd));
  return k / (sd * std::sqrt(2 * 3.14159265358979323846));
}

// P(X <= x) for X binomial (m, p).
double binomial_cdf(int x, int m, double p) {
  double c = 0;
  for (int j = 0; j <= x; ++j) c += std::exp(std::lgamma(m + 1) - std::lgamma(j + 1) - std::lgamma(m - j + 1)) *
                                    std::pow(p, j) * std::pow(1 - p, m - j);
  return c;
}

TEST(Sampler, DrawsThePriorWhenTheDataAreLeftOut) {
  // The sampler against the stated prior, integrated here from its
  // definition: any error in the birth and death ratios tilts the layer
  // count, in the interfaces' terms their depths, in the steps' terms the
  // contrasts between neighbours.
  sample_options o = quick(40000);
  o.prior_only = true;
  o.max_layers = 5;
  const auto p = sample(sounding({10, 100}, {10}, 0, 1), o);
  ASSERT_TRUE(p.ok()) << p.failure().what;
  std::vector<double> count(5);
  double total = 0;
  for (std::size_t k = 0; k < 5; ++k) total += count[k] = std::pow(prior_layer_ratio, static_cast<double>(k));
  for (std::size_t k = 0; k < 5; ++k)
    EXPECT_NEAR(p->layer_probability[k], count[k] / total, 0.02) << k + 1 << " layers";
  // Every interface's ln z, pooled, as a share of the range: m interfaces
  // at least g apart are m ordered uniform points over the range less the
  // m - 1 gaps, the i-th moved down by i gaps; the i-th lies below t when
  // at least i + 1 of the m points do.
  const double span = std::log(p->depth_range.high / p->depth_range.low), g = std::log(1 + prior_min_thickness) / span;
  std::vector<double> u;
  for (const auto& s : p->ensemble)
    for (std::size_t i = 0; i < s.depth.size(); ++i) {
      u.push_back(std::log(s.depth[i] / p->depth_range.low) / span);
      if (i > 0) {
        ASSERT_GT(std::log(s.depth[i] / s.depth[i - 1]), std::log(1 + prior_min_thickness) * (1 - 1e-9));
      }
    }
  std::sort(u.begin(), u.end());
  for (const double t : {0.1, 0.25, 0.5, 0.75, 0.9}) {
    double below = 0, all = 0;
    for (int m = 1; m < 5; ++m) {
      const double room = 1 - (m - 1) * g, weight = count[static_cast<std::size_t>(m)];
      for (int i = 0; i < m; ++i)
        below += weight * (1 - binomial_cdf(i, m, std::clamp((t - i * g) / room, 0.0, 1.0)));
      all += weight * m;
    }
    const double seen = static_cast<double>(std::lower_bound(u.begin(), u.end(), t) - u.begin()) / static_cast<double>(u.size());
    EXPECT_NEAR(seen, below / all, 0.03) << "share " << t;
  }
  // The contrast between neighbours: with each layer alone uniform over
  // the range (width w), a pair is at (a, b) with density step(a, b) / w.
  const double w = std::log(p->rho_range.high / p->rho_range.low);
  std::vector<double> jumps;
  for (const auto& s : p->ensemble)
    for (std::size_t i = 0; i + 1 < s.rho.size(); ++i) jumps.push_back(std::log(s.rho[i + 1] / s.rho[i]));
  std::sort(jumps.begin(), jumps.end());
  ASSERT_GT(jumps.size(), 1000u);
  const double cuts[] = {-2.0, -0.5, 0.0, 1.0, 3.0};
  double below[std::size(cuts)] = {};
  const int n = 400;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double a = w * (i + 0.5) / n, b = w * (j + 0.5) / n, mass = folded_step(a, b, w, prior_jump_sd) / w * (w / n) * (w / n);
      for (std::size_t c = 0; c < std::size(cuts); ++c) below[c] += b - a <= cuts[c] ? mass : 0;
    }
  for (std::size_t c = 0; c < std::size(cuts); ++c) {
    const double d = cuts[c];
    const double seen =
        static_cast<double>(std::upper_bound(jumps.begin(), jumps.end(), d) - jumps.begin()) / static_cast<double>(jumps.size());
    EXPECT_NEAR(seen, below[c], 0.03) << "contrast " << d;
  }
  // ln rho at any depth is uniform over the resistivity range.
  for (std::size_t i = 0; i < p->depth.size(); i += 20) {
    EXPECT_NEAR(std::log(p->q50[i] / p->rho_range.low) / w, 0.5, 0.04) << "depth " << p->depth[i];
    EXPECT_NEAR(std::log(p->q16[i] / p->rho_range.low) / w, 0.16, 0.04) << "depth " << p->depth[i];
    EXPECT_NEAR(std::log(p->q95[i] / p->rho_range.low) / w, 0.95, 0.03) << "depth " << p->depth[i];
  }
}

// The noise factor: sampled by default where the readings' errors are not
// their own, or where they are but the best fit misses them by more than
// twice either way (with a warning that says so); as asked otherwise, and
// where asked off a warning when the best misfit is far from the errors.
TEST(Sampler, SamplesTheNoiseWhereTheDataGiveNoErrors) {
  const struct {
    bool errors_given;
    std::optional<bool> asked;
    bool sampled;
  } rows[] = {{false, std::nullopt, true}, {true, std::nullopt, false}, {false, false, false}, {true, true, true}};
  const auto data = sounding({10, 100}, {10}, 0.03, 4);
  for (const auto& r : rows) {
    sample_options o = quick(500);
    o.errors_given = r.errors_given;
    o.noise_scale = r.asked;
    const auto p = sample(data, o);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->options.noise_scale, r.sampled) << r.errors_given;
    EXPECT_EQ(p->noise_median.has_value(), r.sampled);
    EXPECT_EQ(to_json(*p).find("\"noise_scale\": true") != std::string::npos, r.sampled);
    EXPECT_TRUE(p->warnings.empty());
  }
  // Errors stated six times too small or too large: chi2/N near 36 or 1/36.
  // By default the factor is sampled, and comes out near the truth's 6 or
  // 1/6; asked off, the errors are kept and the posterior warns of them.
  for (const double stated : {0.005, 0.18}) {
    auto told = data;
    for (auto& d : told) d.error = stated;
    const auto p = sample(told, quick(2000));
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(*p->options.noise_scale) << stated;
    ASSERT_TRUE(p->noise_median.has_value());
    EXPECT_NEAR(std::log(*p->noise_median), std::log(0.03 / stated), std::log(1.5)) << stated;
    ASSERT_EQ(p->warnings.size(), 1u) << stated;
    EXPECT_NE(p->warnings[0].find(stated < 0.03 ? "understate" : "overstate"), std::string::npos) << p->warnings[0];
    EXPECT_NE(to_json(*p).find("\"warnings\": [\"the best fit's chi2/N is "), std::string::npos);
    EXPECT_NE(p->warnings[0].find("--noise-scale off"), std::string::npos) << p->warnings[0];
    sample_options kept = quick(500);
    kept.noise_scale = false;
    const auto q = sample(told, kept);
    ASSERT_TRUE(q.ok());
    EXPECT_FALSE(q->noise_median.has_value());
    ASSERT_EQ(q->warnings.size(), 1u) << stated;
    EXPECT_NE(to_json(*q).find("\"warnings\": [\"the best model's chi2/N is "), std::string::npos);
  }
}

// Static shifts: by default wherever the readings' MN/2 changes (a segment
// of three or more at another MN/2 than the shortest), so that the jumps
// where MN/2 was moved are not taken for layers; as asked otherwise.
TEST(Sampler, ShiftsSegmentsWhereTheMN2Changes) {
  // Two segments of a two-layer earth, the second read 1.3 times high.
  auto data = sounding({10, 100}, {10}, 0.02, 5);
  std::vector<reading> two, short_tail;
  for (std::size_t i = 0; i < data.size(); ++i) {
    reading r = data[i];
    r.second = i < data.size() / 2 ? 0.5 : 5;
    if (r.second == 5) r.rhoa *= 1.3f;
    two.push_back(r);
    if (r.second == 0.5 || i + 2 >= data.size()) short_tail.push_back(r);  // two readings at 5: no segment
  }
  const struct {
    const std::vector<reading>* readings;
    array_kind array;
    std::optional<bool> asked;
    bool shifted;
  } rows[] = {{&data, array_kind::schlumberger, std::nullopt, false}, {&two, array_kind::schlumberger, std::nullopt, true},
              {&short_tail, array_kind::schlumberger, std::nullopt, false}, {&two, array_kind::schlumberger, false, false},
              {&data, array_kind::wenner, std::nullopt, false}};
  for (const auto& r : rows) {
    if (!r.asked) {
      EXPECT_EQ(shifts_apply(*r.readings, r.array), r.shifted);
    }
    sample_options o = quick(600);
    o.array = r.array;
    o.segment_shift = r.asked;
    const auto p = sample(*r.readings, o);
    ASSERT_TRUE(p.ok()) << p.failure().what;
    EXPECT_EQ(*p->options.segment_shift, r.shifted);
    ASSERT_EQ(p->best.shifts.size(), r.shifted ? 1u : 0u);
    if (r.shifted) {
      EXPECT_NEAR(p->best.shifts[0], 1.3, 0.1);
    }
  }
  // Another reference, asked with the shifts.
  sample_options o = quick(500);
  o.segment_shift = true;
  o.reference_mn2 = 5;
  const auto p = sample(two, o);
  ASSERT_TRUE(p.ok()) << p.failure().what;
  ASSERT_EQ(p->best.shifts.size(), 1u);
  EXPECT_NEAR(p->best.shifts[0], 1 / 1.3, 0.1);
}

TEST(Sampler, SameSeedSameBitsOnAnyThreads) {
  // With the data's own errors, and without them (the noise factor sampled).
  const auto data = sounding({50, 10, 300}, {4, 16}, 0.03, 2);
  for (const bool errors_given : {true, false}) {
    sample_options o = quick(2000);
    o.errors_given = errors_given;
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
}

TEST(Sampler, AFixedRunSplitByItsChainsCombinesToTheSameBits) {
  // Each chain apart, passed as numbers (as between workers), then combined:
  // sample()'s posterior, with and without the noise factor, and with a
  // thinning that doubles past the cap of kept samples.
  const auto data = sounding({50, 10, 300}, {4, 16}, 0.03, 2);
  for (const auto& [errors_given, samples, thin] : {std::tuple{true, 600, 10}, std::tuple{false, 600, 10},
                                                    std::tuple{true, 5000, 1}}) {
    sample_options o = quick(samples);
    o.errors_given = errors_given;
    o.thin = thin;
    o.chains = 3;
    const auto whole = sample(data, o);
    ASSERT_TRUE(whole.ok());
    std::vector<sampled_chain> parts;
    for (int c = 0; c < o.chains; ++c) {
      const auto part = sample_chain(data, o, c);
      ASSERT_TRUE(part.ok()) << part.failure().what;
      const auto back = chain_of_values(chain_values(*part));
      ASSERT_TRUE(back.ok()) << back.failure().what;
      parts.push_back(*back);
    }
    const auto combined = combine_chains(data, o, parts);
    ASSERT_TRUE(combined.ok()) << combined.failure().what;
    EXPECT_EQ(to_json(*combined), to_json(*whole)) << samples;
    EXPECT_EQ(ensemble_csv(*combined), ensemble_csv(*whole));
    // Chains out of order, missing or of another run are refused.
    std::swap(parts[0], parts[1]);
    EXPECT_FALSE(combine_chains(data, o, parts).ok());
    parts.pop_back();
    EXPECT_FALSE(combine_chains(data, o, parts).ok());
  }
  // Only a fixed run without a time budget splits, by a chain of its own.
  sample_options o = quick(600);
  EXPECT_FALSE(sample_chain(data, o, 4).ok());
  EXPECT_FALSE(sample_chain(data, o, -1).ok());
  o.samples = 0;
  EXPECT_FALSE(sample_chain(data, o, 0).ok());
  o.samples = 600;
  o.max_time = 5;
  EXPECT_FALSE(sample_chain(data, o, 0).ok());
  // A list of numbers that is not a chain is refused, cut anywhere.
  const auto values = chain_values(*sample_chain(data, quick(300), 1));
  for (const std::size_t cut : {std::size_t{0}, std::size_t{3}, values.size() / 2, values.size() - 1}) {
    EXPECT_FALSE(chain_of_values(std::vector<double>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(cut))).ok()) << cut;
  }
  auto bad = values;
  bad[4] = 1e300;  // a count past the list
  EXPECT_FALSE(chain_of_values(bad).ok());
  bad = values;
  bad.push_back(1);
  EXPECT_FALSE(chain_of_values(bad).ok());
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
  o.noise_scale = false;  // no fit to decide it: the budget is the chains'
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
  // Cut short between two looks with the samples kept meeting the targets:
  // converged, and said so first, with the cut and what it means after.
  auto met = *cut;
  met.converged = true;
  const std::string both = human_report(met);
  EXPECT_EQ(both.rfind("converged: ", 0), 0u) << both;
  EXPECT_NE(both.find("cut short by the time budget of 0.3 s: every chain ended at " + std::to_string(met.steps) +
                      " recorded steps (the samples met the targets all the same"),
            std::string::npos)
      << both;
  EXPECT_EQ(human_report(*cut).find("met the targets"), std::string::npos);
  EXPECT_EQ(to_json(met).rfind("{\"converged\": true, ", 0), 0u);
  EXPECT_NE(to_json(met).find("\"cut_short\": true"), std::string::npos);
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
