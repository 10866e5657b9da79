// The joint fit of resistivity, thickness and chargeability: a synthetic
// sounding's model comes back, the misfit splits in its two parts, noisy
// readings give intervals that hold the truth, and what the fit does not
// take is refused.
#include <cmath>
#include <optional>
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

// Constraints on rho, h and m: a held value stays exactly (its interval
// none), a bound holds its parameter and says where it pushed it, and the
// others still come back.
TEST(JointFit, HoldsAndBoundsParameters) {
  const auto data = sounding(array_kind::schlumberger, 0, 0, 1);
  const auto with = [&](std::vector<named_constraint> c, int layers = 3) {
    invert_options o;
    o.layers = layers;
    o.constraints = std::move(c);
    auto r = invert_with_chargeability(data, o);
    EXPECT_TRUE(r) << r.failure().what;
    return r;
  };
  {
    // m1 held at the truth (mV/V), 5 mV/V; h1 at 6 m: the rest recovered.
    const auto r = with({{"m1", {5.0, {}, {}, {}}}, {"h1", {6.0, {}, {}, {}}}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->chargeability[0], 0.005);
    EXPECT_TRUE(r->chargeability_fixed[0]);
    EXPECT_FALSE(r->chargeability_fixed[1]);
    EXPECT_EQ(r->chargeability_interval[0].low, 0.005);
    EXPECT_EQ(r->chargeability_interval[0].high, 0.005);
    EXPECT_TRUE(r->fit.layers[0].fixed_thk);
    EXPECT_NEAR(r->fit.layers[0].thk, 6, 1e-9);
    EXPECT_NEAR(r->chargeability[1], m[1], 2e-3);
    EXPECT_NEAR(r->fit.layers[1].rho / rho[1], 1, 0.02);
    EXPECT_LT(r->fit.chi2, 1.0);
    // Held at 0: a layer with no chargeability at all.
    const auto zero = with({{"m3", {0.0, {}, {}, {}}}});
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->chargeability[2], 0.0);
  }
  {
    // The clay's 80 mV/V bounded below it: held at the bound, which the
    // result names; the resistivity within a bound that holds the truth.
    const auto r = with({{"m2", {{}, 0.0, 50.0, {}}}, {"rho2", {{}, 10.0, 20.0, {}}}});
    ASSERT_TRUE(r);
    EXPECT_LE(r->chargeability[1], 0.05);
    EXPECT_GT(r->chargeability[1], 0.045);
    EXPECT_TRUE(r->chargeability_at_limit[1]);
    EXPECT_EQ(r->chargeability_limits[1].high, 0.05);
    EXPECT_GE(r->fit.layers[1].rho, 10);
    EXPECT_LE(r->fit.layers[1].rho, 20);
    EXPECT_EQ(r->fit.layers[1].rho_limits.high, 20);
    EXPECT_GT(r->chi2_ip, 1.0);  // the bound keeps the fit from the readings
    // A bound that holds the truth leaves the fit as good as free.
    const auto wide = with({{"m2", {{}, 40.0, 120.0, {}}}});
    ASSERT_TRUE(wide);
    EXPECT_NEAR(wide->chargeability[1], m[1], 2e-3);
    EXPECT_FALSE(wide->chargeability_at_limit[1]);
    EXPECT_LE(wide->chargeability_interval[1].high, 0.12);
  }
  {
    // The automatic count with m2 held: the three layers, m2 a fixed one.
    const auto r = with({{"m2", {80.0, {}, {}, {}}}}, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->fit.layers.size(), 3u);
    EXPECT_EQ(r->chargeability[1], 0.08);
    // One- and two-layer models have no m3: those counts are not tried.
    const auto deep = with({{"m3", {10.0, {}, {}, {}}}}, 0);
    ASSERT_TRUE(deep);
    EXPECT_FALSE(deep->fit.candidates[0].fitted);
    EXPECT_FALSE(deep->fit.candidates[1].fitted);
    EXPECT_GE(deep->fit.layers.size(), 3u);
  }
}

// The equivalence ranges of rho, h and m: each holds its best value and,
// on noisy readings, the truth about as often as the threshold's level
// says; a held m has none; the sampler's check says why it did not run.
TEST(JointFit, EquivalenceRangesOfEveryParameter) {
  int held = 0, ranges = 0;
  for (unsigned seed = 21; seed <= 22; ++seed) {
    invert_options o;
    o.layers = 3;
    o.equivalence = 0;
    o.constraints = {{"m1", {5.0, {}, {}, {}}}};
    const auto r = invert_with_chargeability(sounding(array_kind::schlumberger, 0.03, 0.001, seed), o);
    ASSERT_TRUE(r) << r.failure().what;
    ASSERT_EQ(r->fit.equivalence.size(), 5u);  // rho1..3, h1, h2
    ASSERT_EQ(r->chargeability_range.size(), 3u);
    EXPECT_TRUE(r->chargeability_range[0].name.empty());  // held
    EXPECT_GT(r->fit.equivalence_dchi2, 0);
    EXPECT_FALSE(r->fit.equivalence_sampled.run);
    for (std::size_t k = 1; k < 3; ++k) {
      const auto& e = r->chargeability_range[k];
      std::string name = std::to_string(k + 1);
      name.insert(0, 1, 'm');
      EXPECT_EQ(e.name, name);
      EXPECT_LE(e.range.low, r->chargeability[k]);
      EXPECT_GE(e.range.high, r->chargeability[k]);
      // Wider than the 68% interval: the threshold is the joint one over 7 parameters.
      EXPECT_LE(e.range.low, r->chargeability_interval[k].low * 1.0001);
      held += e.range.low <= m[k] && m[k] <= e.range.high;
      ++ranges;
    }
    for (const auto& e : r->fit.equivalence) {
      const std::size_t k = e.name[0] == 'r' ? static_cast<std::size_t>(e.name[3] - '1') : 3 + static_cast<std::size_t>(e.name[1] - '1');
      const double truth = k < 3 ? rho[k] : thk[k - 3];
      held += e.range.low <= truth && truth <= e.range.high;
      ++ranges;
    }
  }
  EXPECT_GE(held, ranges * 3 / 4) << held << " of " << ranges;
}

// Each bad constraint on m refused as the resistivity's are: by its kind,
// naming it.
TEST(JointFit, RefusesBadChargeabilityConstraints) {
  const auto data = sounding(array_kind::schlumberger, 0, 0, 1);
  const struct {
    named_constraint c;
    fault_kind kind;
    const char* says;
  } cases[] = {
      {{"m4", {5.0, {}, {}, {}}}, fault_kind::fix, "m4: a model of 3 layers has no such parameter (m1 .. m3)"},
      {{"m0", {5.0, {}, {}, {}}}, fault_kind::fix, "no such parameter"},
      {{"m2", {1000.0, {}, {}, {}}}, fault_kind::fix, "1000 mV/V is no chargeability"},
      {{"m2", {-1.0, {}, {}, {}}}, fault_kind::fix, "is no chargeability"},
      {{"m2", {{}, 50.0, 40.0, {}}}, fault_kind::bound, "0 <= LOW < HIGH <= 1000"},
      {{"m2", {{}, 0.0, 1500.0, {}}}, fault_kind::bound, "0 <= LOW < HIGH <= 1000"},
      {{"z1", {6.0, {}, {}, {}}}, fault_kind::fix, "takes thicknesses, not depths; constrain h1"},
  };
  for (const auto& t : cases) {
    invert_options o;
    o.layers = 3;
    o.constraints = {t.c};
    const auto r = invert_with_chargeability(data, o);
    ASSERT_FALSE(r) << t.c.name;
    EXPECT_EQ(r.failure().kind, t.kind) << t.c.name;
    EXPECT_NE(r.failure().what.find(t.says), std::string::npos) << r.failure().what;
  }
  // As the page asks for them: m held at 0 and bounded from 0, taken; a
  // negative m refused by the request itself.
  const auto asked = request_from_json(R"({"layers": 3, "fix": {"m3": 0}, "bounds": {"m2": [0, 50]}})");
  ASSERT_TRUE(asked) << asked.failure().what;
  const auto fitted = invert_with_chargeability(data, asked->options);
  ASSERT_TRUE(fitted) << fitted.failure().what;
  EXPECT_EQ(fitted->chargeability[2], 0.0);
  EXPECT_TRUE(fitted->chargeability_at_limit[1]);
  const auto negative = request_from_json(R"({"fix": {"m3": -1}})");
  ASSERT_FALSE(negative);
  EXPECT_NE(negative.failure().what.find("m3: the value must be a number of at least 0"), std::string::npos);
  EXPECT_FALSE(request_from_json(R"({"fix": {"rho1": 0}})"));  // a resistivity stays positive
  invert_options o;
  o.layers = 3;
  o.constraints = {{"m2", {50.0, {}, {}, {}}}, {"m2", {{}, 0.0, 60.0, {}}}};
  const auto both = invert_with_chargeability(data, o);
  ASSERT_FALSE(both);
  EXPECT_NE(both.failure().what.find("both fixed and bounded"), std::string::npos);
  // A resistivity's constraint keeps the resistivity fit's checks.
  o.constraints = {{"rho4", {5.0, {}, {}, {}}}};
  EXPECT_FALSE(invert_with_chargeability(data, o));
}

TEST(JointFit, RefusesWhatItDoesNotTake) {
  const auto data = sounding(array_kind::schlumberger, 0, 0, 1);
  invert_options o;
  o.layers = 3;
  o.segment_shift = true;
  const auto shifted = invert_with_chargeability(data, o);
  ASSERT_FALSE(shifted);
  EXPECT_NE(shifted.failure().what.find("segment shifts"), std::string::npos);
  o.segment_shift = false;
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

// The smooth model with chargeability: a polarisable layer between two
// that are hardly so, read with 2% and 1 mV/V of noise, comes back as a
// peak of m at its depth; the resistivity is the smooth model's of the
// readings without chargeability, bit for bit; m's misfit is brought to
// the readings' count; constraints on m are refused.
TEST(JointSmooth, RecoversAPolarisableLayerAtItsDepth) {
  const std::vector<double> rho3 = {80, 40, 300}, thk3 = {5, 12}, m3 = {0.003, 0.12, 0.003};
  for (const array_kind a : {array_kind::schlumberger, array_kind::wenner}) {
    std::vector<placement> at;
    for (double s = 1.3; s < 400; s *= 1.25) at.push_back({s, 0.0});
    std::vector<double> rhoa(at.size()), ma(at.size());
    apparent_resistivity_curve(a, at, rho3, thk3, rhoa);
    apparent_chargeability_curve(a, at, rho3, thk3, m3, ma);
    std::mt19937_64 g(7);
    std::normal_distribution<double> z;
    std::vector<reading> data;
    for (std::size_t i = 0; i < at.size(); ++i)
      data.push_back({at[i].spacing, rhoa[i] * std::exp(0.02 * z(g)), 0.02, 0, std::max(ma[i] + 0.001 * z(g), 0.0), 0.001});
    invert_options o;
    o.array = a;
    o.smooth = true;
    const auto r = invert_with_chargeability(data, o);
    ASSERT_TRUE(r) << r.failure().what;
    const auto& layers = r->fit.layers;
    ASSERT_EQ(r->chargeability.size(), layers.size());
    // The peak's layer lies within the polarisable one (5 to 17 m), and
    // stands well above the cover's and the basement's m.
    std::size_t peak = 0;
    for (std::size_t k = 0; k < layers.size(); ++k)
      if (r->chargeability[k] > r->chargeability[peak]) peak = k;
    double top = 0;
    for (std::size_t k = 0; k < peak; ++k) top += layers[k].thk;
    const double middle = top + 0.5 * layers[peak].thk;
    EXPECT_GT(middle, 5.0) << array_name(a);
    EXPECT_LT(middle, 17.0) << array_name(a);
    EXPECT_GT(r->chargeability[peak], 0.06) << array_name(a);
    EXPECT_LT(r->chargeability[peak], 0.25) << array_name(a);
    EXPECT_LT(r->chargeability.front(), 0.5 * r->chargeability[peak]) << array_name(a);
    EXPECT_LT(r->chargeability.back(), 0.5 * r->chargeability[peak]) << array_name(a);
    for (std::size_t k = 0; k < layers.size(); ++k) {
      EXPECT_LE(r->chargeability_interval[k].low, r->chargeability[k]);
      EXPECT_GE(r->chargeability_interval[k].high, r->chargeability[k]);
    }
    // m's misfit at the readings' count, within the bisection's last step.
    const auto n = static_cast<double>(data.size());
    EXPECT_TRUE(r->chargeability_target_reached) << array_name(a);
    EXPECT_LE(r->chi2_ip, n) << array_name(a);
    EXPECT_GT(r->chi2_ip, 0.8 * n) << array_name(a);
    EXPECT_GT(r->chargeability_lambda, 0);
    EXPECT_EQ(r->fit.chi2, r->chi2_rhoa + r->chi2_ip);
    EXPECT_EQ(r->fit.n, 2 * data.size());
    EXPECT_EQ(r->ma_response.size(), data.size());
    // The resistivity: the smooth model of the readings without m_a.
    auto without = data;
    for (auto& x : without) x.ma = 0, x.ma_error = 0;
    const auto dc = invert(without, o);
    ASSERT_TRUE(dc) << dc.failure().what;
    ASSERT_EQ(dc->layers.size(), layers.size());
    for (std::size_t k = 0; k < layers.size(); ++k) {
      EXPECT_EQ(dc->layers[k].rho, layers[k].rho);
      EXPECT_EQ(dc->layers[k].thk, layers[k].thk);
    }
    EXPECT_EQ(dc->response, r->fit.response);
    EXPECT_EQ(dc->chi2, r->chi2_rhoa);
    EXPECT_EQ(dc->lambda, r->fit.lambda);
    // Constraints on m: refused by name, as the layered fit's are not.
    o.constraints = {{"m2", {50.0, std::nullopt, std::nullopt, std::nullopt}}};
    const auto held = invert_with_chargeability(data, o);
    ASSERT_FALSE(held);
    EXPECT_NE(held.failure().what.find("m2"), std::string::npos);
  }
}

}  // namespace

namespace {

using namespace vescurve;

// A line of stations over the clay, its m rising from 60 to 110 mV/V and
// its cover thickening, read as sounding() reads them.
survey clay_line(double rho_noise, double ma_noise, unsigned seed, std::size_t stations = 6) {
  survey s;
  for (std::size_t i = 0; i < stations; ++i) {
    std::vector<placement> at;
    for (double a = 1.3; a < 600; a *= 1.35) at.push_back({a, 0});
    const std::vector<double> thk_i = {5 + static_cast<double>(i), 14}, m_i = {0.005, 0.06 + 0.01 * static_cast<double>(i), 0.01};
    std::vector<double> rhoa(at.size()), ma(at.size());
    apparent_resistivity_curve(array_kind::schlumberger, at, rho, thk_i, rhoa);
    apparent_chargeability_curve(array_kind::schlumberger, at, rho, thk_i, m_i, ma);
    std::mt19937_64 g(seed + i);
    std::normal_distribution<double> z;
    station st;
    st.name = std::to_string(i);
    st.name.insert(0, 1, 'S');
    st.x = 20.0 * static_cast<double>(i);
    for (std::size_t k = 0; k < at.size(); ++k) {
      st.readings.push_back({at[k].spacing, rhoa[k] * std::exp(rho_noise * z(g)), std::max(rho_noise, 0.001), 0,
                             ma[k] + ma_noise * z(g), std::max(ma_noise, 1e-5)});
      st.lines.push_back(10 * i + k + 2);
    }
    s.stations.push_back(std::move(st));
  }
  return s;
}

// The joint profile recovers each station's m and layers; alone (lateral
// 0) each station's is the sounding's joint fit; the ties pull noisy
// neighbours' m together.
TEST(JointProfile, RecoversEachStation) {
  const survey s = clay_line(0, 0, 1);
  profile_options o;
  const auto r = invert_profile_with_chargeability(s, o);
  ASSERT_TRUE(r) << r.failure().what;
  ASSERT_EQ(r->stations.size(), s.stations.size());
  for (std::size_t i = 0; i < s.stations.size(); ++i) {
    const double truth = 0.06 + 0.01 * static_cast<double>(i);
    EXPECT_NEAR(r->stations[i].chargeability[1], truth, 1e-3) << i;
    EXPECT_LE(r->stations[i].chargeability_interval[1].low, r->stations[i].chargeability[1]);
    EXPECT_NEAR(r->fit.stations[i].fit.layers[0].thk, 5 + static_cast<double>(i), 0.05) << i;
    EXPECT_EQ(r->fit.stations[i].fit.chi2, r->stations[i].chi2_rhoa + r->stations[i].chi2_ip);
  }
  EXPECT_EQ(r->fit.n, 2 * 6 * s.stations[0].readings.size());
  EXPECT_GT(r->fit.constraint_chi2, 0);  // the truth changes from station to station

  o.lateral = 0;
  const auto alone = invert_profile_with_chargeability(s, o);
  ASSERT_TRUE(alone) << alone.failure().what;
  for (std::size_t i = 0; i < s.stations.size(); i += 5) {
    invert_options one;
    one.layers = 3;
    const auto j = invert_with_chargeability(s.stations[i].readings, one);
    ASSERT_TRUE(j);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(alone->stations[i].chargeability[k], j->chargeability[k], 1e-4 * (1 + j->chargeability[k])) << i << " " << k;
      EXPECT_NEAR(alone->fit.stations[i].fit.layers[k].rho / j->fit.layers[k].rho, 1, 1e-3) << i << " " << k;
    }
  }
  EXPECT_EQ(alone->fit.constraint_chi2, 0);
}

TEST(JointProfile, TiesPullNoisyNeighboursTogether) {
  const survey s = clay_line(0.03, 0.002, 5);
  const auto spread = [](const joint_profile_result& r) {
    double lo = 1, hi = 0;
    for (const auto& c : r.stations) lo = std::min(lo, c.chargeability[2]), hi = std::max(hi, c.chargeability[2]);
    return hi - lo;
  };
  profile_options o;
  o.lateral = 0;
  const auto alone = invert_profile_with_chargeability(s, o);
  o.lateral = 20;
  const auto tied = invert_profile_with_chargeability(s, o);
  ASSERT_TRUE(alone && tied);
  // The basement's m is 10 mV/V under every station: tied, the stations agree.
  EXPECT_LT(spread(*tied), 0.5 * spread(*alone)) << spread(*tied) << " " << spread(*alone);
  const auto n = static_cast<double>(tied->fit.n);
  EXPECT_LT((tied->chi2_rhoa + tied->chi2_ip) / n, 2.0);
}

TEST(JointProfile, RefusesWhatItDoesNotTake) {
  survey s = clay_line(0, 0, 1, 3);
  profile_options o;
  o.smooth = true;
  EXPECT_FALSE(invert_profile_with_chargeability(s, o));
  o.smooth = false;
  station_constraint held_h1;
  held_h1.station = "S1";
  held_h1.parameter = {"h1", {6.0, {}, {}, {}}};
  o.constraints = {held_h1};
  const auto held = invert_profile_with_chargeability(s, o);
  ASSERT_FALSE(held);
  EXPECT_NE(held.failure().what.find("constraints at stations"), std::string::npos);
  o.constraints.clear();
  s.stations[1].readings[4].ma_error = 0;
  const auto missing = invert_profile_with_chargeability(s, o);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.failure().kind, fault_kind::station);
  EXPECT_EQ(missing.failure().line, s.stations[1].lines[4]);
  EXPECT_NE(missing.failure().what.find("station 'S1': a reading carries no apparent chargeability"), std::string::npos);
}

}  // namespace
