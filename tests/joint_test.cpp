// The joint fit of resistivity, thickness and chargeability: a synthetic
// sounding's model comes back, the misfit splits in its two parts, noisy
// readings give intervals that hold the truth, and what the fit does not
// take is refused.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/chargeability.h"
#include "vescurve/joint.h"

namespace {

using namespace vescurve;

// A clay (chargeable) under a dry cover over a resistive basement, read by
// the ideal array at spacings not exact in float.
const std::vector<double> rho = {100, 15, 400}, thk = {6, 14}, m = {0.005, 0.08, 0.01};

std::vector<reading> sounding(array_kind a, double rho_noise, double ma_noise, unsigned seed) {
  std::vector<placement> at;
  for (double s = 1.3; s < 600; s *= 1.35) at.push_back({s, a == array_kind::dipole_dipole ? 3.0 : 0.0});
  std::vector<double> rhoa(at.size()), ma(at.size());
  apparent_resistivity_curve(a, at, rho, thk, rhoa);
  apparent_chargeability_curve(a, at, rho, thk, m, ma);
  std::mt19937_64 g(seed);
  std::normal_distribution<double> z;
  std::vector<reading> out;
  for (std::size_t i = 0; i < at.size(); ++i)
    out.push_back({at[i].spacing, rhoa[i] * std::exp(rho_noise * z(g)), std::max(rho_noise, 0.001), at[i].second,
                   ma[i] + ma_noise * z(g), std::max(ma_noise, 1e-5)});
  return out;
}

TEST(JointFit, RecoversASyntheticModel) {
  for (const array_kind a : {array_kind::schlumberger, array_kind::dipole_dipole}) {
    invert_options o;
    o.layers = 3;
    o.array = a;
    const auto r = invert_with_chargeability(sounding(a, 0, 0, 1), o);
    ASSERT_TRUE(r) << r.failure().what;
    ASSERT_EQ(r->chargeability.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(r->chargeability[k], m[k], 2e-3) << array_name(a) << " layer " << k + 1;
      EXPECT_NEAR(r->fit.layers[k].rho / rho[k], 1, 0.02) << array_name(a) << " layer " << k + 1;
      EXPECT_LE(r->chargeability_interval[k].low, r->chargeability[k]);
      EXPECT_GE(r->chargeability_interval[k].high, r->chargeability[k]);
    }
    EXPECT_EQ(r->fit.chi2, r->chi2_rhoa + r->chi2_ip);
    EXPECT_LT(r->fit.chi2, 1.0) << array_name(a);
    EXPECT_EQ(r->ma_response.size(), r->fit.response.size());
  }
}

// Any model's joint misfit: at the fitted model the fit's own m_a and both
// parts of its chi2, for the ideal path and the general model; a hand-moved
// m misfits more; and what is no such model or reading is refused.
TEST(JointFit, AModelsMisfitIsTheFitsAtTheFit) {
  for (const array_kind a : {array_kind::schlumberger, array_kind::dipole_dipole}) {
    invert_options o;
    o.layers = 3;
    o.array = a;
    const auto data = sounding(a, 0.03, 0.001, 3);
    const auto r = invert_with_chargeability(data, o);
    ASSERT_TRUE(r) << r.failure().what;
    std::vector<double> fr, ft;
    for (const auto& l : r->fit.layers) fr.push_back(l.rho);
    for (std::size_t k = 0; k + 1 < r->fit.layers.size(); ++k) ft.push_back(r->fit.layers[k].thk);
    const auto j = joint_misfit_of(a, data, fr, ft, r->chargeability);
    ASSERT_TRUE(j) << j.failure().what;
    EXPECT_EQ(j->ma_response, r->ma_response) << array_name(a);
    EXPECT_EQ(j->rhoa.response, r->fit.response) << array_name(a);
    EXPECT_NEAR(j->chi2_ip, r->chi2_ip, 1e-9 * r->chi2_ip) << array_name(a);
    EXPECT_NEAR(j->rhoa.chi2, r->chi2_rhoa, 1e-9 * r->chi2_rhoa) << array_name(a);
    auto moved = r->chargeability;
    moved[1] *= 1.5;
    EXPECT_GT(joint_misfit_of(a, data, fr, ft, moved)->chi2_ip, 2 * j->chi2_ip) << array_name(a);
  }
  const auto data = sounding(array_kind::schlumberger, 0, 0, 1);
  EXPECT_FALSE(joint_misfit_of(array_kind::schlumberger, data, rho, thk, {0.1, 0.1}));
  EXPECT_FALSE(joint_misfit_of(array_kind::schlumberger, data, rho, thk, {0.1, 1.0, 0.1}));
  EXPECT_FALSE(joint_misfit_of(array_kind::schlumberger, data, rho, thk, {0.1, -0.01, 0.1}));
  auto plain = data;
  plain[4].ma_error = 0;
  const auto refused = joint_misfit_of(array_kind::schlumberger, plain, rho, thk, m);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.failure().line, 5u);
}

// With the noise the errors state, chi2 per reading near 1 in each part,
// and the clay's chargeability within its interval about as often as 68%
// says (a few draws here; tools/joint_coverage counts many).
TEST(JointFit, NoisyReadingsFitWithinTheirErrors) {
  int held = 0, draws = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    invert_options o;
    o.layers = 3;
    const auto data = sounding(array_kind::schlumberger, 0.03, 0.001, seed);
    const auto r = invert_with_chargeability(data, o);
    ASSERT_TRUE(r) << r.failure().what;
    const auto n = static_cast<double>(data.size());
    EXPECT_LT(r->chi2_rhoa / n, 2.5) << seed;
    EXPECT_LT(r->chi2_ip / n, 2.5) << seed;
    EXPECT_LT(r->fit.iterations, 200) << seed;  // the resistivity fit's and the joint descent's steps
    held += r->chargeability_interval[1].low <= m[1] && m[1] <= r->chargeability_interval[1].high;
    ++draws;
  }
  EXPECT_GE(held, 2) << held << " of " << draws;
}

// The automatic count, each m a parameter in the BIC, finds the three
// layers of noisy readings.
TEST(JointFit, AutomaticCountFindsTheLayers) {
  int found = 0;
  for (unsigned seed = 11; seed <= 13; ++seed) {
    invert_options o;
    const auto r = invert_with_chargeability(sounding(array_kind::schlumberger, 0.03, 0.001, seed), o);
    ASSERT_TRUE(r) << r.failure().what;
    EXPECT_EQ(r->fit.candidates.size(), static_cast<std::size_t>(max_auto_layers));
    found += r->fit.layers.size() == 3;
  }
  EXPECT_GE(found, 2);
}

TEST(JointFit, RefusesWhatItDoesNotTake) {
  const auto data = sounding(array_kind::schlumberger, 0, 0, 1);
  invert_options o;
  o.layers = 3;
  o.smooth = true;
  EXPECT_FALSE(invert_with_chargeability(data, o));
  o.smooth = false;
  // The resistivity fit alone would drop the chargeability unseen.
  const auto dropped = invert(data, o);
  ASSERT_FALSE(dropped);
  EXPECT_NE(dropped.failure().what.find("carry chargeability"), std::string::npos);
  auto without = data;
  without[2].ma_error = 0;
  const auto r = invert_with_chargeability(without, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.failure().line, 3u);
}

}  // namespace
