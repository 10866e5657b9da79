// The inversion: the data file, recovery of noise-free models, the coverage
// of the 68% intervals over noise draws, constraints, and the global fit
// against a brute multi-start search written here.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "vescurve/inversion.h"
#include "vescurve/profile.h"
#include "vescurve/sampler.h"
#include "vescurve/arrays.h"
#include "vescurve/formats.h"
#include "vescurve/model.h"

namespace {

using namespace vescurve;

struct earth {
  std::vector<float> rho, thk;
};

// A standard normal draw, by Box-Muller by hand: the same draws from every
// standard library.
double standard_normal(std::mt19937_64& rng) {
  const double u1 = (static_cast<double>(rng() >> 11) + 0.5) * 0x1p-53;
  const double u2 = static_cast<double>(rng() >> 11) * 0x1p-53;
  return std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
}

// Readings of a model at the program's 32 spacings, with Gaussian noise of
// relative size sigma in ln rhoa (none when rng is null).
std::vector<reading> sound(const earth& m, double sigma, std::mt19937_64* rng) {
  std::vector<float> rhoa(spacings.size());
  appres(ym10_filter, m.rho, m.thk, spacings, rhoa);
  std::vector<reading> d;
  for (std::size_t i = 0; i < spacings.size(); ++i) {
    double v = rhoa[i];
    if (rng) v *= std::exp(sigma * standard_normal(*rng));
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
      // Saved by spreadsheets: a UTF-8 byte-order mark before data or a header,
      // decimal commas between tabs or blanks.
      {"\xEF\xBB\xBF" "1 10\n2 11\n", {{1, 10, 0.03}, {2, 11, 0.03}}},
      {"\xEF\xBB\xBF" "rhoa ab2 err\r\n10 1 0.05\r\n", {{1, 10, 0.05}}},
      {"1\t2,51\n1,5\t3,25\t0,04\n", {{1, 2.51, 0.03}, {1.5, 3.25, 0.04}}},
      {"1.3, 10.1, 0.03\n", {{1.3, 10.1, 0.03}}},
      // Headers as other programs write them: units, usual spellings, percent.
      {"AB/2 (m),MN/2 (m),App. Res. (Ohm m)\n10,1,55.5\n20,1,60\n", {{10, 55.5, 0.03, 1}, {20, 60, 0.03, 1}}},
      {"AB/2 (m)\tRhoa [ohm-m]\tError (%)\n10\t55.5\t5\n", {{10, 55.5, 0.05}}},
      {"ab2 rho_a err%\n3 40 4\n", {{3, 40, 0.04}}},
      {"# skip a column\nab2 - rhoa\n3 99 40\n", {{3, 40, 0.03}}},
      // K, dV and I in place of rhoa; K from the geometry where no column gives it:
      // Schlumberger AB/2 10, MN/2 1 has K = pi (10^2 - 1^2) / 2.
      {"ab2 mn2 k dv i\n10 1 155.5088363 0.5 2\n", {{10, 155.5088363 * 0.5 / 2, 0.03, 1}}},
      {"ab2 mn2 dv i\n10 1 0.5 2\n", {{10, M_PI * 99 / 2 * 0.5 / 2, 0.03, 1}}},
  };
  for (const auto& r : rows) {
    const auto got = parse_data(r.text, 0.03);
    ASSERT_TRUE(got.ok()) << r.text << got.failure().what;
    const auto& readings = got->readings;
    ASSERT_EQ(readings.size(), r.want.size()) << r.text;
    for (std::size_t i = 0; i < r.want.size(); ++i) {
      EXPECT_EQ(readings[i].spacing, r.want[i].spacing) << r.text;
      EXPECT_EQ(readings[i].rhoa, r.want[i].rhoa) << r.text;
      EXPECT_EQ(readings[i].error, r.want[i].error) << r.text;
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
      {"1 2,5, 0.03\n", 1, "commas both separate fields and stand in numbers; use one or the other"},
      {std::string("1 10\n2 1\0x\n", 11), 2, "rhoa '1\\x00x' is not a number"},
      {"1 10\n2 \x1b[31m\n", 2, "rhoa '\\x1b[31m' is not a number"},
      {"1 " + std::string(100, '9') + "x\n", 1, "rhoa '" + std::string(40, '9') + "...' is not a number"},
      {"ab2 dv i\n10 0.5 2\n", 2, "dV and I need the MN/2 they were measured across, or a K column"},
      {"ab2 mn2 dv i\n10 1 -0.5 2\n", 2, "K dV / I = -38.87720908817369 is not a positive apparent resistivity"},
      {"ab2 mn2 dv i\n10 1 0.5 0\n", 2, "I '0' must not be 0"},
      // pyGIMLi's .ves layout, AB/2 MN/2 rhoa without a header.
      {"# ves\n1.5 0.5 58.9\n3 0.5 54\n10 2 30\n40 10 45\n", 2,
       "the second column looks like MN/2 (it rises with AB/2 and stays below half of it): name the columns with a "
       "header line or --columns, such as ab2,mn2,rhoa"},
  };
  for (const auto& r : rows) {
    const auto d = parse_data(r.text, 0.03);
    ASSERT_FALSE(d.ok()) << r.text;
    EXPECT_EQ(d.failure().line, r.line) << r.text;
    EXPECT_EQ(d.failure().what, r.error) << r.text;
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
    const auto r_got = invert(sound(m, 0.03, nullptr), layers(static_cast<int>(m.rho.size())));
    ASSERT_TRUE(r_got.ok()) << r_got.failure().what;
    const inversion_result& r = *r_got;
    EXPECT_TRUE(r.converged) << r.reason;
    const auto got = found(r);
    for (std::size_t k = 0; k < want.size(); ++k)
      EXPECT_LT(std::fabs(got[k] / want[k] - 1), 1e-4) << m.rho.size() << " layers, parameter " << k << ": "
                                                        << got[k] << " for " << want[k];
  }
}

TEST(Inversion, ChoosesTheLayerCount) {
  const auto r_got = invert(sound({{100, 10, 1000}, {5, 20}}, 0.03, nullptr), layers(0));
  ASSERT_TRUE(r_got.ok()) << r_got.failure().what;
  const inversion_result& r = *r_got;
  EXPECT_EQ(r.layers.size(), 3u);
  ASSERT_EQ(r.candidates.size(), 6u);
  EXPECT_GT(r.candidates[1].chi2, 100 * r.candidates[2].chi2 + 1) << "two layers cannot fit an H curve";
}

TEST(Inversion, FixedAndBoundedParameters) {
  std::mt19937_64 rng(7);
  const auto data = sound({{100, 10, 1000}, {5, 20}}, 0.03, &rng);
  invert_options o = layers(3);
  o.constraints = {{"h1", {4.0, {}, {}, {}}}, {"rho2", {{}, 12.0, 15.0, {}}}};
  const auto r_got = invert(data, o);
  ASSERT_TRUE(r_got.ok()) << r_got.failure().what;
  const inversion_result& r = *r_got;
  EXPECT_EQ(r.layers[0].thk, 4.0);
  EXPECT_TRUE(r.layers[0].fixed_thk);
  EXPECT_EQ(r.layers[0].thk_i.low, 4.0);
  EXPECT_GE(r.layers[1].rho, 12.0);
  EXPECT_LE(r.layers[1].rho, 15.0);
}

// Depths as a borehole gives them: z_k, the depth of interface k, fixed or
// bounded, with the thicknesses above free.
TEST(Inversion, FixedAndBoundedDepths) {
  std::mt19937_64 rng(11);
  const auto data = sound({{100, 10, 1000}, {5, 20}}, 0.03, &rng);
  const auto with = [&](std::vector<named_constraint> c) {
    invert_options o = layers(3);
    o.constraints = std::move(c);
    auto r = invert(data, o);
    EXPECT_TRUE(r.ok()) << r.failure().what;
    return *r;
  };
  // The depth holds, the layer above takes what is left, and the fit is a fit.
  const auto fixed = with({{"z2", {22.0, {}, {}, {}}}});
  EXPECT_TRUE(fixed.converged) << fixed.reason;
  EXPECT_NEAR(fixed.layers[2].depth, 22.0, 22e-12);
  EXPECT_NEAR(fixed.layers[2].depth_i.high - fixed.layers[2].depth_i.low, 0, 1e-9) << "a fixed depth has no spread";
  EXPECT_GT(fixed.layers[1].thk_i.high, fixed.layers[1].thk_i.low) << "the thickness above it is free";
  EXPECT_FALSE(fixed.layers[1].fixed_thk);
  EXPECT_LT(fixed.chi2 / static_cast<double>(fixed.n), 3.0);
  // Bounded where the truth (25) is not: held at the bound, and said so.
  const auto bounded = with({{"z2", {{}, 27.0, 35.0, {}}}});
  EXPECT_GE(bounded.layers[2].depth, 27.0 * (1 - 1e-9));
  EXPECT_LE(bounded.layers[2].depth, 35.0);
  EXPECT_EQ(bounded.at_limit, std::vector<std::string>{"z2"});
  // Bounded around the truth: free inside, and near the unconstrained fit.
  const auto around = with({{"z2", {{}, 15.0, 40.0, {}}}});
  const auto free_fit = with({});
  EXPECT_NEAR(around.layers[2].depth / free_fit.layers[2].depth, 1, 1e-3);
  EXPECT_NEAR(around.chi2 / free_fit.chi2, 1, 1e-3);
  // The first depth is the first thickness: the same bits either way.
  const auto by_depth = with({{"z1", {5.0, {}, {}, {}}}});
  const auto by_thickness = with({{"h1", {5.0, {}, {}, {}}}});
  EXPECT_EQ(by_depth.chi2, by_thickness.chi2);
  EXPECT_EQ(by_depth.layers[1].rho, by_thickness.layers[1].rho);
}

// Equivalence: each range holds the best value, and at its ends the best the
// other parameters can do is the best misfit plus dchi2; the sampler's
// models bear the ranges out.  A thin conductor's
// thickness and resistivity trade off: their ranges are wide, its conductance
// is what the data keep.
TEST(Inversion, EquivalenceRangesAreWhereTheProfileMisfitCrosses) {
  std::mt19937_64 rng(5);
  const auto data = sound({{100, 5, 300}, {10, 2}}, 0.03, &rng);
  invert_options o = layers(3);
  o.equivalence = 0.0;
  const auto r = invert(data, o);
  ASSERT_TRUE(r.ok()) << r.failure().what;
  EXPECT_NEAR(r->equivalence_dchi2, 5.8876, 1e-3);  // chi-square of 5 degrees of freedom at 68.27%, the errors as stated
  ASSERT_EQ(r->equivalence.size(), 5u);
  for (const auto& e : r->equivalence) {
    EXPECT_LE(e.range.low, e.value) << e.name;
    EXPECT_GE(e.range.high, e.value) << e.name;
    if (e.open_low || e.open_high) continue;
    for (const double end : {e.range.low / 1.03, e.range.high * 1.03}) {
      invert_options held = layers(3);
      held.constraints = {{e.name, {end, {}, {}, {}}}};
      const auto h = invert(data, held);
      ASSERT_TRUE(h.ok());
      EXPECT_GT(h->chi2, r->chi2 + r->equivalence_dchi2 * 0.9) << e.name << " held at " << end;
    }
  }
  // The sampler's cross-check: its models within the threshold lie inside
  // the ranges, spread along the thin conductor's trade-off.
  const auto& c = r->equivalence_sampled;
  ASSERT_TRUE(c.run) << c.reason;
  EXPECT_GT(c.models, 100u);
  EXPECT_FALSE(c.deeper) << c.best_chi2 << " against " << r->chi2;
  for (const auto& e : r->equivalence) {
    ASSERT_TRUE(e.sampled) << e.name;
    EXPECT_GE(e.sampled->low, e.range.low / 1.01) << e.name;
    EXPECT_LE(e.sampled->high, e.range.high * 1.01) << e.name;
  }
  const auto& rho2 = r->equivalence[1];
  const auto& h2 = r->equivalence[4];
  ASSERT_EQ(rho2.name, "rho2");
  ASSERT_EQ(h2.name, "h2");
  EXPECT_GT(h2.sampled->high / h2.sampled->low, 1.2) << "h2 along its trade-off";
  EXPECT_GT(rho2.range.high / rho2.range.low, 1.5) << "a thin conductor's resistivity is not decided";
  EXPECT_GT(h2.range.high / h2.range.low, 1.5);
  // Held at the end of its range, the thickness moves the resistivity with it: S stays.
  invert_options held = layers(3);
  held.constraints = {{"h2", {h2.range.high, {}, {}, {}}}};
  const auto h = invert(data, held);
  EXPECT_NEAR((h->layers[1].thk / h->layers[1].rho) / (r->layers[1].thk / r->layers[1].rho), 1, 0.2);
}

// Case c of tools/global_fit: a noisy sounding of 3 layers (c even) or 4.
std::vector<reading> case_of_global_fit(int c) {
  std::mt19937_64 rng(5000 + static_cast<unsigned>(c));
  std::uniform_real_distribution<double> u(0, 1);
  const int nl = 3 + c % 2;
  std::vector<float> rho, thk;
  for (int i = 0; i < nl; ++i) rho.push_back(static_cast<float>(std::pow(10.0, 0.7 + 2.3 * u(rng))));
  for (int i = 0; i + 1 < nl; ++i) thk.push_back(static_cast<float>(std::pow(10.0, 0.3 + 1.5 * u(rng))));
  std::vector<float> rhoa(spacings.size());
  appres(ym10_filter, rho, thk, spacings, rhoa);
  std::normal_distribution<double> g;
  std::vector<reading> data;
  for (std::size_t i = 0; i < rhoa.size(); ++i) data.push_back({spacings[i], rhoa[i] * std::exp(0.03 * g(rng)), 0.03, 0});
  return data;
}

// Case 177 of tools/global_fit: a noisy 4-layer sounding on which the
// default search stops in a minimum that is not the deepest (chi2 17.13
// against 15.98 from 300 starts).
std::vector<reading> hard_case() { return case_of_global_fit(177); }

// Where the optimiser stopped in another minimum (hard_case), the sampler's cross-check says so by a lower chi2; with
// constraints it is not run, and says why.
TEST(Inversion, SampledEquivalenceFindsTheMissedMinimum) {
  const auto hard = hard_case();
  invert_options four = layers(4);
  four.equivalence = 0.0;
  const auto missed = invert(hard, four);
  ASSERT_TRUE(missed.ok() && missed->equivalence_sampled.run);
  EXPECT_TRUE(missed->equivalence_sampled.deeper);
  EXPECT_LT(missed->equivalence_sampled.best_chi2, missed->chi2 - 0.05) << missed->chi2;

  invert_options o = layers(2);
  o.equivalence = 0.0;
  o.constraints = {{"rho1", {100.0, {}, {}, {}}}};
  const auto held = invert(sound({{10, 100}, {10}}, 0.03, nullptr), o);
  ASSERT_TRUE(held.ok());
  EXPECT_FALSE(held->equivalence_sampled.run);
  EXPECT_EQ(held->equivalence_sampled.reason, "parameters were constrained");
  EXPECT_FALSE(held->equivalence[0].sampled);
}

// The sampler's best models as extra starts: on a 4-layer sounding where the
// default search stops in another minimum (hard_case), they find a deeper
// one; elsewhere they do no harm.
TEST(Inversion, SampledStartsFindTheDeeperMinimum) {
  const auto data = hard_case();
  invert_options plain = layers(4), sampled = layers(4);
  sampled.sampled_starts = 1000;
  const auto a = invert(data, plain), b = invert(data, sampled);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_LT(b->chi2, 0.99 * a->chi2) << a->chi2 << " against " << b->chi2;
  std::mt19937_64 other(8);
  const auto elsewhere = sound({{20, 200, 40, 400}, {2, 8, 20}}, 0.03, &other);
  EXPECT_LE(invert(elsewhere, sampled)->chi2, invert(elsewhere, plain)->chi2);
  invert_options bad = layers(2);
  bad.sampled_starts = 5;
  EXPECT_EQ(invert(sound({{10, 100}, {10}}, 0.03, nullptr), bad).failure().what,
            "sampled_starts: expected 0, or a count of steps from 100 to 1000000");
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
      {fix("h2"), 2, "--fix h2: a model of 2 layers has no such parameter (rho1 .. rho2, h1 .. h1, z1 .. z1)"},
      {fix("rho0"), 2, "--fix rho0: a model of 2 layers has no such parameter (rho1 .. rho2, h1 .. h1, z1 .. z1)"},
      {bound("x1", 1, 2), 2, "--bound x1: a model of 2 layers has no such parameter (rho1 .. rho2, h1 .. h1, z1 .. z1)"},
      {bound("rho1", 5, 2), 2, "--bound rho1: the bounds must satisfy 0 < LOW < HIGH"},
      {fix("h9"), 0, "--fix h9: a model of 6 layers has no such parameter (rho1 .. rho6, h1 .. h5, z1 .. z5)"},
      {fix(""), 2, "--fix : a model of 2 layers has no such parameter (rho1 .. rho2, h1 .. h1, z1 .. z1)"},
      {bound("", 1, 2), 2, "--bound : a model of 2 layers has no such parameter (rho1 .. rho2, h1 .. h1, z1 .. z1)"},
      {named_constraint{"rho1", {1e39, {}, {}, {}}}, 2, "--fix rho1: 1e+39 is outside the values the model takes (1e-30 to 1e30)"},
      {bound("h1", 1, INFINITY), 2, "--bound h1: inf is outside the values the model takes (1e-30 to 1e30)"},
  };
  for (const auto& r : rows) {
    invert_options o = layers(r.layers);
    o.constraints = {r.constraint};
    const auto res = invert(data, o);
    ASSERT_FALSE(res.ok());
    EXPECT_EQ(std::string("--") + words(res.failure().kind) + " " + res.failure().what, r.error);
  }
  // Constraints against each other: one of a kind, none both fixed and
  // bounded, and depths below what the constraints above them give.
  const auto at = [](const char* name, double v) { return named_constraint{name, {v, {}, {}, {}}}; };
  const struct {
    int layers;
    std::vector<named_constraint> given;
    const char* error;
  } pairs[] = {
      {2, {fix("h1"), fix("h1")}, "--fix h1: given twice"},
      {2, {bound("rho1", 1, 2), bound("rho1", 3, 4)}, "--bound rho1: given twice"},
      {2, {fix("rho1"), bound("rho1", 10, 20)}, "--bound rho1: both fixed and bounded; give one"},
      {2, {bound("rho1", 10, 20), fix("rho1")}, "--fix rho1: both fixed and bounded; give one"},
      {2, {fix("h1"), bound("z1", 2, 3)}, "--bound z1: the same interface as h1; constrain its thickness or its depth"},
      {2, {fix("z1"), fix("z1")}, "--fix z1: given twice"},
      {3, {at("h1", 30), at("z2", 20)}, "--fix z2: 20 is not below the depth 30 that the constraints above it give"},
      {3, {at("z1", 20), at("z2", 20)}, "--fix z2: 20 is not below the depth 20 that the constraints above it give"},
      {3, {bound("z1", 10, 20), bound("z2", 2, 9)}, "--bound z2: 9 is not below the depth 10 that the constraints above it give"},
      // A bounded thickness's least counts, in any order of the constraints,
      // and so does a free layer's (a fifth of the shortest spacing).
      {3, {at("z2", 30), bound("h1", 40, 50)}, "--fix z2: 30 is not below the depth 40 that the constraints above it give"},
      {4, {bound("z3", 1, 44), at("h2", 5), bound("h1", 40, 50)},
       "--bound z3: 44 is not below the depth 45 that the constraints above it give"},
      {3, {at("z2", 1e-30)},
       "--fix z2: 1e-30 is not below the depth 0.2 that the constraints above it give, each free layer at least 0.2 thick"},
  };
  for (const auto& p : pairs) {
    invert_options o = layers(p.layers);
    o.constraints = p.given;
    const auto res = invert(data, o);
    ASSERT_FALSE(res.ok()) << p.error;
    EXPECT_EQ(std::string("--") + words(res.failure().kind) + " " + res.failure().what, p.error);
  }
  // What is only just possible is taken, and fits within its constraints.
  {
    invert_options o = layers(3);
    o.constraints = {bound("h1", 40, 50), at("z2", 50)};
    const auto res = invert(data, o);
    ASSERT_TRUE(res.ok()) << res.failure().what;
    EXPECT_GE(res->layers[1].depth, 40);
    EXPECT_LT(res->layers[1].depth, 50);
    EXPECT_GT(res->layers[1].thk, 0);
    EXPECT_NEAR(res->layers[2].depth, 50, 1e-4);
  }
  invert_options smooth_depth;
  smooth_depth.smooth = true;
  smooth_depth.constraints = {at("z2", 20)};
  ASSERT_FALSE(invert(data, smooth_depth).ok());
  const std::vector<reading> few(data.begin(), data.begin() + 4);
  const auto res = invert(few, layers(3));
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.failure().what, "4 readings are fewer than the 5 free parameters of 3 layers");
}

TEST(Inversion, SmoothModelReachesTheTargetMisfit) {
  std::mt19937_64 rng(11);
  const auto data = sound({{100, 10, 1000}, {5, 20}}, 0.03, &rng);
  invert_options o;
  o.smooth = true;
  const auto r_got = invert(data, o);
  ASSERT_TRUE(r_got.ok()) << r_got.failure().what;
  const inversion_result& r = *r_got;
  EXPECT_EQ(r.layers.size(), 25u);
  EXPECT_LE(r.chi2, static_cast<double>(data.size()) * 1.0001);
  EXPECT_GT(r.chi2, static_cast<double>(data.size()) * 0.5) << "no smoother model was tried";
  // The conductive layer shows as a minimum between the top and the basement.
  double lowest = 1e9;
  for (const auto& l : r.layers) lowest = std::min(lowest, l.rho);
  EXPECT_LT(lowest, 40);
  EXPECT_GT(r.layers.front().rho, 60);
  EXPECT_GT(r.layers.back().rho, 300);
  // The fewest layers a smooth model takes, 2 and 3: a finite model each,
  // its one or two interfaces within the readings' reach.
  for (const int nl : {2, 3}) {
    o.smooth_layers = nl;
    const auto few = invert(data, o);
    ASSERT_TRUE(few.ok()) << few.failure().what;
    ASSERT_EQ(few->layers.size(), static_cast<std::size_t>(nl));
    for (std::size_t k = 0; k + 1 < few->layers.size(); ++k) {
      EXPECT_TRUE(std::isfinite(few->layers[k].thk) && few->layers[k].thk > 0) << nl << " layers: h" << k + 1;
      EXPECT_TRUE(std::isfinite(few->layers[k].rho)) << nl << " layers: rho" << k + 1;
    }
  }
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
      const auto r_got = invert(sound(c.m, 0.03, &rng), layers(nl));
      ASSERT_TRUE(r_got.ok()) << r_got.failure().what;
      const inversion_result& r = *r_got;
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
    const auto r_got = invert(data, layers(nl));
    ASSERT_TRUE(r_got.ok()) << r_got.failure().what;
    const inversion_result& r = *r_got;
    double brute = r.chi2;
    for (int s = 0; s < 60; ++s) {
      invert_options o = layers(nl);
      const auto named = [](std::string prefix, int k) { return prefix.append(std::to_string(k)); };
      for (int k = 1; k <= nl; ++k) o.constraints.push_back({named("rho", k), {{}, {}, {}, uniform(1, 5000)}});
      for (int k = 1; k < nl; ++k) o.constraints.push_back({named("h", k), {{}, {}, {}, uniform(0.3, 300)}});
      brute = std::min(brute, invert(data, o)->chi2);
    }
    EXPECT_LE(r.chi2, brute * 1.001) << "set " << set << ": multi-start " << r.chi2 << ", brute search " << brute;
  }
}

// Soundings of tools/global_fit on which an older search stopped in a
// shallower minimum, against the least chi2 of 300 single-start fits from
// random models: the first six with six polished starts, the last three with
// twelve.  The default search reaches it.
TEST(Inversion, MultiStartFindsTheMinimaOnceMissed) {
  struct missed {
    int c;
    double brute, old;  // the brute-force chi2, and the old search's
  };
  for (const missed m : {missed{3, 23.1082, 24.0442}, missed{15, 19.7723, 22.2665}, missed{87, 29.1669, 32.9445},
                         missed{327, 27.609, 33.9009}, missed{162, 24.692, 26.9291}, missed{188, 25.2385, 27.2067},
                         missed{19, 33.0462, 33.3329}, missed{269, 37.308, 37.7932}, missed{309, 22.2859, 25.174}}) {
    const auto data = case_of_global_fit(m.c);
    const auto r = invert(data, layers(3 + m.c % 2));
    ASSERT_TRUE(r.ok()) << r.failure().what;
    EXPECT_LE(r->chi2, m.brute * 1.001) << "case " << m.c << " of tools/global_fit (the old search: " << m.old << ")";
  }
}

// The readings' order is no part of the data: the field example shuffled
// gives the same bits every time.
TEST(Inversion, ShuffledReadingsGiveTheSameBits) {
  std::ifstream in(VESCURVE_EXAMPLES "/field-sounding.dat");
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const auto file = parse_data(text, 0.03);
  ASSERT_TRUE(file.ok());
  auto readings = file->readings;
  const std::string want = to_json(*invert(readings, layers(0)));
  std::mt19937_64 rng(3);
  for (int k = 0; k < 6; ++k) {
    std::shuffle(readings.begin(), readings.end(), rng);
    const auto r = invert(readings, layers(0));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(to_json(*r), want) << k;
  }
}

TEST(Inversion, SameDataSameBits) {
  std::mt19937_64 rng(5);
  const auto data = sound({{10, 100, 1000}, {5, 30}}, 0.03, &rng);
  const auto a = invert(data, layers(0)), b = invert(data, layers(0));
  EXPECT_EQ(to_json(*a), to_json(*b));
}

}  // namespace

// ---- Other arrays, a finite MN/2, and segment shifts -----------------------

namespace {

TEST(DataFile, NamedColumns) {
  struct row {
    std::string text;
    std::vector<std::string> columns;
    std::vector<reading> want;
  };
  const row rows[] = {
      {"rhoa mn2 ab2\n10 0.5 3\n", {}, {{3, 10, 0.03, 0.5}}},
      {"ab2;mn2;rhoa;err\n3;0,5;10;0,02\n", {}, {{3, 10, 0.02, 0.5}}},
      {"a n rhoa\n5 2 40\n", {}, {{5, 40, 0.03, 2}}},
      {"3 10 0.5 0.05\n", {"ab2", "rhoa", "mn2", "err"}, {{3, 10, 0.05, 0.5}}},
      // The columns given win over the header, which is then passed over.
      {"ab2 rhoa mn2\n3 10 0.5\n", {"mn2", "ab2", "rhoa"}, {{10, 0.5, 0.03, 3}}},
      // Names in the plain order leave the error optional.
      {"ab2 rhoa\n3 10\n4 11 0.1\n", {}, {{3, 10, 0.03}, {4, 11, 0.1}}},
  };
  for (const auto& r : rows) {
    const auto got = parse_data(r.text, 0.03, r.columns);
    ASSERT_TRUE(got.ok()) << r.text << got.failure().what;
    const auto& readings = got->readings;
    ASSERT_EQ(readings.size(), r.want.size()) << r.text;
    for (std::size_t i = 0; i < r.want.size(); ++i) {
      EXPECT_EQ(readings[i].spacing, r.want[i].spacing) << r.text;
      EXPECT_EQ(readings[i].second, r.want[i].second) << r.text;
      EXPECT_EQ(readings[i].rhoa, r.want[i].rhoa) << r.text;
      EXPECT_EQ(readings[i].error, r.want[i].error) << r.text;
    }
  }
  const struct {
    std::string text;
    std::vector<std::string> columns;
    std::size_t line;
    std::string error;
  } bad[] = {
      {"1 2 3\n", {"ab2", "rhox", "err"}, 0, "unknown column 'rhox' (expected ab2 or a, mn2 or n, rhoa, err, or - to pass one over)"},
      {"1 2 3\n", {"ab2", "a", "rhoa"}, 0, "column 'a' given twice"},
      {"1 2\n", {"mn2", "rhoa"}, 0, "the columns must include ab2 (or a) and rhoa, or dV and I (and K where the geometry does not give it)"},
      {"ab2 mn2 rhoa\n3 0.5 10\n4 11\n", {}, 3, "expected 3 fields as the columns name them, found 2"},
      {"ab2 mn2 rhoa\n3 -1 10\n", {}, 2, "MN/2 '-1' must not be negative"},
  };
  for (const auto& r : bad) {
    const auto d = parse_data(r.text, 0.03, r.columns);
    ASSERT_FALSE(d.ok()) << r.text;
    EXPECT_EQ(d.failure().line, r.line) << r.text;
    EXPECT_EQ(d.failure().what, r.error) << r.text;
  }
}

TEST(DataFile, PhaseColumns) {
  // As instruments and spreadsheets save them: units in the names, a
  // byte-order mark and CR LF, semicolons with decimal commas, a negative
  // phase (coupling), and the error column left out.
  const struct {
    std::string text;
    std::vector<double> phase, phase_error;
  } rows[] = {
      {"\xEF\xBB\xBF" "AB/2 (m)\tMN/2 (m)\tRhoa (Ohm m)\tPhase (mrad)\tPhase_err (mrad)\r\n1.3\t0.5\t12.5\t4.25\t0.5\r\n"
       "2.4\t0.5\t14\t-0.75\t0.25\r\n",
       {4.25, -0.75}, {0.5, 0.25}},
      {"ab2;rhoa;err;phi\n1,3;12,5;0,03;7,5\n", {7.5}, {}},
      {"ab2 rhoa\n1.3 12.5\n", {}, {}},
  };
  for (const auto& r : rows) {
    const auto d = parse_data(r.text, 0.03);
    ASSERT_TRUE(d.ok()) << r.text << d.failure().what;
    EXPECT_EQ(d->phase, r.phase) << r.text;
    EXPECT_EQ(d->phase_error, r.phase_error) << r.text;
    EXPECT_EQ(d->readings.size(), std::max<std::size_t>(1, r.phase.size())) << r.text;
    const auto w = data_warnings(*d, array_kind::schlumberger);
    EXPECT_EQ(std::count_if(w.begin(), w.end(), [](const std::string& x) { return x.find("phase") != std::string::npos; }),
              r.phase.empty() ? 0 : 1)
        << r.text;
  }
  const struct {
    std::string text;
    std::size_t line;
    std::string error;
  } bad[] = {
      {"ab2 rhoa phase\n1 10 x\n", 2, "the phase 'x' is not a number"},
      {"ab2 rhoa phase\n1 10 inf\n", 2, "the phase 'inf' is not finite"},
      {"ab2 rhoa phase phase_err\n1 10 3 0\n", 2, "the phase error '0' must be positive"},
      {"ab2 rhoa phase phase_err\n1 10 3 -1\n", 2, "the phase error '-1' must be positive"},
  };
  for (const auto& r : bad) {
    const auto d = parse_data(r.text, 0.03);
    ASSERT_FALSE(d.ok()) << r.text;
    EXPECT_EQ(d.failure().line, r.line) << r.text;
    EXPECT_EQ(d.failure().what, r.error) << r.text;
  }
  const auto lone = parse_data("1 10 0.5\n", 0.03, {"ab2", "rhoa", "phase_err"});
  ASSERT_FALSE(lone.ok());
  EXPECT_EQ(lone.failure().what, "a phase_err column needs a phase column");
}

// Readings of a model by the general model, each segment times its shift.
std::vector<reading> sound_array(array_kind a, const std::vector<double>& rho, const std::vector<double>& thk,
                                 const std::vector<reading>& at, const std::vector<double>& shift = {}) {
  std::vector<reading> d = at;
  std::vector<electrodes> e;
  for (const auto& r : at) e.push_back(geometry(a, r.where()));
  std::vector<double> v(at.size());
  apparent_resistivity_filter(rho, thk, e, v);
  for (std::size_t i = 0; i < d.size(); ++i) d[i].rhoa = v[i] * (shift.empty() ? 1.0 : shift[i]);
  return d;
}

TEST(Inversion, RecoversModelsFromEveryArray) {
  const std::vector<double> rho = {100, 10, 1000}, thk = {5, 20};
  const struct {
    array_kind a;
    double second;  // MN/2 = AB/2 / second for Schlumberger, n otherwise
  } arrays[] = {{array_kind::schlumberger, 5},  {array_kind::wenner, 0},    {array_kind::dipole_dipole, 2},
                {array_kind::pole_dipole, 3}, {array_kind::pole_pole, 0}};
  for (const auto& x : arrays) {
    std::vector<reading> at;
    for (double s = 1; s <= 600; s *= 1.35) {
      const double second = x.a == array_kind::schlumberger ? s / x.second : x.second;
      at.push_back({s, 0, 0.03, second});
    }
    invert_options o = layers(3);
    o.array = x.a;
    const auto r_got = invert(sound_array(x.a, rho, thk, at), o);
    ASSERT_TRUE(r_got.ok()) << r_got.failure().what;
    const inversion_result& r = *r_got;
    EXPECT_TRUE(r.general);
    EXPECT_LT(r.chi2, 1e-6) << array_name(x.a);
    const auto p = found(r);
    const std::vector<double> want = {100, 10, 1000, 5, 20};
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(p[k] / want[k], 1, 2e-3) << array_name(x.a) << " " << k;
    // The fitted values are the general model's at the readings.
    const auto v = fitted_values(r, at);
    const std::vector<double> rho_found(p.begin(), p.begin() + 3), thk_found(p.begin() + 3, p.end());
    EXPECT_EQ(v[3], sound_array(x.a, rho_found, thk_found, at)[3].rhoa);
  }
}

// Three MN/2 segments, the later two shifted: without shifts no model fits;
// with them the model and the shifts come back.
TEST(Inversion, SegmentShiftsRecoverTheModelAndTheShifts) {
  const std::vector<double> rho = {60, 15, 250}, thk = {3, 12};
  std::vector<reading> at;
  std::vector<double> shift;
  const struct {
    double mn2, factor;
    std::vector<double> ab2;
  } segments[] = {{0.5, 1.0, {1.5, 2, 3, 4, 6, 8, 10}}, {2, 1.15, {8, 10, 15, 20, 30, 40}},
                  {10, 0.88, {30, 40, 60, 100, 150, 200, 300}}};
  for (const auto& s : segments)
    for (double a : s.ab2) {
      at.push_back({a, 0, 0.02, s.mn2});
      shift.push_back(s.factor);
    }
  const auto data = sound_array(array_kind::schlumberger, rho, thk, at, shift);
  invert_options o = layers(3);
  const auto plain_got = invert(data, o);
  ASSERT_TRUE(plain_got.ok()) << plain_got.failure().what;
  const inversion_result& plain = *plain_got;
  EXPECT_GT(plain.chi2 / static_cast<double>(plain.n), 5);
  o.segment_shift = true;
  const auto r_got = invert(data, o);
  ASSERT_TRUE(r_got.ok()) << r_got.failure().what;
  const inversion_result& r = *r_got;
  EXPECT_LT(r.chi2, 1e-6);
  ASSERT_EQ(r.shifts.size(), 2u);
  EXPECT_EQ(r.shifts[0].mn2, 2);
  EXPECT_EQ(r.shifts[0].readings, 6u);
  EXPECT_NEAR(r.shifts[0].factor, 1.15, 1e-4);
  EXPECT_NEAR(r.shifts[1].factor, 0.88, 1e-4);
  EXPECT_LT(r.shifts[1].factor_i.low, 0.88);
  EXPECT_GT(r.shifts[1].factor_i.high, 0.88);
  const auto p = found(r);
  const std::vector<double> want = {60, 15, 250, 3, 12};
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(p[k] / want[k], 1, 2e-3) << k;
  EXPECT_NE(to_json(r).find("\"segment_shifts\": [{\"mn2\": 2, \"readings\": 6, \"factor\": "), std::string::npos);
}

TEST(Inversion, RefusesReadingsTheArrayCannotTake) {
  const struct {
    array_kind a;
    bool shifts;
    std::vector<reading> data;
    std::string error;
  } rows[] = {
      {array_kind::schlumberger, false, {{10, 50, 0.03, 10}}, "reading 1: MN/2 10 must be at least 0 and less than AB/2 10"},
      {array_kind::dipole_dipole, false, {{10, 50, 0.03, 0}}, "reading 1: dipole-dipole needs n > 0, not 0"},
      {array_kind::wenner, false, {{10, 50, 0.03, 1}}, "reading 1: wenner takes no second spacing"},
      {array_kind::schlumberger, true, {{10, 50, 0.03, 1}, {20, 50, 0.03, 1}},
       "segment shifts need a segment of 3 or more readings at an MN/2 other than the reference's"},
      {array_kind::schlumberger, true, {{10, 50, 0.03, 1}, {20, 50, 0.03, 1}, {30, 50, 0.03, 2}, {40, 50, 0.03, 2}},
       "segment shifts need a segment of 3 or more readings at an MN/2 other than the reference's"},
      {array_kind::wenner, true, {{10, 50, 0.03}, {20, 50, 0.03}},
       "segment shifts need Schlumberger readings at two or more MN/2"},
      {array_kind::schlumberger, false, {{10, 50, 0}}, "reading 1: rhoa and its error must be positive and finite"},
      {array_kind::schlumberger, false, {{10, 50, 0.03}, {20, NAN, 0.03}},
       "reading 2: rhoa and its error must be positive and finite"},
      // Finite, but past what the single-precision model represents.
      {array_kind::schlumberger, false, {{10, 1e308, 0.03}}, "reading 1: rhoa 1e+308 is outside the values the model takes (1e-30 to 1e30)"},
      {array_kind::schlumberger, false, {{10, 50, 1e-310}}, "reading 1: the relative error 1e-310 is outside 1e-06 to 10 (0.03 is 3%)"},
      {array_kind::schlumberger, false, {{10, 50, 30}}, "reading 1: the relative error 30 is outside 1e-06 to 10 (0.03 is 3%)"},
      {array_kind::wenner, false, {{1e308, 50, 0.03}}, "reading 1: a 1e+308 is outside the lengths the model takes (1e-30 to 1e30)"},
  };
  for (const auto& row : rows) {
    invert_options o = layers(1);
    o.array = row.a;
    o.segment_shift = row.shifts;
    const auto r = invert(row.data, o);
    ASSERT_FALSE(r.ok());
    const error& f = r.failure();
    EXPECT_EQ((f.kind == fault_kind::reading ? "reading " + std::to_string(f.line) + ": " : std::string()) + f.what, row.error);
  }
}

// Progress rises from above 0 to 1, and never falls, in every mode.
TEST(Inversion, ProgressRisesToOne) {
  const auto data = sound({{10, 100, 1000}, {5, 30}}, 0.03, nullptr);
  for (const int mode : {0, 3, -1}) {
    invert_options o = layers(mode < 0 ? 0 : mode);
    o.smooth = mode < 0;
    std::vector<double> seen;
    o.progress = [&seen](double f) { seen.push_back(f); };
    ASSERT_TRUE(invert(data, o).ok());
    ASSERT_GT(seen.size(), 3u) << mode;
    EXPECT_GT(seen.front(), 0) << mode;
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << mode;
    EXPECT_LE(seen.back(), 1.0) << mode;
    if (mode >= 0) {
      EXPECT_DOUBLE_EQ(seen.back(), 1.0) << mode;
    }
  }
}

}  // namespace

// ---- Field data: errors that are not the data's, mixed MN/2 ----------------

namespace {

// Field-style data: the noise is larger than the error the file states.  The
// automatic count then scales the errors, and adds no layers for them.
// Repeated readings are flagged, and averaged on request; errors in
// percent and dipole columns for Schlumberger are warned of.
TEST(FieldData, WarningsAndRepeats) {
  const auto d = parse_data("1 10 0.01\n2 20 0.01\n2 22 0.01\n5 30 0.01\n5 30 0.01\n", 0.03);
  ASSERT_TRUE(d.ok());
  const auto w = data_warnings(*d, array_kind::schlumberger);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], "2 spacings are read more than once at one MN/2; each reading counts as its own (--average-repeats takes their mean)");
  const auto pct = parse_data("1 10 3\n2 20 3\n", 0.03);
  ASSERT_TRUE(pct.ok());
  EXPECT_EQ(data_warnings(*pct, array_kind::schlumberger),
            std::vector<std::string>{"every relative error is 1 (100%) or more: errors are fractions (0.03 is 3%), not percent"});
  const auto a = average_repeats(d->readings);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_NEAR(a[1].rhoa, std::sqrt(20.0 * 22), 1e-9);
  EXPECT_NEAR(a[1].error, std::fabs(std::log(22.0 / 20)) / std::sqrt(2.0), 1e-12);  // their scatter
  EXPECT_NEAR(a[2].error, 0.01 / std::sqrt(2.0), 1e-12);                             // no scatter: the stated error's share
  const auto dd = parse_data("a n rhoa\n5 1 10\n", 0.03);
  ASSERT_TRUE(dd.ok());
  EXPECT_EQ(data_warnings(*dd, array_kind::schlumberger).size(), 1u);
  EXPECT_TRUE(data_warnings(*dd, array_kind::dipole_dipole).empty());
  // A Wenner file's a is AB/2 only to the Schlumberger array, which says so.
  const auto wenner = parse_data("a rhoa\n5 10\n10 12\n", 0.03);
  ASSERT_TRUE(wenner.ok());
  EXPECT_EQ(data_warnings(*wenner, array_kind::schlumberger),
            std::vector<std::string>{"the columns name a, the Wenner and dipole arrays' spacing, but the array is schlumberger: a is read as AB/2 (give the array)"});
  EXPECT_TRUE(data_warnings(*wenner, array_kind::wenner).empty());
}

TEST(FieldData, UnderstatedErrorsAddNoLayers) {
  const earth m{{100, 20, 400}, {4, 25}};
  int right = 0, scaled = 0;
  const int draws = 8;
  for (int seed = 0; seed < draws; ++seed) {
    std::mt19937_64 rng(100 + static_cast<std::uint64_t>(seed));
    auto data = sound(m, 0.08, &rng);
    for (auto& r : data) r.error = 0.03;  // stated as 3%, drawn at 8%
    const auto got = invert(data, layers(0));
    ASSERT_TRUE(got.ok()) << got.failure().what;
    right += got->layers.size() == 3;
    scaled += got->noise_scale > 1.5;
    EXPECT_LE(got->layers.size(), 4u) << seed;
  }
  EXPECT_GE(right, draws - 2);
  EXPECT_EQ(scaled, draws);
  // Errors as stated: no scale.
  std::mt19937_64 rng(7);
  const auto honest = invert(sound(m, 0.03, &rng), layers(0));
  ASSERT_TRUE(honest.ok());
  EXPECT_EQ(honest->noise_scale, 1);
  EXPECT_EQ(to_json(*honest).find("noise_scale"), std::string::npos);
}

// MN/2 = 0 beside finite MN/2 in one file: the ideal readings are the general
// model's limit, never a NaN.
TEST(FieldData, MixedIdealAndFiniteMn2) {
  const std::vector<double> rho = {60, 15, 250}, thk = {3, 12};
  std::vector<reading> data;
  for (double a : {1.5, 2.0, 3.0, 4.0, 6.0, 8.0})
    data.push_back({a, apparent_resistivity_quadrature(rho, thk, schlumberger(a, a * 1e-6)), 0.02, 0});
  for (double a : {10.0, 15.0, 20.0, 30.0, 40.0, 60.0, 80.0, 100.0})
    data.push_back({a, apparent_resistivity_quadrature(rho, thk, schlumberger(a, 2)), 0.02, 2});
  const auto r = invert(data, layers(3));
  ASSERT_TRUE(r.ok()) << r.failure().what;
  EXPECT_TRUE(r->converged);
  EXPECT_LT(r->chi2, 1e-4);
  const auto fitted = fitted_values(*r, data);
  for (std::size_t i = 0; i < data.size(); ++i) EXPECT_NEAR(fitted[i] / data[i].rhoa, 1, 1e-4) << i;
  const auto p = found(*r);
  const std::vector<double> want = {60, 15, 250, 3, 12};
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(p[k] / want[k], 1, 1e-2) << k;
}

// A chosen reference segment, short segments unshifted, and no fit without
// a degree of freedom.
TEST(FieldData, SegmentsAndDegreesOfFreedom) {
  std::ifstream in(VESCURVE_EXAMPLES "/segmented-sounding.dat");
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const auto file = parse_data(text, 0.03);
  ASSERT_TRUE(file.ok());
  invert_options o = layers(3);
  o.segment_shift = true;
  o.reference_mn2 = 2;
  const auto r = invert(file->readings, o);
  ASSERT_TRUE(r.ok()) << r.failure().what;
  ASSERT_EQ(r->shifts.size(), 2u);
  EXPECT_EQ(r->shifts[0].mn2, 0.5);  // the true shifts are 1, 1.15, 0.88: against 2's, 1/1.15 and 0.88/1.15
  EXPECT_NEAR(r->shifts[0].factor, 1 / 1.15, 0.03);
  EXPECT_NEAR(r->shifts[1].factor, 0.88 / 1.15, 0.03);
  o.reference_mn2 = 3;
  EXPECT_EQ(invert(file->readings, o).failure().what, "no reading has the reference MN/2 3");
  // Two readings at an MN/2 of their own carry no shift.
  auto more = file->readings;
  more.push_back({45, 50, 0.02, 5});
  more.push_back({50, 52, 0.02, 5});
  o.reference_mn2.reset();
  const auto m = invert(more, o);
  ASSERT_TRUE(m.ok()) << m.failure().what;
  EXPECT_EQ(m->shifts.size(), 2u);
  const std::vector<reading> three(file->readings.begin(), file->readings.begin() + 3);
  EXPECT_EQ(invert(three, layers(2)).failure().what,
            "3 readings leave no degree of freedom beside the 3 free parameters of 2 layers");
}

}  // namespace

namespace {

// A thin layer: its resistivity and thickness trade off, and the report says
// so in words, with the product or the ratio the data do determine.  A value
// held at a bound is flagged, not printed as a fit.
TEST(FieldData, UnresolvedLayersSayWhatIsResolved) {
  const struct {
    earth m;
    const char* resolved;  // in the report
    bool conductance;      // S resolved, else T
  } rows[] = {
      {{{100, 5, 100}, {10, 1}}, "layer 2: resistivity and thickness not resolved; resolved: S = h/rho ", true},
      {{{100, 2000, 100}, {10, 1}}, "layer 2: resistivity and thickness not resolved; resolved: T = h*rho ", false},
  };
  for (const auto& row : rows) {
    const auto r = invert(sound(row.m, 0.03, nullptr), layers(3));
    ASSERT_TRUE(r.ok());
    const auto& l = r->layers[1];
    EXPECT_FALSE(resolved(l.rho_i));
    EXPECT_FALSE(resolved(l.thk_i));
    EXPECT_EQ(resolved(l.s_i), row.conductance);
    EXPECT_EQ(resolved(l.t_i), !row.conductance);
    EXPECT_NE(human_report(*r).find(row.resolved), std::string::npos) << human_report(*r);
    const std::string json = to_json(*r);
    EXPECT_NE(json.find(row.conductance ? "\"resolved\": {\"resistivity\": false, \"thickness\": false, \"conductance\": true"
                                        : "\"resolved\": {\"resistivity\": false, \"thickness\": false, \"conductance\": false, "
                                          "\"transverse_resistance\": true"),
              std::string::npos)
        << json;
  }
  std::mt19937_64 rng(2);
  invert_options o = layers(3);
  o.constraints = {{"rho2", {{}, 20, 25, {}}}};
  const auto r = invert(sound({{100, 5, 100}, {10, 1}}, 0.03, &rng), o);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->at_limit, std::vector<std::string>{"rho2"});
  EXPECT_NE(to_json(*r).find("\"at_limit\": [\"rho2\"]"), std::string::npos);
  EXPECT_NE(human_report(*r).find("at a limit (the value is the limit's, not a fit; --bound moves it): rho2"),
            std::string::npos);
}

}  // namespace

namespace {

// The smooth model on data noisier than their errors (20% drawn, 1% stated):
// chi2/N = 1 is out of reach, and the target is chi2 = N at the errors the
// layered fits show, so that the model is neither the roughest tried nor
// pinned at the limits; on field-like data (10% drawn, 3% stated) too.
TEST(FieldData, SmoothModelTargetsTheNoiseTheFitShows) {
  const struct {
    earth m;
    double drawn, stated;
    std::uint64_t seed;
  } rows[] = {{{{100, 10, 1000}, {5, 20}}, 0.2, 0.01, 4},
              {{{20, 200, 10}, {3, 15}}, 0.1, 0.03, 11},
              {{{300, 60, 8}, {2, 25}}, 0.1, 0.03, 12}};
  for (const auto& row : rows) {
    std::mt19937_64 rng(row.seed);
    auto data = sound(row.m, row.drawn, &rng);
    for (auto& r : data) r.error = row.stated;
    invert_options o;
    o.smooth = true;
    const auto r = invert(data, o);
    ASSERT_TRUE(r.ok()) << r.failure().what;
    const double scale2 = r->noise_scale * r->noise_scale, n = static_cast<double>(r->n);
    EXPECT_GT(r->noise_scale, 0.5 * row.drawn / row.stated) << row.seed;
    EXPECT_GT(r->chi2, n);
    EXPECT_LE(r->chi2, scale2 * n) << row.seed;
    EXPECT_TRUE(r->intervals_scaled);
    EXPECT_TRUE(r->at_limit.empty()) << row.seed;
    // Within a factor of 3 of the truth's extremes, where the roughest fit
    // ran past them by 10 to 100.
    const auto [lo, hi] = std::minmax_element(row.m.rho.begin(), row.m.rho.end());
    for (const auto& l : r->layers) {
      EXPECT_GT(l.rho, *lo / 3) << row.seed;
      EXPECT_LT(l.rho, *hi * 3) << row.seed;
    }
    EXPECT_NE(human_report(*r).find("the layered fits estimate, squared)"), std::string::npos) << human_report(*r);
  }
}

}  // namespace

namespace {

// The report for people: columns never run together, and a value that is not
// a number says so.
TEST(Report, ColumnsStayApartAndNaNIsNamed) {
  inversion_result r;
  layer_estimate top{};
  top.rho = 1878;
  top.rho_i = {1.715e-174, 2.057e+180};
  top.thk = 4.842;
  top.thk_i = {1e-60, 1e60};
  top.s = NAN;
  top.s_i = {NAN, NAN};
  top.t_i = {0, INFINITY};
  layer_estimate base{};
  base.rho = 100;
  base.rho_i = {90, 110};
  base.depth = 4.842;
  base.depth_i = {1, 10};
  r.layers = {top, base};
  r.n = 10;
  const std::string s = human_report(r);
  EXPECT_NE(s.find("1878 (not resolved)          4.842 (not resolved)"), std::string::npos) << s;
  EXPECT_NE(s.find("nan (not resolved)"), std::string::npos) << s;
  EXPECT_EQ(s.find("(inf .. inf)"), std::string::npos) << s;
}

// One verdict per quantity: the interval where resolved, the range where
// equivalent models were sought, words where neither bounds it, and never
// an interval beside words that contradict it or past the fit's limits.
TEST(Report, OneVerdictPerQuantity) {
  // Two layers over a basement, every quantity resolved unless a case says.
  const auto three = [] {
    inversion_result r;
    r.n = 20;
    r.layers = {{100, {90, 110}, 5, {4.5, 5.5}, 0, {0, 0}, 0.05, 500, {0.045, 0.055}, {450, 550}},
                {20, {18, 22}, 10, {9, 11}, 5, {4.5, 5.5}, 0.5, 200, {0.45, 0.55}, {180, 220}},
                {300, {270, 330}, 0, {0, 0}, 15, {13.5, 16.5}}};
    return r;
  };
  const auto range = [](const char* name, double v, interval i, bool open_low = false, bool open_high = false) {
    return equivalence_range{name, v, i, open_low, open_high, std::nullopt};
  };
  const struct {
    const char* name;
    std::function<void(inversion_result&)> make;
    std::vector<const char*> present, absent;
    std::vector<std::pair<quantity, verdict>> layer2;  // the verdicts on the second layer
  } cases[] = {
      {"resolved", [](inversion_result&) {},
       {"2      20 (18 .. 22)                10 (9 .. 11)                 5 (4.5 .. 5.5)"},
       {"not resolved", "equiv.", "at its limit"},
       {{quantity::resistivity, verdict::resolved}, {quantity::depth, verdict::resolved}}},
      {"a thin layer: S resolved, rho and h not",
       [](inversion_result& r) {
         r.layers[1].rho_i = {8.091e-13, 1.117e+13};
         r.layers[1].thk_i = {2.553e-14, 3.411e+17};
         r.layers[1].t_i = {2.141e-26, 3.677e+30};
         r.layers[2].depth_i = {3.955e-09, 4.741e+12};
       },
       {"20 (not resolved)", "10 (not resolved)", "200 (not resolved)", "15 (not resolved)",
        "layer 2: resistivity and thickness not resolved; resolved: S = h/rho 0.5 (0.45 .. 0.55)"},
       {"e-", "e+", "unresolved"},
       {{quantity::resistivity, verdict::not_resolved}, {quantity::thickness, verdict::not_resolved},
        {quantity::conductance, verdict::resolved}, {quantity::transverse_resistance, verdict::not_resolved}}},
      {"at a limit: the limit's value, no interval",
       [](inversion_result& r) {
         r.layers[1].rho = 4894;
         r.layers[1].rho_i = {0, INFINITY};
         r.at_limit = {"rho2"};
       },
       {"4894 (at its limit)", "at a limit (the value is the limit's, not a fit; --bound moves it): rho2"},
       {"inf", "(0 .."},
       {{quantity::resistivity, verdict::at_limit}}},
      {"equivalence ranges in place of the intervals",
       [&](inversion_result& r) {
         r.layers[1].thk_i = {0.21, 40};  // the linearised interval, no second opinion
         r.layers[2].depth_i = {1.722e-181, 3.419e+183};
         r.equivalence_dchi2 = 1.15;
         r.equivalence = {range("rho1", 100, {95, 104}), range("rho2", 20, {15, 30}), range("rho3", 300, {250, 350}),
                          range("h1", 5, {4, 6}), range("h2", 10, {2.12, 34}, false, true)};
       },
       {"20 (equiv. 15 .. 30)", "10 (equiv. 2.12 .. 34 limit)", "5 (equiv. 4 .. 6)", "15 (equiv. 6.12 .. 40 limit)",
        "chi2 within 1.15 of the best", "h2     10          2.12 .. 34 (to the limit)"},
       {"0.21", "e-181", "not resolved", "(9 .. 11)"},
       {{quantity::thickness, verdict::range}, {quantity::depth, verdict::range},
        {quantity::conductance, verdict::resolved}}},
      {"a range from limit to limit resolves nothing",
       [&](inversion_result& r) {
         r.layers[1].rho_i = {0.5, 800};
         r.equivalence_dchi2 = 1;
         r.equivalence = {range("rho2", 20, {0.8, 4338}, true, true)};
       },
       {"20 (not resolved)", "layer 2: resistivity not resolved"},
       {"20 (equiv.", "(0.5 .. 800)"},
       {{quantity::resistivity, verdict::not_resolved}, {quantity::thickness, verdict::resolved}}},
      {"a smooth model: thicknesses and the depths they make fixed",
       [](inversion_result& r) {
         r.layers[0].fixed_thk = r.layers[1].fixed_thk = true;
         r.layers[2].depth_i = {15, 15};
         r.lambda = 0.3;
       },
       {"10 (fixed)", "15 (fixed)"},
       {"(15 .. 15)"},
       {{quantity::thickness, verdict::fixed}, {quantity::depth, verdict::fixed}}},
  };
  for (const auto& c : cases) {
    inversion_result r = three();
    c.make(r);
    const std::string s = human_report(r), json = to_json(r);
    for (const char* p : c.present) EXPECT_NE(s.find(p), std::string::npos) << c.name << ": " << p << "\n" << s;
    for (const char* a : c.absent) EXPECT_EQ(s.find(a), std::string::npos) << c.name << ": " << a << "\n" << s;
    for (const auto& [q, v] : c.layer2) EXPECT_EQ(verdict_of(r, 1, q), v) << c.name << ": " << static_cast<int>(q);
    // The JSON says the same words, each member where it was.
    const auto second = json.substr(json.find("\n"));
    const std::string said = std::string("\"resistivity\": \"") + words(verdict_of(r, 1, quantity::resistivity)) + '"';
    EXPECT_NE(second.find("\"verdict\": {" + said), std::string::npos) << c.name << "\n" << json;
    // A range's verdict comes with the range, a derived quantity's too; no other verdict has one.
    const auto parsed = parse_json(json);
    ASSERT_TRUE(parsed.ok()) << c.name;
    const json_value& layer2 = parsed->find("layers")->items[1];
    for (const auto& [q, name] : {std::pair{quantity::resistivity, "resistivity"}, {quantity::thickness, "thickness"},
                                  {quantity::conductance, "conductance"}, {quantity::depth, "depth"}}) {
      const json_value* ranges = layer2.find("ranges");
      const json_value* given = ranges ? ranges->find(name) : nullptr;
      EXPECT_EQ(given != nullptr, verdict_of(r, 1, q) == verdict::range) << c.name << ": " << name;
      if (given) {
        EXPECT_EQ(given->items[1].number, range_of(r, 1, q)->range.high) << c.name << ": " << name;
      }
    }
  }
}

}  // namespace

namespace {

// ---- The defaults on field-like data ------------------------------------

// Field-like readings, as field files come: the program's spacings to 1000
// (a = 2/3 AB/2 for Wenner), noise drawn at `drawn` and the errors left at
// `stated`, less than that.
std::vector<reading> field_like(array_kind a, const std::vector<double>& rho, const std::vector<double>& thk,
                                double drawn, double stated, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<reading> d;
  for (const float ab : spacings) {
    if (ab > 1000) break;
    const double s = a == array_kind::wenner ? 2.0 * ab / 3.0 : ab;
    const double v = apparent_resistivity_filter(rho, thk, general_geometry(a, {s, 0}));
    d.push_back({s, v * std::exp(drawn * standard_normal(rng)), stated, 0});
  }
  return d;
}

// Errors stated at 3% on readings drawn at 10%: the intervals take the
// errors the misfit shows, those of the same readings stated at 10% times
// the noise scale over 10/3, and say so; readings whose errors are right
// keep theirs.
TEST(Defaults, IntervalsTakeTheNoiseTheFitShows) {
  const std::vector<double> rho = {100, 10, 300}, thk = {5, 20};
  const auto stated3 = field_like(array_kind::schlumberger, rho, thk, 0.10, 0.03, 21);
  auto stated10 = stated3;
  for (auto& r : stated10) r.error = 0.10;
  const auto a = invert(stated3, layers(3)), b = invert(stated10, layers(3));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_GT(a->noise_scale, 2.5);
  EXPECT_LT(a->noise_scale, 4.5);
  EXPECT_TRUE(a->intervals_scaled);
  EXPECT_EQ(b->noise_scale, 1);
  EXPECT_FALSE(b->intervals_scaled);
  const double f = a->noise_scale * 0.03 / 0.10;
  const auto half = [](double v, interval i) { return std::log(i.high / v); };
  for (std::size_t k = 0; k < 3; ++k) {
    const auto &x = a->layers[k], &y = b->layers[k];
    EXPECT_NEAR(half(x.rho, x.rho_i) / half(y.rho, y.rho_i), f, 0.02 * f) << k;
    if (k < 2) {
      EXPECT_NEAR(half(x.thk, x.thk_i) / half(y.thk, y.thk_i), f, 0.02 * f) << k;
    }
  }
  EXPECT_NEAR(a->covariance[0] / b->covariance[0], f * f, 0.04 * f * f);
  const std::string json = to_json(*a), report = human_report(*a);
  EXPECT_NE(json.find("\"noise_scale\": "), std::string::npos) << json;
  EXPECT_NE(json.find("\"intervals_scaled\": true"), std::string::npos) << json;
  // The limits the fit held each free parameter within, as the data set them.
  const auto [rho_lo, rho_hi] = std::minmax_element(stated3.begin(), stated3.end(),
                                                    [](const reading& x, const reading& y) { return x.rhoa < y.rhoa; });
  EXPECT_EQ(a->layers[0].rho_limits.low, rho_lo->rhoa / 30);
  EXPECT_EQ(a->layers[0].rho_limits.high, rho_hi->rhoa * 30);
  EXPECT_EQ(a->layers[1].thk_limits.low, 1.0 / 5);
  EXPECT_NE(json.find("\"limits\": {\"resistivity\": ["), std::string::npos) << json;
  EXPECT_EQ(to_json(*b).find("intervals_scaled"), std::string::npos);
  EXPECT_NE(report.find("(the misfit shows errors "), std::string::npos) << report;
  EXPECT_EQ(human_report(*b).find("the misfit shows errors"), std::string::npos);
}

// The default threshold is the chi-square distribution's 68.27% point for
// the fit's free parameters (as tabulated: 1.00, 3.53, 5.89 and 8.18 for 1,
// 3, 5 and 7), times the noise scale squared.
TEST(Defaults, EquivalenceThresholdIsTheChiSquarePoint) {
  const struct {
    earth m;
    double dchi2;
  } rows[] = {{{{100}, {}}, 1.00}, {{{100, 10}, {5}}, 3.53}, {{{100, 10, 300}, {5, 20}}, 5.89},
              {{{50, 200, 20, 500}, {2, 10, 30}}, 8.18}};
  for (const auto& row : rows) {
    invert_options o = layers(static_cast<int>(row.m.rho.size()));
    o.equivalence = 0.0;
    o.equivalence_samples = 0;
    const auto r = invert(sound(row.m, 0.03, nullptr), o);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->noise_scale, 1);
    EXPECT_NEAR(r->equivalence_dchi2, row.dchi2, 0.006) << row.m.rho.size();
  }
}

// On noisy synthetics, errors as stated and field-like, each parameter's
// range holds the true value in most draws (tools/fit_defaults measures it
// on 100 draws a case: 94 to 100; at the former 0.05 N, 67 to 87 with the
// errors as stated and 23 to 36 field-like).
TEST(Defaults, EquivalenceRangesHoldTheTruth) {
  const std::vector<double> rho = {100, 10, 300}, thk = {5, 20};
  const std::vector<double> truth = {100, 10, 300, 5, 20};
  const struct {
    double drawn, stated;
  } cases[] = {{0.05, 0.05}, {0.10, 0.03}};
  const int draws = 8;
  for (const auto& c : cases) {
    std::vector<int> held(truth.size());
    for (int d = 0; d < draws; ++d) {
      invert_options o = layers(3);
      o.equivalence = 0.0;
      o.equivalence_samples = 0;
      const auto r = invert(field_like(array_kind::schlumberger, rho, thk, c.drawn, c.stated, 300 + static_cast<unsigned>(d)), o);
      ASSERT_TRUE(r.ok());
      ASSERT_EQ(r->equivalence.size(), truth.size());
      EXPECT_NEAR(r->equivalence_dchi2, 5.8876 * r->noise_scale * r->noise_scale, 0.01 * r->equivalence_dchi2);
      for (std::size_t i = 0; i < truth.size(); ++i)
        held[i] += r->equivalence[i].range.low <= truth[i] && truth[i] <= r->equivalence[i].range.high;
    }
    for (std::size_t i = 0; i < truth.size(); ++i) EXPECT_GE(held[i], draws - 2) << c.drawn << " parameter " << i;
  }
}

// The automatic count on field-like soundings where the least BIC keeps a
// layer the data resolve in no quantity, or a resistivity at its limit: the
// fewest layers that fit within the noise without either are shown, and a
// note says why.
TEST(Defaults, AutomaticCountIsOneAnInterpreterAccepts) {
  const struct {
    array_kind a;
    std::vector<double> rho, thk;
    std::uint64_t seed;
    std::size_t least_bic, shown;
    const char* note;
  } rows[] = {
      {array_kind::schlumberger, {15, 77, 28}, {10, 4.6}, 25, 3, 2,
       "3 layers, the least BIC, had layer 2 resolved in no quantity; 2 layers, the fewest that fit within the "
       "noise without either, are shown"},
      {array_kind::schlumberger, {149, 170, 16, 81}, {1.1, 3.1, 46}, 56, 4, 3,
       "4 layers, the least BIC, had rho4 at a limit; 3 layers, the fewest that fit within the noise without "
       "either, are shown"},
      // Two thin layers at the limit of a fifth of the shortest spacing.
      {array_kind::wenner, {163, 7, 146, 69}, {1.7, 8.5, 20.2}, 50, 4, 3,
       "4 layers, the least BIC, had h1 and h2 at a limit; 3 layers, the fewest that fit within the noise without "
       "either, are shown"},
  };
  for (const auto& row : rows) {
    invert_options o;
    o.array = row.a;
    const auto r = invert(field_like(row.a, row.rho, row.thk, 0.10, 0.03, row.seed), o);
    ASSERT_TRUE(r.ok()) << r.failure().what;
    const auto least = std::min_element(r->candidates.begin(), r->candidates.end(), [](const auto& x, const auto& y) {
      return x.fitted && (!y.fitted || x.bic < y.bic);
    });
    EXPECT_EQ(static_cast<std::size_t>(least->layers), row.least_bic) << row.seed;
    EXPECT_EQ(r->layers.size(), row.shown) << row.seed;
    ASSERT_FALSE(r->notes.empty()) << row.seed;
    EXPECT_EQ(r->notes[0], row.note);
    EXPECT_TRUE(r->at_limit.empty()) << row.seed;
    for (std::size_t k = 0; k + 1 < r->layers.size(); ++k) {
      bool seen = false;
      for (const quantity q : {quantity::resistivity, quantity::thickness, quantity::conductance,
                               quantity::transverse_resistance})
        seen = seen || verdict_of(*r, k, q) != verdict::not_resolved;
      EXPECT_TRUE(seen) << row.seed << " layer " << k + 1;
    }
    const std::string report = human_report(*r);
    EXPECT_NE(report.find("(* chosen: not the least BIC, see the note above)"), std::string::npos) << report;
    EXPECT_NE(report.find(std::string("note: ") + row.note), std::string::npos) << report;
  }
}

// A static shift at its limit of 5 is given room to 20 and fitted again, and
// the note says so; one past even that is refused with the reason.
TEST(Defaults, StaticShiftAtItsLimitIsWidenedOrRefused) {
  const std::vector<double> rho = {60, 15, 250}, thk = {3, 12};
  const struct {
    double factor;
    bool refused;
  } rows[] = {{7.5, false}, {1 / 7.5, false}, {60, true}};
  for (const auto& row : rows) {
    std::vector<reading> at;
    std::vector<double> shift;
    for (double a : {1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 10.0}) at.push_back({a, 0, 0.02, 0.5}), shift.push_back(1);
    for (double a : {8.0, 10.0, 15.0, 20.0, 30.0, 40.0, 60.0}) at.push_back({a, 0, 0.02, 2}), shift.push_back(row.factor);
    invert_options o = layers(3);
    o.segment_shift = true;
    const auto r = invert(sound_array(array_kind::schlumberger, rho, thk, at, shift), o);
    if (row.refused) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.failure().what,
                "the static shift of segment 2 (MN/2 2) reaches its limit even when given room to 20 (or 1/20): the "
                "segments' curves differ by more than a shift; check each segment's MN/2 and readings, or fit "
                "without --segment-shift");
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.failure().what;
    ASSERT_EQ(r->shifts.size(), 1u);
    EXPECT_NEAR(r->shifts[0].factor / row.factor, 1, 1e-3);
    EXPECT_EQ(shift_verdict(*r, 0), verdict::resolved);
    EXPECT_TRUE(r->at_limit.empty());
    EXPECT_NEAR(r->shifts[0].factor_limits.high, 20, 1e-9);
    ASSERT_EQ(r->notes.size(), 1u);
    EXPECT_EQ(r->notes[0], "the static shift of segment 2 reached its limit of 5 (or 1/5): it was given room to 20 and "
                           "fitted again");
    EXPECT_NE(human_report(*r).find("note: the static shift of segment 2 reached its limit"), std::string::npos);
  }
}

// No interval is printed past the limits the fit held a parameter within:
// the end there says "limit".
TEST(Report, NoIntervalPastTheLimits) {
  inversion_result r;
  r.n = 20;
  r.layers = {{100, {90, 110}, 5, {4.5, 5.5}, 0, {0, 0}, 0.05, 500, {0.045, 0.055}, {450, 550}},
              {2000, {1500, 2600}, 0, {0, 0}, 5, {4.5, 5.5}}};
  r.layers[0].rho_limits = {3, 3000};
  r.layers[0].thk_limits = {4.8, 100};
  r.layers[1].rho_limits = {3, 2400};
  const std::string report = human_report(r);
  EXPECT_NE(report.find("100 (90 .. 110)"), std::string::npos) << report;
  EXPECT_NE(report.find("5 (limit 4.8 .. 5.5)"), std::string::npos) << report;
  EXPECT_NE(report.find("2000 (1500 .. 2400 limit)"), std::string::npos) << report;
  EXPECT_EQ(report.find("2600"), std::string::npos) << report;
}

}  // namespace

namespace {

// A cancellation hook that says stop at its nth look, counting its looks.
struct stop_at {
  int nth;
  std::shared_ptr<std::atomic<int>> looks = std::make_shared<std::atomic<int>>(0);
  bool operator()() const { return ++*looks >= nth; }
};

}  // namespace

TEST(Cancellation, EveryEntryPointStopsWhenAskedAndNotOtherwise) {
  const auto data = sound({{100, 10, 300}, {5, 20}}, 0.03, nullptr);
  survey sv;
  for (int s = 0; s < 200; ++s) {
    station st;
    st.name = std::to_string(s);
    st.x = 10.0 * s;
    st.readings = data;
    st.lines.assign(data.size(), 1);
    sv.stations.push_back(st);
  }
  invert_options layered = layers(3), automatic, smooth, slow;
  smooth.smooth = true;
  slow.sampled_starts = 1000000;  // hours of work, were it not stopped
  slow.equivalence = 0;
  sample_options sampled;
  sampled.samples = max_samples;
  profile_options profile;
  // The time the stopped calls take, and only theirs (the runs they are
  // compared with take their own time, and much more under valgrind).
  double stopping = 0;
  const auto timed = [&stopping](auto call) {
    const auto began = std::chrono::steady_clock::now();
    auto r = call();
    stopping += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return r;
  };
  // Each call stopped at its third look (some work done, far from all), and
  // a hook that never says stop changes no bit.
  for (auto o : {layered, automatic, smooth, slow}) {
    const bool long_run = o.sampled_starts > 0;
    o.cancelled = stop_at{3};
    const auto r = timed([&] { return invert(data, o); });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().kind, fault_kind::cancelled);
    EXPECT_EQ(r.failure().what, "cancelled");
    if (long_run) continue;
    o.cancelled = stop_at{1 << 30};
    const auto kept = invert(data, o);
    o.cancelled = nullptr;
    const auto plain = invert(data, o);
    ASSERT_TRUE(kept.ok() && plain.ok());
    EXPECT_EQ(kept->chi2, plain->chi2);
    EXPECT_EQ(kept->rho, plain->rho);
  }
  sampled.cancelled = stop_at{3};
  const auto s = timed([&] { return sample(data, sampled); });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.failure().kind, fault_kind::cancelled);
  profile.cancelled = stop_at{3};
  const auto p = timed([&] { return invert_profile(sv, profile); });
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.failure().kind, fault_kind::cancelled);
  // Hours of work between them, stopped in seconds (loosely: a busy machine, or valgrind).
  EXPECT_LT(stopping, 60);
  // The sampler's short runs and its chains stop too, where they look.
  sample_options few;
  few.samples = 1000;
  few.cancelled = stop_at{1 << 30};
  const auto all = sample(data, few);
  ASSERT_TRUE(all.ok());
  few.cancelled = nullptr;
  EXPECT_EQ(all->q50, sample(data, few)->q50);
}

namespace {

using namespace vescurve;

// Readings by their electrodes: a dipole-dipole sounding given so inverts to
// the model of the same readings named, and the data file's columns xa, xb,
// xm, xn read with the file's care (remote inf, semicolons and decimal
// commas) or refused by line.
TEST(ReadingsByPosition, InvertAsTheNamedArrayAndReadFromTheFile) {
  const std::vector<double> rho{100, 10, 1000}, thk{5, 20};
  std::vector<reading> named, placed;
  for (int n = 1; n <= 8; ++n)
    for (const double a : {5.0, 10.0}) {
      const electrodes e = dipole_dipole(a, n);
      const double v = apparent_resistivity_filter(rho, thk, e);
      named.push_back({a, v, 0.03, static_cast<double>(n)});
      reading p{electrodes_reach(e), v, 0.03};
      p.at = e;
      placed.push_back(p);
    }
  invert_options dd = layers(3);
  dd.array = array_kind::dipole_dipole;
  const auto want = invert(named, dd);
  ASSERT_TRUE(want.ok()) << want.failure().what;
  // By position, whatever the array option says.
  const auto got = invert(placed, layers(3));
  ASSERT_TRUE(got.ok()) << got.failure().what;
  ASSERT_EQ(got->layers.size(), want->layers.size());
  // The same model; not the same bits, since the readings are taken in
  // another order (by reach, not by n and then a).
  for (std::size_t k = 0; k < want->layers.size(); ++k) {
    EXPECT_NEAR(got->layers[k].rho, want->layers[k].rho, 1e-9 * want->layers[k].rho) << k;
    EXPECT_NEAR(got->layers[k].thk, want->layers[k].thk, 1e-9 * want->layers[k].thk) << k;
  }

  const auto d = parse_data("\xEF\xBB\xBFxa;xb;xm;xn;rhoa\r\n-2,5;inf;2,5;7,5;41,5\r\n0;10;4;6;88\r\n", 0.03);
  ASSERT_TRUE(d.ok()) << d.failure().what;
  ASSERT_EQ(d->readings.size(), 2u);
  ASSERT_TRUE(d->readings[0].at);
  EXPECT_EQ(d->readings[0].at->a, -2.5);
  EXPECT_TRUE(std::isinf(d->readings[0].at->b));
  EXPECT_EQ(d->readings[0].at->n, 7.5);
  EXPECT_EQ(d->readings[0].spacing, 10.0);  // the span with B remote
  EXPECT_EQ(d->readings[0].rhoa, 41.5);
  EXPECT_EQ(d->readings[1].spacing, 5.0);   // half the span
  const struct {
    std::vector<std::string> columns;
    const char* text;
    std::size_t line;
    const char* says;
  } refused[] = {
      {{"xa", "xb", "xm", "rhoa"}, "0 1 2 10\n", 0, "electrodes by position take four columns"},
      {{"ab2", "xa", "xb", "xm", "xn", "rhoa"}, "1 0 1 2 3 10\n", 0, "not both"},
      {{}, "xa xb xm xn rhoa\n0 1 1 3 10\n", 2, "a current electrode stands where a potential electrode does"},
      {{}, "xa xb xm xn rhoa\ninf 1 2 3 10\n", 2, "xa 'inf' is not finite"},
      {{}, "xa xb xm xn rhoa\n0 nan 2 3 10\n", 2, "xb 'nan' is not a number"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.text);
    const auto e = parse_data(r.text, 0.03, r.columns);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.failure().line, r.line);
    EXPECT_NE(e.failure().what.find(r.says), std::string::npos) << e.failure().what;
  }
  // Segment shifts take readings by MN/2.
  invert_options shifted = layers(3);
  shifted.segment_shift = true;
  const auto s = invert(placed, shifted);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.failure().what.find("not electrodes by position"), std::string::npos) << s.failure().what;
}

}  // namespace
