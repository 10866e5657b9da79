// The joint fit of |rhoa*| and the phase at one frequency: a synthetic
// sounding's model comes back (and a two-layer one made by the exact
// complex image series), noisy readings give intervals that hold the
// truth, the automatic count finds the layers, and what the fit does not
// take is refused with its reason.
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "complex_image_series.h"
#include "vescurve/complex_resistivity.h"
#include "vescurve/phase_fit.h"

namespace {

using namespace vescurve;

// A chargeable sulphide layer under a cover over a resistive basement, at
// 4 Hz, read at spacings not exact in float.
const std::vector<double> rho = {100, 15, 400}, thk = {6, 14}, m = {0.01, 0.2, 0.02}, tau = {0.05, 0.05, 0.05},
                          c = {0.5, 0.5, 0.5};
constexpr double frequency = 4;

struct sounding {
  std::vector<reading> readings;
  phase_readings phase;
};

sounding sound(array_kind a, double rho_noise, double phase_noise, unsigned seed) {
  std::vector<placement> at;
  for (double s = 1.3; s < 600; s *= 1.35) at.push_back({s, a == array_kind::dipole_dipole ? 3.0 : 0.0});
  std::vector<std::complex<double>> z(at.size());
  complex_resistivity_curve(a, at, rho, thk, {m, tau, c}, frequency, z);
  std::mt19937_64 g(seed);
  std::normal_distribution<double> n;
  sounding s;
  s.phase.frequency = frequency, s.phase.tau = {tau[0]}, s.phase.c = {c[0]};
  s.phase.fallback_error = std::max(phase_noise, 1e-3);
  for (std::size_t i = 0; i < at.size(); ++i) {
    s.readings.push_back({at[i].spacing, magnitude(z[i]) * std::exp(rho_noise * n(g)), std::max(rho_noise, 1e-4), at[i].second});
    s.phase.phase.push_back(phase_mrad(z[i]) + phase_noise * n(g));
  }
  return s;
}

TEST(PhaseFit, RecoversASyntheticModel) {
  for (const array_kind a : {array_kind::schlumberger, array_kind::dipole_dipole}) {
    invert_options o;
    o.layers = 3;
    o.array = a;
    const auto s = sound(a, 0, 0, 1);
    const auto r = invert_with_phase(s.readings, s.phase, o);
    ASSERT_TRUE(r) << r.failure().what;
    ASSERT_EQ(r->chargeability.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(r->chargeability[k], m[k], 2e-3) << array_name(a) << " layer " << k + 1;
      EXPECT_NEAR(r->fit.layers[k].rho / rho[k], 1, 0.01) << array_name(a) << " layer " << k + 1;
      // The truth within the 68% intervals the default errors give.
      EXPECT_LE(r->chargeability_interval[k].low, m[k]) << array_name(a) << " layer " << k + 1;
      EXPECT_GE(r->chargeability_interval[k].high, m[k]) << array_name(a) << " layer " << k + 1;
      EXPECT_LE(r->fit.layers[k].rho_i.low, rho[k]);
      EXPECT_GE(r->fit.layers[k].rho_i.high, rho[k]);
      EXPECT_EQ(r->tau[k], tau[0]);
      EXPECT_EQ(r->c[k], c[0]);
    }
    for (std::size_t k = 0; k < 2; ++k) EXPECT_NEAR(r->fit.layers[k].thk / thk[k], 1, 0.01) << array_name(a);
    EXPECT_EQ(r->fit.chi2, r->chi2_rhoa + r->chi2_ip);
    EXPECT_LT(r->fit.chi2, 1e-2) << array_name(a);
    EXPECT_EQ(r->fit.n, 2 * s.readings.size());
    ASSERT_EQ(r->phase_response.size(), s.readings.size());
    EXPECT_NEAR(r->phase_response.back(), s.phase.phase.back(), 1e-2);
  }
}

// Readings made by the exact series of images (Schlumberger with a finite
// MN/2, the general model's path): the two layers' rho, h and m come back,
// each layer with its own tau and c.
TEST(PhaseFit, TwoLayersOfTheImageSeriesComeBack) {
  const double r1 = 50, r2 = 500, h = 8, m1 = 0.02, m2 = 0.3;
  const std::vector<double> taus = {0.01, 0.2}, cs = {0.4, 0.7};
  const auto z1 = pelton_resistivity(r1, m1, taus[0], cs[0], 1), z2 = pelton_resistivity(r2, m2, taus[1], cs[1], 1);
  std::vector<reading> data;
  phase_readings p;
  p.frequency = 1, p.tau = taus, p.c = cs, p.fallback_error = 0.01;
  for (double s = 1.1; s < 400; s *= 1.4) {
    const auto z = complex_image_rhoa(z1, z2, h, geometry(array_kind::schlumberger, {s, s / 5}));
    data.push_back({s, std::abs(z), 1e-3, s / 5});
    p.phase.push_back(-1000 * std::arg(z));
  }
  invert_options o;
  o.layers = 2;
  const auto r = invert_with_phase(data, p, o);
  ASSERT_TRUE(r) << r.failure().what;
  EXPECT_NEAR(r->fit.layers[0].rho / r1, 1, 1e-3);
  EXPECT_NEAR(r->fit.layers[1].rho / r2, 1, 1e-3);
  EXPECT_NEAR(r->fit.layers[0].thk / h, 1, 1e-3);
  EXPECT_NEAR(r->chargeability[0], m1, 1e-3);
  EXPECT_NEAR(r->chargeability[1], m2, 1e-3);
  EXPECT_LT(r->chi2_ip, 1);
}

// With the noise the errors state (3% in |rhoa*|, 0.5 mrad), chi2 per
// reading near 1 in each part, and the sulphide's m within its interval
// about as often as 68% says (a few draws; tools/phase_coverage counts
// many).
TEST(PhaseFit, NoisyReadingsFitWithinTheirErrors) {
  int held = 0, draws = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    invert_options o;
    o.layers = 3;
    const auto s = sound(array_kind::schlumberger, 0.03, 0.5, seed);
    const auto r = invert_with_phase(s.readings, s.phase, o);
    ASSERT_TRUE(r) << r.failure().what;
    const auto n = static_cast<double>(s.readings.size());
    EXPECT_LT(r->chi2_rhoa / n, 2.5) << seed;
    EXPECT_LT(r->chi2_ip / n, 2.5) << seed;
    held += r->chargeability_interval[1].low <= m[1] && m[1] <= r->chargeability_interval[1].high;
    ++draws;
  }
  EXPECT_GE(held, 2) << held << " of " << draws;
}

TEST(PhaseFit, AutomaticCountFindsTheLayers) {
  const auto s = sound(array_kind::schlumberger, 0.03, 0.5, 3);
  const auto r = invert_with_phase(s.readings, s.phase, invert_options{});
  ASSERT_TRUE(r) << r.failure().what;
  EXPECT_EQ(r->fit.layers.size(), 3u);
  EXPECT_EQ(r->chargeability.size(), 3u);
  EXPECT_EQ(r->tau.size(), 3u);
  EXPECT_EQ(r->fit.candidates.size(), static_cast<std::size_t>(max_auto_layers));
  const std::string json = to_json(*r);
  for (const char* member : {"\"chargeability\": ", "\"chargeability_interval\": [", "\"tau\": 0.05", "\"c\": 0.5",
                             "\"frequency\": 4", "\"chi2_rhoa\": ", "\"chi2_ip\": "})
    EXPECT_NE(json.find(member), std::string::npos) << member;
  EXPECT_NE(human_report(*r).find("Pelton m, mV/V (68% interval)"), std::string::npos);
}

// Phases the Pelton model cannot give, as instruments record them:
// negative (coupling) and past any m at the tau and c given.  The fit
// ends, and a note names each layer whose m sits at its limit.
TEST(PhaseFit, PhasesPastTheModelAreNoted) {
  const auto s = sound(array_kind::schlumberger, 0, 0, 1);
  for (const double sign : {-1.0, 20.0}) {
    auto p = s.phase;
    for (double& x : p.phase) x = sign < 0 ? -x : 900;
    invert_options o;
    o.layers = 2;
    const auto r = invert_with_phase(s.readings, p, o);
    ASSERT_TRUE(r) << r.failure().what;
    ASSERT_FALSE(r->fit.notes.empty()) << sign;
    const std::string want = sign < 0 ? "'s m went to 0, the Pelton model's limit: the phases ask for less"
                                      : "'s m went to 1, the Pelton model's limit: the phases ask for more";
    EXPECT_NE(r->fit.notes.front().find(want), std::string::npos) << r->fit.notes.front();
  }
  invert_options o;
  o.layers = 3;
  const auto fine = invert_with_phase(s.readings, s.phase, o);
  ASSERT_TRUE(fine);
  EXPECT_TRUE(fine->fit.notes.empty());
}

TEST(PhaseFit, RefusesWhatItDoesNotTake) {
  const auto s = sound(array_kind::schlumberger, 0, 0, 1);
  invert_options three;
  three.layers = 3;
  const struct {
    const char* what;
    void (*change)(std::vector<reading>&, phase_readings&, invert_options&);
    std::string field, error;
  } cases[] = {
      {"a phase short", [](auto&, auto& p, auto&) { p.phase.pop_back(); }, "phase", "21 readings need 21 phases, not 20"},
      {"an error short", [](auto&, auto& p, auto&) { p.phase_error.assign(3, 1.0); }, "phase_error", "21 readings need 21 phase errors, not 3"},
      {"a phase not finite", [](auto&, auto& p, auto&) { p.phase[4] = NAN; }, "phase", "the phase of reading 5 is not finite"},
      {"a zero error", [](auto&, auto& p, auto&) { p.phase_error.assign(21, 1.0), p.phase_error[2] = 0; }, "phase_error",
       "the phase error of reading 3 must be positive and finite"},
      {"two tau for three layers", [](auto&, auto& p, auto&) { p.tau = {1, 2}; }, "tau", "tau takes one value for every layer or one a layer (3), not 2"},
      {"a list of c with the automatic count", [](auto&, auto& p, auto& o) { p.c = {0.5, 0.5, 0.5}, o.layers = 0; }, "c",
       "c takes one value for every layer with the automatic count, not 3"},
      {"c past 1", [](auto&, auto& p, auto&) { p.c = {1.5}; }, "c", "exponent 1 (1.5) must be above 0 and at most 1"},
      {"no frequency", [](auto&, auto& p, auto&) { p.frequency = 0; }, "frequency", ""},
      {"the smooth model", [](auto&, auto&, auto& o) { o.smooth = true; }, "",
       "the joint fit of the phase takes a layer count (--layers N or auto) alone, without the smooth model, segment shifts, constraints or equivalence ranges"},
      {"chargeability in time too", [](auto& d, auto&, auto&) { d[1].ma = 0.01, d[1].ma_error = 0.001; }, "",
       "reading 2 carries chargeability in time beside the phase: give one"},
      {"electrodes by position", [](auto& d, auto&, auto&) { d[0].at = electrodes{-1, 1, -0.2, 0.2}; }, "",
       "the joint fit of the phase takes readings by the array's spacings, not electrodes by position"},
  };
  for (const auto& k : cases) {
    auto d = s.readings;
    auto p = s.phase;
    auto o = three;
    k.change(d, p, o);
    const auto r = invert_with_phase(d, p, o);
    ASSERT_FALSE(r) << k.what;
    EXPECT_EQ(r.failure().field, k.field) << k.what;
    if (!k.error.empty()) {
      EXPECT_EQ(r.failure().what, k.error) << k.what;
    }
  }
}

}  // namespace
