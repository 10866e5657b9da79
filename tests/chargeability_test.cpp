// The apparent chargeability of every array: its limits (no chargeability,
// a half-space, one chargeability throughout, small chargeabilities), the
// exact two-layer image series, the Jacobian against finite differences,
// and the refusals.
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_series.h"
#include "named_arrays.h"
#include "vescurve/arrays.h"
#include "vescurve/chargeability.h"
#include "vescurve/model.h"

namespace {

using namespace vescurve;

// An array and its readings, from 1.3 to 7500 (spacings not exact in
// float); mixed MN/2 for Schlumberger, the ideal readings among them.
struct sounding {
  const char* name;
  array_kind kind;
  std::vector<placement> at;
};

std::vector<sounding> soundings() {
  std::vector<sounding> out = {{"ideal Schlumberger", array_kind::schlumberger, {}},
                               {"Schlumberger, mixed MN/2", array_kind::schlumberger, {}},
                               {"Wenner", array_kind::wenner, {}},
                               {"dipole-dipole", array_kind::dipole_dipole, {}},
                               {"pole-dipole", array_kind::pole_dipole, {}},
                               {"pole-pole", array_kind::pole_pole, {}}};
  for (double s = 1.3; s < 7600; s *= 1.7) {
    out[0].at.push_back({s, 0});
    out[1].at.push_back({s, out[1].at.size() % 2 ? s / 10 : 0});
    out[2].at.push_back({s, 0});
    out[3].at.push_back({s, 3});
    out[4].at.push_back({s, 2});
    out[5].at.push_back({s, 0});
  }
  return out;
}

bool has_ideal(const sounding& s) {
  for (const auto& p : s.at)
    if (is_ideal(s.kind, p)) return true;
  return false;
}

std::vector<double> curve(const sounding& s, const std::vector<double>& rho, const std::vector<double>& thk,
                          const std::vector<double>& m) {
  std::vector<double> ma(s.at.size());
  apparent_chargeability_curve(s.kind, s.at, rho, thk, m, ma);
  return ma;
}

struct layered {
  std::vector<double> rho, thk;
};

// Earths a sounding meets: a conductive clay under a resistive cover, a
// resistive basement, a thin layer, four layers, a strong contrast.
const std::vector<layered> earths = {{{100, 10, 1000}, {5, 20}},
                                     {{30, 300}, {12}},
                                     {{50, 500, 20}, {3, 0.7}},
                                     {{200, 40, 800, 5}, {2, 15, 60}},
                                     {{1000, 1}, {8}}};

TEST(Chargeability, NoneGivesNone) {
  for (const auto& s : soundings())
    for (const auto& e : earths) {
      const std::vector<double> m(e.rho.size(), 0.0);
      for (const double v : curve(s, e.rho, e.thk, m)) EXPECT_EQ(v, 0.0) << s.name;
    }
}

// The ideal readings' two curves, and the charged resistivities, are each
// rounded to float: m_a within a few of their units.  The general model
// keeps a half-space's potential differences to double's rounding, and a
// layered earth's far dipoles, whose potentials cancel in all but their last
// digits, to some 1e-11.
double rounding_of(const sounding& s, bool layered) { return has_ideal(s) ? 3e-7 : layered ? 5e-11 : 1e-14; }

TEST(Chargeability, HalfSpaceAndUniformChargeabilityGiveTheirOwn) {
  for (const auto& s : soundings())
    for (const double m : {1e-4, 0.02, 0.3, 0.9}) {
      const std::vector<double> one(1, m);
      for (const double v : curve(s, {42}, {}, one)) EXPECT_NEAR(v, m, rounding_of(s, false)) << s.name << " m " << m;
      for (const auto& e : earths) {
        const std::vector<double> all(e.rho.size(), m);
        for (const double v : curve(s, e.rho, e.thk, all))
          EXPECT_NEAR(v, m, rounding_of(s, true)) << s.name << " m " << m << " layers " << e.rho.size();
      }
    }
}

std::vector<double> chargeability_jacobian(const sounding& s, const layered& e, const std::vector<double>& m,
                                           std::vector<double>& ma, std::vector<double>* rhoa = nullptr) {
  const std::size_t nq = 3 * e.rho.size() - 1;
  std::vector<double> jac(s.at.size() * nq);
  ma.assign(s.at.size(), 0);
  if (rhoa) rhoa->assign(s.at.size(), 0);
  apparent_chargeability_jacobian(s.kind, s.at, e.rho, e.thk, m, ma, jac, rhoa ? std::span<double>(*rhoa) : std::span<double>());
  return jac;
}

// For small m, m_a is the resistivity Jacobian's sum m_i d ln rhoa / d ln
// rho_i to O(m^2): the departure shrinks fourfold when m halves.
TEST(Chargeability, SmallChargeabilitiesFollowTheResistivityJacobian) {
  for (const auto& s : soundings()) {
    if (has_ideal(s)) continue;  // the float curves' rounding hides m^2 below 1e-3
    for (const auto& e : earths) {
      const std::size_t nl = e.rho.size(), np = 2 * nl - 1;
      std::vector<electrodes> at;
      for (const auto& p : s.at) at.push_back(geometry(s.kind, p));
      std::vector<double> rhoa(at.size()), jac(at.size() * np);
      apparent_resistivity_jacobian(e.rho, e.thk, at, rhoa, jac);
      double before = 0;
      for (const double t : {4e-3, 2e-3, 1e-3}) {
        std::vector<double> m(nl);
        for (std::size_t k = 0; k < nl; ++k) m[k] = t * static_cast<double>(1 + (k * 7) % 5);
        const auto ma = curve(s, e.rho, e.thk, m);
        double worst = 0;
        for (std::size_t i = 0; i < at.size(); ++i) {
          double linear = 0;
          for (std::size_t k = 0; k < nl; ++k) linear += m[k] * jac[i * np + k];
          worst = std::fmax(worst, std::fabs(ma[i] - linear));
        }
        EXPECT_LT(worst, 60 * t * t) << s.name << " layers " << nl << " t " << t;
        if (before > 1e-12) {
          EXPECT_NEAR(worst / before, 0.25, 0.05) << s.name << " layers " << nl << " t " << t;
        }
        before = worst;
      }
    }
  }
}

TEST(Chargeability, JacobianMatchesFiniteDifferences) {
  for (const auto& s : soundings())
    for (const auto& e : earths) {
      const std::size_t nl = e.rho.size(), np = 2 * nl - 1, nq = np + nl, n = s.at.size();
      std::vector<double> m(nl);
      for (std::size_t k = 0; k < nl; ++k) m[k] = 0.01 + 0.37 * static_cast<double>((k * 3) % 4) / 3;
      std::vector<double> ma, rhoa;
      const auto jac = chargeability_jacobian(s, e, m, ma, &rhoa);
      // The Jacobian's curves are the curves' own bits.
      EXPECT_EQ(ma, curve(s, e.rho, e.thk, m)) << s.name;
      std::vector<double> dc(n);
      apparent_resistivity_curve(s.kind, s.at, e.rho, e.thk, dc);
      EXPECT_EQ(rhoa, dc) << s.name;
      // Central differences, long enough a step to rise above the curves'
      // rounding (the float curves' above 1e-7).
      const double step = has_ideal(s) ? 1e-2 : 1e-3, tolerance = has_ideal(s) ? 3e-3 : 1e-5;
      for (std::size_t q = 0; q < nq; ++q) {
        layered up = e, down = e;
        std::vector<double> mu = m, md = m;
        const auto move = [&](layered& x, std::vector<double>& mx, double by) {
          if (q < nl) x.rho[q] *= std::exp(by);
          else if (q < np) x.thk[q - nl] *= std::exp(by);
          else mx[q - np] += by;
        };
        move(up, mu, step);
        move(down, md, -step);
        const auto a = curve(s, up.rho, up.thk, mu), b = curve(s, down.rho, down.thk, md);
        double scale = 0;
        for (std::size_t i = 0; i < n; ++i) scale = std::fmax(scale, std::fabs(jac[i * nq + q]));
        for (std::size_t i = 0; i < n; ++i)
          EXPECT_NEAR(jac[i * nq + q], (a[i] - b[i]) / (2 * step), tolerance * std::fmax(scale, 1e-3))
              << s.name << " layers " << nl << " parameter " << q << " reading " << i;
      }
    }
}

// Against the exact two-layer solution, m_a = 1 - rhoa(rho) / rhoa(rho / (1 - m))
// from the image series: every measured array, both layers chargeable or one.
TEST(Chargeability, MatchesTheImageSeries) {
  const double h = 10;
  double worst_all = 0;
  for (const auto& a : measured_arrays)
    for (const double contrast : {1e-2, 0.1, 10.0, 100.0})
      for (const auto& m : {std::vector<double>{0.05, 0.0}, {0.0, 0.2}, {0.3, 0.01}}) {
        const std::vector<double> rho = {100, 100 * contrast}, thk = {h};
        const auto on = charged_resistivities(rho, m);
        double worst = 0;
        for (double s = h / 30; s <= 300 * h; s *= std::pow(10.0, 0.25)) {
          const electrodes e = a.at(s);
          const double off_image = image_rhoa(rho[0], rho[1], h, e), on_image = image_rhoa(on[0], on[1], h, e);
          double ma = 0;
          apparent_chargeability(rho, thk, m, {&e, 1}, {&ma, 1});
          worst = std::fmax(worst, std::fabs(ma - (on_image - off_image) / on_image));
        }
        worst_all = std::fmax(worst_all, worst);
        EXPECT_LT(worst, 1e-6) << a.name << " contrast " << contrast << " m " << m[0] << "," << m[1];
      }
  std::printf("worst |m_a - image series| over the measured arrays: %.2e\n", worst_all);
}

TEST(Chargeability, IdealArrayMatchesTheImageSeriesToItsFloatRounding) {
  const double h = 10;
  double worst = 0;
  for (const double contrast : {1e-2, 0.1, 10.0, 100.0})
    for (const auto& m : {std::vector<double>{0.05, 0.0}, {0.0, 0.2}, {0.3, 0.01}}) {
      const std::vector<double> rho = {100, 100 * contrast}, thk = {h};
      const auto on = charged_resistivities(rho, m);
      std::vector<placement> at;
      for (double s = h / 3; s <= 300 * h; s *= std::pow(10.0, 0.25)) at.push_back({s, 0});
      std::vector<double> ma(at.size());
      apparent_chargeability_curve(array_kind::schlumberger, at, rho, thk, m, ma);
      for (std::size_t i = 0; i < at.size(); ++i) {
        // The ideal array as the limit MN/2 -> 0 of the series, within 1e-8.
        const electrodes e = schlumberger(at[i].spacing, at[i].spacing * 1e-5);
        const double off = image_rhoa(rho[0], rho[1], h, e), on_image = image_rhoa(on[0], on[1], h, e);
        const double d = std::fabs(ma[i] - (on_image - off) / on_image);
        worst = std::fmax(worst, d);
        EXPECT_LT(d, 2e-4) << "contrast " << contrast << " AB/2 " << at[i].spacing;
      }
    }
  std::printf("worst |m_a - image series| over the ideal array: %.2e\n", worst);
}

TEST(Chargeability, RefusesWhatTheModelDoesNotTake) {
  const std::vector<double> rho = {100, 10, 1000};
  struct refusal {
    std::vector<double> rho, m;
    std::size_t line;
    const char* what;
  };
  const double nan = std::nan(""), inf = INFINITY;
  for (const refusal& r : std::vector<refusal>{
           {rho, {0.1, 0.2}, 0, "3 layers need 3 chargeabilities, not 2"},
           {rho, {0.1, 0.2, 0.1, 0}, 0, "3 layers need 3 chargeabilities, not 4"},
           {rho, {-0.01, 0, 0}, 1, "chargeability 1 (-0.01) must be at least 0 and less than 1"},
           {rho, {0, 1, 0}, 2, "chargeability 2 (1) must be at least 0 and less than 1"},
           {rho, {0, 0, 1.5}, 3, "chargeability 3 (1.5) must be at least 0 and less than 1"},
           {rho, {nan, 0, 0}, 1, "must be at least 0 and less than 1"},
           {rho, {0, inf, 0}, 2, "must be at least 0 and less than 1"},
           {{1e30}, {0.5}, 1, "while the current flows, outside the values the model takes"},
           {{1e29}, {0.99}, 1, "while the current flows"},
       }) {
    const auto s = validate_chargeability(r.rho, r.m);
    ASSERT_FALSE(s) << r.what;
    EXPECT_EQ(s.failure().kind, fault_kind::value);
    EXPECT_EQ(s.failure().field, "m");
    EXPECT_EQ(s.failure().line, r.line) << r.what;
    EXPECT_NE(s.failure().what.find(r.what), std::string::npos) << s.failure().what;
  }
  for (const auto& m : {std::vector<double>{0, 0, 0}, {0.999999, 0.5, 0}, {-0.0, 0.2, 0.9}})
    EXPECT_TRUE(validate_chargeability(rho, m));
  EXPECT_TRUE(validate_chargeability(std::vector<double>{1e29}, std::vector<double>{0.8}));
}

}  // namespace
