// The inversion: the data file, recovery of noise-free models, the coverage
// of the 68% intervals over noise draws, constraints, and the global fit
// against a brute multi-start search written here.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/inversion.h"
#include "vescurve/model.h"

namespace {

using namespace vescurve;

struct earth {
  std::vector<float> rho, thk;
};

// Readings of a model at the program's 32 spacings, with Gaussian noise of
// relative size sigma in ln rhoa (none when rng is null).
std::vector<reading> sound(const earth& m, double sigma, std::mt19937_64* rng) {
  std::vector<float> rhoa(spacings.size());
  appres(ym10_filter, m.rho, m.thk, spacings, rhoa, -1);
  std::vector<reading> d;
  for (std::size_t i = 0; i < spacings.size(); ++i) {
    double v = rhoa[i];
    if (rng) {
      // Box-Muller by hand: the same draws from every standard library.
      const double u1 = (static_cast<double>((*rng)() >> 11) + 0.5) * 0x1p-53;
      const double u2 = static_cast<double>((*rng)() >> 11) * 0x1p-53;
      v *= std::exp(sigma * std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2));
    }
    d.push_back({spacings[i], v, sigma});
  }
  return d;
}

std::vector<double> truth(const earth& m) {
  std::vector<double> p(m.rho.begin(), m.rho.end());
  p.insert(p.end(), m.thk.begin(), m.thk.end());
  return p;
}

std::vector<double> found(const inversion_result& r) {
  std::vector<double> p;
  for (const auto& l : r.layers) p.push_back(l.rho);
  for (std::size_t k = 0; k + 1 < r.layers.size(); ++k) p.push_back(r.layers[k].thk);
  return p;
}

invert_options layers(int n) {
  invert_options o;
  o.layers = n;
  return o;
}

// ---- The data file -------------------------------------------------------

TEST(DataFile, Forms) {
  struct row {
    std::string text;
    std::vector<reading> want;
  };
  const row rows[] = {
      {"1 10\n2 11 0.05\n", {{1, 10, 0.03}, {2, 11, 0.05}}},
      {"ab2,rhoa,err\n1,10,0.02\r\n", {{1, 10, 0.02}}},
      {"# site A\n\n1\t10 # first\n", {{1, 10, 0.03}}},
      {"AB/2;rho_a\n1,5;10,25\n2;11,5;0,04\n", {{1.5, 10.25, 0.03}, {2, 11.5, 0.04}}},
      {"1.5e1 1e2\n+2 3", {{15, 100, 0.03}, {2, 3, 0.03}}},
  };
  for (const auto& r : rows) {
    const data_file d = parse_data(r.text, 0.03);
    ASSERT_EQ(d.error_line, 0u) << r.text << d.error;
    ASSERT_EQ(d.readings.size(), r.want.size()) << r.text;
    for (std::size_t i = 0; i < r.want.size(); ++i) {
      EXPECT_EQ(d.readings[i].ab2, r.want[i].ab2) << r.text;
      EXPECT_EQ(d.readings[i].rhoa, r.want[i].rhoa) << r.text;
      EXPECT_EQ(d.readings[i].error, r.want[i].error) << r.text;
    }
  }
}

TEST(DataFile, ErrorsNameTheLine) {
  struct row {
    std::string text;
    std::size_t line;
    std::string error;
  };
  const row rows[] = {
      {"", 1, "no readings"},
      {"# nothing\n\n", 2, "no readings"},
      {"1 10\n2 x\n", 2, "rhoa 'x' is not a number"},
      {"1 10\n2 inf\n", 2, "rhoa 'inf' is not finite"},
      {"1 10\n0 5\n", 2, "AB/2 '0' must be positive"},
      {"1 10\n2 -5\n", 2, "rhoa '-5' must be positive"},
      {"1 10 0\n", 1, "the relative error '0' must be positive"},
      {"1 10\n2\n", 2, "expected 2 or 3 fields (AB/2, rhoa and an optional relative error), found 1"},
      {"1 10 0.1 4\n", 1, "expected 2 or 3 fields (AB/2, rhoa and an optional relative error), found 4"},
      {"ab2 rhoa\nab2 rhoa\n", 2, "AB/2 'ab2' is not a number"},
      {"1;10\n2;3;0,1;4\n", 2, "expected 2 or 3 fields (AB/2, rhoa and an optional relative error), found 4"},
  };
  for (const auto& r : rows) {
    const data_file d = parse_data(r.text, 0.03);
    EXPECT_EQ(d.error_line, r.line) << r.text;
    EXPECT_EQ(d.error, r.error) << r.text;
  }
}

// ---- Recovery and constraints --------------------------------------------

TEST(Inversion, RecoversNoiseFreeModels) {
  const earth models[] = {
      {{10, 100}, {10}},
      {{100, 10}, {10}},
      {{100, 10, 1000}, {5, 20}},
      {{10, 200, 10}, {5, 20}},
      {{10, 100, 1000}, {5, 30}},
      {{1000, 100, 10}, {5, 30}},
      {{50, 500, 20, 300}, {3, 12, 40}},
      {{10, 200, 30, 1000}, {4, 15, 60}},
      {{500, 50, 5, 50, 500}, {2, 6, 18, 54}},
      {{100, 20, 200, 20, 200}, {3, 10, 30, 100}},
      {{10, 100, 10, 100, 10}, {2, 6, 18, 54}},
  };
  for (const auto& m : models) {
    const auto want = truth(m);
    const inversion_result r = invert(sound(m, 0.03, nullptr), layers(static_cast<int>(m.rho.size())));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.converged) << r.reason;
    const auto got = found(r);
    for (std::size_t k = 0; k < want.size(); ++k)
      EXPECT_LT(std::fabs(got[k] / want[k] - 1), 1e-4) << m.rho.size() << " layers, parameter " << k << ": "
                                                        << got[k] << " for " << want[k];
  }
}

TEST(Inversion, ChoosesTheLayerCount) {
  const inversion_result r = invert(sound({{100, 10, 1000}, {5, 20}}, 0.03, nullptr), layers(0));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.layers.size(), 3u);
  ASSERT_EQ(r.candidates.size(), 6u);
  EXPECT_GT(r.candidates[1].chi2, 100 * r.candidates[2].chi2 + 1) << "two layers cannot fit an H curve";
}

TEST(Inversion, FixedAndBoundedParameters) {
  std::mt19937_64 rng(7);
  const auto data = sound({{100, 10, 1000}, {5, 20}}, 0.03, &rng);
  invert_options o = layers(3);
  o.constraints = {{"h1", {4.0, {}, {}, {}}}, {"rho2", {{}, 12.0, 15.0, {}}}};
  const inversion_result r = invert(data, o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.layers[0].thk, 4.0);
  EXPECT_TRUE(r.layers[0].fixed_thk);
  EXPECT_EQ(r.layers[0].thk_i.low, 4.0);
  EXPECT_GE(r.layers[1].rho, 12.0);
  EXPECT_LE(r.layers[1].rho, 15.0);
}

TEST(Inversion, RefusesWhatNamesNothing) {
  const auto data = sound({{10, 100}, {10}}, 0.03, nullptr);
  const auto fix = [](const char* name) { return named_constraint{name, {1.0, {}, {}, {}}}; };
  const auto bound = [](const char* name, double lo, double hi) { return named_constraint{name, {{}, lo, hi, {}}}; };
  struct row {
    named_constraint constraint;
    int layers;
    const char* error;
  };
  const row rows[] = {
      {fix("h2"), 2, "--fix h2: a model of 2 layers has no such parameter (rho1 .. rho2, h1 .. h1)"},
      {fix("rho0"), 2, "--fix rho0: a model of 2 layers has no such parameter (rho1 .. rho2, h1 .. h1)"},
      {bound("x1", 1, 2), 2, "--bound x1: a model of 2 layers has no such parameter (rho1 .. rho2, h1 .. h1)"},
      {bound("rho1", 5, 2), 2, "--bound rho1: the bounds must satisfy 0 < LOW < HIGH"},
      {fix("h9"), 0, "--fix h9: a model of 6 layers has no such parameter (rho1 .. rho6, h1 .. h5)"},
  };
  for (const auto& r : rows) {
    invert_options o = layers(r.layers);
    o.constraints = {r.constraint};
    const auto res = invert(data, o);
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.error, r.error);
  }
  const std::vector<reading> few(data.begin(), data.begin() + 4);
  const auto res = invert(few, layers(3));
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.error, "4 readings are fewer than the 5 free parameters of 3 layers");
}

TEST(Inversion, SmoothModelReachesTheTargetMisfit) {
  std::mt19937_64 rng(11);
  const auto data = sound({{100, 10, 1000}, {5, 20}}, 0.03, &rng);
  invert_options o;
  o.smooth = true;
  const inversion_result r = invert(data, o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.layers.size(), 25u);
  EXPECT_LE(r.chi2, static_cast<double>(data.size()) * 1.0001);
  EXPECT_GT(r.chi2, static_cast<double>(data.size()) * 0.5) << "no smoother model was tried";
  // The conductive layer shows as a minimum between the top and the basement.
  double lowest = 1e9;
  for (const auto& l : r.layers) lowest = std::min(lowest, l.rho);
  EXPECT_LT(lowest, 40);
  EXPECT_GT(r.layers.front().rho, 60);
  EXPECT_GT(r.layers.back().rho, 300);
}

// ---- Honest intervals ----------------------------------------------------

// Over 500 draws of 3% noise, each parameter's 68% interval holds the truth
// in 68% +- 5% of them.
TEST(Inversion, IntervalsCoverTheTruth) {
  const struct {
    const char* name;
    earth m;
  } cases[] = {
      {"two layers", {{10, 100}, {10}}},
      {"A type", {{10, 50, 500}, {5, 25}}},
      {"H type", {{100, 20, 500}, {10, 40}}},
  };
  constexpr int draws = 500;
  for (const auto& c : cases) {
    std::mt19937_64 rng(20261220);
    const auto want = truth(c.m);
    std::vector<int> held(want.size(), 0);
    const int nl = static_cast<int>(c.m.rho.size());
    for (int d = 0; d < draws; ++d) {
      const inversion_result r = invert(sound(c.m, 0.03, &rng), layers(nl));
      ASSERT_TRUE(r.ok);
      for (std::size_t k = 0; k < want.size(); ++k) {
        const auto& l = r.layers[k < c.m.rho.size() ? k : k - c.m.rho.size()];
        const interval i = k < c.m.rho.size() ? l.rho_i : l.thk_i;
        held[k] += i.low <= want[k] && want[k] <= i.high;
      }
    }
    for (std::size_t k = 0; k < want.size(); ++k) {
      const double share = static_cast<double>(held[k]) / draws;
      RecordProperty(std::string(c.name) + " parameter " + std::to_string(k), std::to_string(share));
      std::printf("coverage %s parameter %zu: %.3f\n", c.name, k, share);
      EXPECT_NEAR(share, 0.68, 0.05) << c.name << " parameter " << k;
    }
  }
}

// ---- The global fit ------------------------------------------------------

// A brute search: many starts drawn at random over the whole range, each
// run to its own minimum; the default multi-start must be as good.
TEST(Inversion, MultiStartFindsTheGlobalFit) {
  std::mt19937_64 rng(99);
  const auto uniform = [&rng](double lo, double hi) {
    return lo * std::pow(hi / lo, static_cast<double>(rng() >> 11) * 0x1p-53);
  };
  for (int set = 0; set < 6; ++set) {
    const int nl = set < 3 ? 3 : 4;
    earth m;
    for (int k = 0; k < nl; ++k) m.rho.push_back(static_cast<float>(uniform(5, 2000)));
    double depth = 1;
    for (int k = 0; k + 1 < nl; ++k) {
      const double next = depth * uniform(3, 8);
      m.thk.push_back(static_cast<float>(next - depth));
      depth = next;
    }
    const auto data = sound(m, 0.03, &rng);
    const inversion_result r = invert(data, layers(nl));
    ASSERT_TRUE(r.ok);
    double brute = r.chi2;
    for (int s = 0; s < 60; ++s) {
      invert_options o = layers(nl);
      const auto named = [](std::string prefix, int k) { return prefix.append(std::to_string(k)); };
      for (int k = 1; k <= nl; ++k) o.constraints.push_back({named("rho", k), {{}, {}, {}, uniform(1, 5000)}});
      for (int k = 1; k < nl; ++k) o.constraints.push_back({named("h", k), {{}, {}, {}, uniform(0.3, 300)}});
      brute = std::min(brute, invert(data, o).chi2);
    }
    EXPECT_LE(r.chi2, brute * 1.001) << "set " << set << ": multi-start " << r.chi2 << ", brute search " << brute;
  }
}

TEST(Inversion, SameDataSameBits) {
  std::mt19937_64 rng(5);
  const auto data = sound({{10, 100, 1000}, {5, 30}}, 0.03, &rng);
  const auto a = invert(data, layers(0)), b = invert(data, layers(0));
  EXPECT_EQ(to_json(a), to_json(b));
}

}  // namespace
