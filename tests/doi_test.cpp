// The depth of investigation: where the cumulated sensitivity reaches each
// threshold, the thin-layer copy of the fitted earth, what deepens and what
// shallows it, every array and segment shifts, the profile's stations and the
// smooth model, and on a few noisy soundings the depth it stands for: the
// shallowest below which a resistivity twice or half as large changes chi2 by
// less than 1.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/arrays.h"
#include "vescurve/inversion.h"
#include "vescurve/model.h"
#include "vescurve/profile.h"
#include "vescurve/sampler.h"

namespace {

using namespace vescurve;

TEST(DepthOfInvestigation, DepthAtReadsTheCumulatedSensitivity) {
  const cumulated_sensitivity c{{0, 10, 20, 40}, {10, 6, 2, 1}};
  const struct {
    double threshold, depth;
  } cases[] = {
      {11, 0},   // the whole earth's is below it: the data see nothing at that level
      {10, 0},   // exactly the whole earth's
      {8, 5},    // halfway down the first thin layer
      {6, 10},   // on a boundary
      {4, 15},   // linear within a thin layer
      {1.5, 30},
      {1, 40},   // the basement's reaches it: the deepest boundary
      {0.5, 40},
  };
  for (const auto& x : cases) EXPECT_DOUBLE_EQ(depth_at(c, x.threshold), x.depth) << x.threshold;
  EXPECT_EQ(depth_at(cumulated_sensitivity{}, 1), 0);
  for (const auto a : array_kinds) EXPECT_LT(thresholds_of(a).possible, thresholds_of(a).likely);  // possible is the deeper
}

std::vector<reading> ideal(const earth& e, double error, double longest = 300) {
  std::vector<reading> d;
  for (double s = 1; s <= longest * 1.0001; s *= 1.25) d.push_back({s, 0, error});
  std::vector<float> rho(e.rho.begin(), e.rho.end()), thk(e.thk.begin(), e.thk.end()), ab, v(d.size());
  for (const auto& r : d) ab.push_back(static_cast<float>(r.spacing));
  appres(ym10_filter, rho, thk, ab, v);
  for (std::size_t i = 0; i < d.size(); ++i) d[i].rhoa = v[i];
  return d;
}

TEST(DepthOfInvestigation, ThinLayersCopyTheEarth) {
  const earth e{{100, 20, 500}, {5, 20}};
  const auto d = ideal(e, 0.03);
  const auto c = sensitivity(array_kind::schlumberger, d, e);
  ASSERT_TRUE(c.ok()) << c.failure().what;
  ASSERT_GT(c->depth.size(), 40u);
  EXPECT_EQ(c->depth[0], 0);
  // The fitted interfaces are boundaries of the thin layers, which reach
  // well below the deepest reach.
  EXPECT_NE(std::find(c->depth.begin(), c->depth.end(), 5.0), c->depth.end());
  EXPECT_NE(std::find(c->depth.begin(), c->depth.end(), 25.0), c->depth.end());
  EXPECT_GE(c->depth.back(), 2000);
  for (std::size_t k = 1; k < c->depth.size(); ++k) {
    EXPECT_GT(c->depth[k], c->depth[k - 1]);
    EXPECT_LE(c->cumulated[k], c->cumulated[k - 1]);
  }
  const auto doi = investigation_depths(*c);
  EXPECT_GT(doi.likely, 25);
  EXPECT_LT(doi.likely, doi.possible);
  EXPECT_LT(doi.possible, 3 * d.back().spacing);
  // An interface between two layers of one resistivity is no change of the
  // earth: the depths move by the grid's rounding alone.
  const earth split{{100, 20, 500, 500}, {5, 20, 60}};
  const auto s = investigation_depths(*sensitivity(array_kind::schlumberger, d, split));
  EXPECT_NEAR(s.likely / doi.likely, 1, 0.02);
  EXPECT_NEAR(s.possible / doi.possible, 1, 0.02);
  // A model the earth cannot be, and a reading the array cannot take, are refused.
  EXPECT_FALSE(sensitivity(array_kind::schlumberger, d, earth{{100, -1}, {5}}).ok());
  auto bad = d;
  bad[3].spacing = -1;
  const auto refused = sensitivity(array_kind::schlumberger, bad, e);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().line, 4u);
}

TEST(DepthOfInvestigation, DeeperWithMoreAndBetterData) {
  const earth e{{100, 20, 500}, {5, 20}};
  const auto at = [&](double error, double longest, double scale) {
    return investigation_depths(*sensitivity(array_kind::schlumberger, ideal(e, error, longest), e, scale));
  };
  const auto base = at(0.03, 300, 1);
  EXPECT_LT(at(0.06, 300, 1).likely, base.likely);   // noisier readings
  EXPECT_LT(at(0.03, 300, 2).likely, base.likely);   // errors scaled up by the fit's noise scale
  EXPECT_GT(at(0.01, 300, 1).likely, base.likely);   // better ones
  EXPECT_GT(at(0.03, 1000, 1).likely, base.likely);  // longer spacings
  EXPECT_DOUBLE_EQ(at(0.06, 300, 1).likely, at(0.03, 300, 2).likely);
}

// Readings of an earth by the general model at the array's placements.
std::vector<reading> general(array_kind a, const earth& e, const std::vector<reading>& at) {
  std::vector<reading> d = at;
  std::vector<electrodes> g;
  for (const auto& r : at) g.push_back(general_geometry(a, r.where()));
  std::vector<double> v(at.size());
  apparent_resistivity_filter(e.rho, e.thk, g, v);
  for (std::size_t i = 0; i < d.size(); ++i) d[i].rhoa = v[i];
  return d;
}

earth fitted(const inversion_result& r) {
  earth e;
  for (const auto& l : r.layers) e.rho.push_back(l.rho);
  for (std::size_t k = 0; k + 1 < r.layers.size(); ++k) e.thk.push_back(r.layers[k].thk);
  return e;
}

// The chi2 of readings of an array against an earth, by the path the fit takes.
double chi2_of(const std::vector<reading>& d, const earth& e, array_kind a = array_kind::schlumberger) {
  std::vector<placement> at;
  for (const auto& r : d) at.push_back(r.where());
  std::vector<double> v(d.size());
  apparent_resistivity_curve(a, at, e.rho, e.thk, v);
  double s = 0;
  for (std::size_t i = 0; i < d.size(); ++i) {
    const double r = (std::log(v[i]) - std::log(d[i].rhoa)) / d[i].error;
    s += r * r;
  }
  return s;
}

// The earth with its resistivity below depth z times f.
earth scaled_below(const earth& e, double z, double f) {
  earth out;
  double top = 0;
  for (std::size_t k = 0; k < e.rho.size(); ++k) {
    const bool last = k + 1 == e.rho.size();
    const double bottom = last ? INFINITY : top + e.thk[k];
    if (bottom <= z) {
      out.rho.push_back(e.rho[k]);
      out.thk.push_back(e.thk[k]);
    } else if (top >= z) {
      out.rho.push_back(e.rho[k] * f);
      if (!last) out.thk.push_back(e.thk[k]);
    } else {
      out.rho.insert(out.rho.end(), {e.rho[k], e.rho[k] * f});
      out.thk.push_back(z - top);
      if (!last) out.thk.push_back(bottom - z);
    }
    top = bottom;
  }
  return out;
}

// The shallowest depth (on a grid 2% apart) below which the earth with the
// resistivity below twice or half as large changes chi2 by less than 1 at
// every depth: each change (each), or their mean (each alone holds a term of
// either sign from the fit's residuals, as tools/doi_calibration.cpp says).
double truth_of(const std::vector<reading>& d, const earth& e, array_kind a = array_kind::schlumberger,
                bool each = true) {
  const double chi2 = chi2_of(d, e, a);
  double seen = 0;
  for (double z = 4; z < 1e5; z *= 1.02) {
    double mean = 0;
    for (const double f : {2.0, 0.5}) {
      const double change = chi2_of(d, scaled_below(e, z, f), a) - chi2;
      mean += change / 2;
      if (each && std::abs(change) >= 1) seen = z * 1.02;
    }
    if (!each && mean >= 1) seen = z * 1.02;
  }
  return seen;
}

// Under one cover, for every array: the fit's depths are the sensitivity's
// of its own model at the array's thresholds, and but for pole-pole deeper
// over a conductive basement than a resistive one, as the truth is.
TEST(DepthOfInvestigation, EveryArrayDeeperOverAConductiveBasement) {
  const struct {
    array_kind a;
    double second;  // MN/2 = AB/2 / second for Schlumberger, n otherwise
  } arrays[] = {{array_kind::schlumberger, 0}, {array_kind::schlumberger, 5}, {array_kind::wenner, 0},
                {array_kind::dipole_dipole, 2}, {array_kind::pole_dipole, 3}, {array_kind::pole_pole, 0}};
  for (const auto& x : arrays) {
    std::vector<reading> at;
    for (double s = 1; s <= 300; s *= 1.3) {
      const double second = x.a == array_kind::schlumberger ? (x.second > 0 ? s / x.second : 0) : x.second;
      at.push_back({s, 0, 0.03, second});
    }
    // Pole-pole's sensitivities fall off slowly, its depths only a guide:
    // it is left out of the ordering.
    const bool ordered = x.a != array_kind::pole_pole;
    double likely[2] = {}, truth[2] = {};
    for (const double basement : {1000.0, 5.0}) {
      const earth e{{100, 50, basement}, {4, 16}};
      invert_options o;
      o.layers = 3;
      o.array = x.a;
      const auto d = general(x.a, e, at);
      const auto r = invert(d, o);
      ASSERT_TRUE(r.ok()) << r.failure().what;
      const auto own = investigation_depths(*sensitivity(x.a, d, fitted(*r), r->noise_scale), thresholds_of(x.a));
      EXPECT_EQ(r->doi.likely, own.likely) << array_name(x.a);
      EXPECT_EQ(r->doi.possible, own.possible) << array_name(x.a);
      EXPECT_GT(r->doi.likely, 20) << array_name(x.a);
      EXPECT_LT(r->doi.likely, r->doi.possible) << array_name(x.a);
      likely[basement < 100] = r->doi.likely;
      if (ordered) truth[basement < 100] = truth_of(d, fitted(*r), x.a);
    }
    if (ordered) {
      EXPECT_GT(truth[1], 1.1 * truth[0]) << array_name(x.a) << " " << x.second;
      EXPECT_GT(likely[1], likely[0]) << array_name(x.a) << " " << x.second;
    }
  }
}

// Static shifts scale a segment's readings and leave its sensitivities: the
// fit with shifts has its model's depths at the readings taken as one segment.
TEST(DepthOfInvestigation, SegmentShiftsLeaveTheSensitivity) {
  const earth e{{60, 15, 250}, {3, 12}};
  // Segments of MN/2 1, 5 and 20, each AB/2 from 3 MN/2 on, the later two
  // shifted by 1.2 and 0.85.
  std::vector<reading> at;
  for (double a = 3; a <= 400; a *= 1.4) {
    const double mn2 = a < 20 ? 1 : a < 80 ? 5 : 20;
    at.push_back({a, 0, 0.02, mn2});
  }
  auto data = general(array_kind::schlumberger, e, at);
  for (auto& d : data) d.rhoa *= d.second == 5 ? 1.2 : d.second == 20 ? 0.85 : 1.0;
  invert_options o;
  o.layers = 3;
  o.segment_shift = true;
  const auto r = invert(data, o);
  ASSERT_TRUE(r.ok()) << r.failure().what;
  ASSERT_EQ(r->shifts.size(), 2u);
  const auto own = investigation_depths(*sensitivity(array_kind::schlumberger, data, fitted(*r), r->noise_scale));
  EXPECT_EQ(r->doi.likely, own.likely);
  EXPECT_EQ(r->doi.possible, own.possible);
  EXPECT_GT(r->doi.likely, 100);
  const std::string json = to_json(*r);
  EXPECT_NE(json.find("\"doi\": {\"likely\": "), std::string::npos);
  EXPECT_NE(human_report(*r).find("depth of investigation: likely "), std::string::npos);
}

// The ideal readings times 3% noise, drawn from seed.
std::vector<reading> noisy(const earth& e, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> g;
  auto d = ideal(e, 0.03);
  for (auto& r : d) r.rhoa *= std::exp(0.03 * g(rng));
  return d;
}

// The smooth model and a profile's stations have their own depths, near the
// layered fit's of the same readings.
TEST(DepthOfInvestigation, SmoothModelAndProfileStations) {
  const earth e{{100, 20, 500}, {5, 20}};
  const auto d = noisy(e, 7);
  invert_options o;
  o.layers = 3;
  const auto layered = invert(d, o);
  o.smooth = true;
  const auto smooth = invert(d, o);
  ASSERT_TRUE(layered.ok() && smooth.ok());
  EXPECT_GT(smooth->doi.likely, 0);
  EXPECT_NEAR(smooth->doi.likely / layered->doi.likely, 1, 0.25);
  EXPECT_NE(to_json(*smooth).find("\"doi\": {\"likely\": "), std::string::npos);

  const auto sv = read_survey(std::string(VESCURVE_EXAMPLES) + "/profile-survey.csv", default_error);
  ASSERT_TRUE(sv.ok()) << sv.failure().what;
  for (const bool tied : {false, true}) {
    profile_options po;
    po.lateral = tied ? default_lateral : 0;
    const auto p = invert_profile(*sv, po);
    ASSERT_TRUE(p.ok()) << p.failure().what;
    ASSERT_EQ(p->stations.size(), sv->stations.size());
    for (std::size_t k = 0; k < p->stations.size(); ++k) {
      const auto& st = p->stations[k];
      const auto own = investigation_depths(
          *sensitivity(array_kind::schlumberger, sv->stations[k].readings, fitted(st.fit), st.fit.noise_scale));
      EXPECT_EQ(st.fit.doi.likely, own.likely) << st.name;
      EXPECT_GT(st.fit.doi.likely, 0) << st.name;
      EXPECT_LT(st.fit.doi.likely, st.fit.doi.possible) << st.name;
    }
    EXPECT_NE(to_json(*p).find("\"doi\": {\"likely\": "), std::string::npos);
  }
}

// What the likely depth stands for, on noisy soundings of the four 3-layer
// types: the shallowest depth (on a grid 2% apart) below which the fitted
// earth with the resistivity below twice or half as large changes chi2 by
// less than 1 at every depth.  The likely depth lies within 25% of it.
TEST(DepthOfInvestigation, LikelyDepthIsWhereTheDataStopTellingAFactorOfTwo) {
  const earth truths[] = {{{100, 10, 300}, {5, 20}}, {{20, 200, 10}, {3, 15}},
                          {{10, 60, 400}, {4, 30}},  {{300, 60, 8}, {2, 25}}};
  // Schlumberger's sum of sizes, against each change, and the signed
  // measure of dipole-dipole (n = 3) and pole-pole, calibrated against the
  // mean change.  The goal is nine in ten: one of the twelve may miss, by
  // less than half.
  const struct {
    array_kind a;
    double second;
  } arrays[] = {{array_kind::schlumberger, 0}, {array_kind::dipole_dipole, 3}, {array_kind::pole_pole, 0}};
  int within = 0;
  std::mt19937_64 rng(11);
  std::normal_distribution<double> g;
  for (const auto& x : arrays)
    for (const auto& t : truths) {
      std::vector<reading> at;
      for (double s = 1; s <= 400 * 1.0001; s *= 1.25) at.push_back({s, 0, 0.03, x.second});
      auto d = x.a == array_kind::schlumberger ? ideal(t, 0.03, 400) : general(x.a, t, at);
      for (auto& r : d) r.rhoa *= std::exp(0.03 * g(rng));
      invert_options o;
      o.layers = 3;
      o.array = x.a;
      const auto r = invert(d, o);
      ASSERT_TRUE(r.ok()) << r.failure().what;
      const double ratio = r->doi.likely / truth_of(d, fitted(*r), x.a, !signed_sensitivity(x.a));
      within += std::abs(ratio - 1) <= 0.25;
      EXPECT_NEAR(ratio, 1, 0.5) << array_name(x.a) << " " << t.rho[0] << "/" << t.rho[1] << "/" << t.rho[2];
    }
  EXPECT_GE(within, 11);
}

// The posterior's depths are those of its best sample's model (the errors
// times its noise factor, here 1), and the likely one within 25% of the
// depth the readings see below that model.
TEST(DepthOfInvestigation, PosteriorAtItsBestSample) {
  const auto d = noisy(earth{{100, 20, 500}, {5, 20}}, 5);
  sample_options o;
  o.samples = 2000;
  const auto p = sample(d, o);
  ASSERT_TRUE(p.ok()) << p.failure().what;
  earth best{p->best.rho, {}};
  for (std::size_t k = 0; k < p->best.depth.size(); ++k) best.thk.push_back(p->best.depth[k] - (k ? p->best.depth[k - 1] : 0.0));
  const auto own = investigation_depths(*sensitivity(array_kind::schlumberger, d, best, p->best.noise));
  EXPECT_EQ(p->doi.likely, own.likely);
  EXPECT_EQ(p->doi.possible, own.possible);
  EXPECT_NEAR(p->doi.likely / truth_of(d, best), 1, 0.25) << p->best.rho.size() << " layers, chi2 " << p->best.chi2;
}

}  // namespace
