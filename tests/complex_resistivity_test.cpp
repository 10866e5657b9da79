// The apparent complex resistivity of a polarisable layered earth: its DC
// limit, the half-space, the exact two-layer image series, the Debye case,
// the Jacobian against central differences, and the refusals.
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "complex_image_series.h"
#include "vescurve/arrays.h"
#include "vescurve/complex_resistivity.h"
#include "vescurve/model.h"

namespace {

using namespace vescurve;
using cd = std::complex<double>;

struct pelton_model {
  std::vector<double> rho, thk, m, tau, c;
  pelton_layers layers() const { return {m, tau, c}; }
};

// Readings of every array at spacings from 0.1 to 1000 times the depth,
// not exact in float: the ideal Schlumberger array, a finite MN, the
// others.
struct survey {
  array_kind array;
  double second;
  const char* name;
};
const survey surveys[] = {
    {array_kind::schlumberger, 0, "ideal Schlumberger"},
    {array_kind::schlumberger, 0.1, "Schlumberger MN/2 = AB/2 / 10"},
    {array_kind::wenner, 0, "Wenner"},
    {array_kind::dipole_dipole, 4, "dipole-dipole n = 4"},
    {array_kind::pole_dipole, 2, "pole-dipole n = 2"},
    {array_kind::pole_pole, 0, "pole-pole"},
};

std::vector<placement> placements_of(const survey& s, double depth, int per_decade = 5) {
  std::vector<placement> at;
  for (int i = 0; i <= 4 * per_decade; ++i) {
    const double x = 0.1 * depth * std::pow(10.0, i / static_cast<double>(per_decade)) * 1.0371;
    at.push_back({x, s.array == array_kind::schlumberger ? x * s.second : s.second});
  }
  return at;
}

std::vector<cd> curve(const survey& s, const std::vector<placement>& at, const pelton_model& m, double f) {
  std::vector<cd> out(at.size());
  complex_resistivity_curve(s.array, at, m.rho, m.thk, m.layers(), f, out);
  return out;
}

const pelton_model three = {{100, 8, 400}, {3.7, 21}, {0.05, 0.4, 0.1}, {0.01, 0.3, 2}, {0.5, 0.8, 0.25}};

TEST(ComplexResistivity, UnpolarisedOrSlowIsTheDcCurve) {
  // m = 0 everywhere: the ideal readings' real parts, rounded as the real
  // path rounds, are its bits; the general model's agree to its interpolation.
  // A frequency so low that (w tau)^c is 1e-11 gives the DC curve to that.
  pelton_model none = three, slow = three;
  none.m = {0, 0, 0};
  slow.c = {1, 1, 1};
  for (const survey& s : surveys) {
    SCOPED_TRACE(s.name);
    const auto at = placements_of(s, 24.7);
    std::vector<double> dc(at.size());
    apparent_resistivity_curve(s.array, at, three.rho, three.thk, dc);
    const auto flat = curve(s, at, none, 3), low = curve(s, at, slow, 1e-12);
    for (std::size_t i = 0; i < at.size(); ++i) {
      EXPECT_EQ(flat[i].imag(), 0);
      if (is_ideal(s.array, at[i]))
        EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(flat[i].real())),
                  std::bit_cast<std::uint32_t>(static_cast<float>(dc[i])));
      else
        EXPECT_NEAR(flat[i].real() / dc[i], 1, 1e-8);
      EXPECT_NEAR(low[i].real() / flat[i].real(), 1, 1e-10);
      EXPECT_NEAR(phase_mrad(low[i]), 0, 1e-7);
    }
  }
}

TEST(ComplexResistivity, HalfSpaceGivesTheLayersOwnResistivity) {
  for (const double c : {0.2, 0.5, 1.0}) {
    const pelton_model half = {{37.3}, {}, {0.3}, {0.02}, {c}};
    const cd own = pelton_resistivity(37.3, 0.3, 0.02, c, 7.9);
    EXPECT_GT(phase_mrad(own), 0);
    for (const survey& s : surveys) {
      SCOPED_TRACE(s.name);
      const auto at = placements_of(s, 1);
      const auto v = curve(s, at, half, 7.9);
      // The 70-point filter's coefficients sum to 1.0000001.
      const double tol = s.array == array_kind::schlumberger && s.second == 0 ? 2e-7 : 1e-12;
      for (const cd& x : v) EXPECT_LT(std::abs(x / own - 1.0), tol);
    }
  }
}

TEST(ComplexResistivity, DebyeAndColeColeLayers) {
  // c = 1: rho (1 - m i w tau / (1 + i w tau)); in general the phase peaks
  // near w tau = (1 - m)^(-1/(2c)) and vanishes at both ends.
  const double rho = 50, m = 0.4, tau = 0.1;
  for (const double f : {0.01, 0.3, 1.59, 40.0}) {
    const cd iwt(0, 2 * M_PI * f * tau);
    const cd debye = rho * (1.0 - m * iwt / (1.0 + iwt));
    EXPECT_LT(std::abs(pelton_resistivity(rho, m, tau, 1, f) / debye - 1.0), 1e-15);
  }
  for (const double c : {0.25, 0.5, 1.0}) {
    const double peak = std::pow(1 - m, -0.5 / c) / (2 * M_PI * tau);
    const double at_peak = phase_mrad(pelton_resistivity(rho, m, tau, c, peak));
    EXPECT_GT(at_peak, phase_mrad(pelton_resistivity(rho, m, tau, c, peak * 1.3)));
    EXPECT_GT(at_peak, phase_mrad(pelton_resistivity(rho, m, tau, c, peak / 1.3)));
    EXPECT_LT(phase_mrad(pelton_resistivity(rho, m, tau, c, peak * 1e16)), at_peak * 1e-2);
    EXPECT_NEAR(std::abs(pelton_resistivity(rho, m, tau, c, peak * 1e16)), rho * (1 - m), rho * 1e-2);
  }
}

TEST(ComplexResistivity, TwoLayersAgreeWithTheImageSeries) {
  // Polarisable over resistive and over conductive ground, Debye and
  // Cole-Cole; the general model within 1e-6 in |rho_a*| and 1e-3 mrad in
  // phase, the 70-point filter within its own DC error.
  struct two {
    double rho2, m1, m2, c1, c2;
  };
  const two cases[] = {{1000, 0.0, 0.5, 1, 0.5}, {10, 0.3, 0.0, 0.5, 1}, {3, 0.2, 0.6, 0.3, 0.9},
                       {100000, 0.1, 0.9, 1, 1}};
  const double h = 7.3, f = 2.1;
  for (const two& t : cases) {
    const pelton_model m = {{100, t.rho2}, {h}, {t.m1, t.m2}, {0.05, 0.2}, {t.c1, t.c2}};
    const cd r1 = pelton_resistivity(100, t.m1, 0.05, t.c1, f), r2 = pelton_resistivity(t.rho2, t.m2, 0.2, t.c2, f);
    for (const survey& s : surveys) {
      SCOPED_TRACE(std::string(s.name) + ", rho2 " + std::to_string(t.rho2));
      const auto at = placements_of(s, h, 4);
      const auto v = curve(s, at, m, f);
      const bool ideal = s.array == array_kind::schlumberger && s.second == 0;
      for (std::size_t i = 0; i < at.size(); ++i) {
        const electrodes e = ideal ? schlumberger(at[i].spacing, at[i].spacing * 1e-4) : geometry(s.array, at[i]);
        const cd exact = complex_image_rhoa(r1, r2, h, e);
        EXPECT_LT(std::fabs(std::abs(v[i]) / std::abs(exact) - 1), ideal ? 3e-4 : 1e-6);
        EXPECT_NEAR(phase_mrad(v[i]), phase_mrad(exact), ideal ? 0.3 : 1e-3);
      }
    }
    // The quadrature, which the filters are measured against, to 1e-9.
    const cd rs[] = {r1, r2};
    for (const double x : {0.01, 1.0, 30.0, 3000.0}) {
      const electrodes e = wenner(x * h);
      EXPECT_LT(std::abs(complex_resistivity_quadrature(rs, m.thk, e) / complex_image_rhoa(r1, r2, h, e) - 1.0), 1e-9);
    }
  }
}

TEST(ComplexResistivity, JacobianAgreesWithCentralDifferences) {
  // Every parameter of a three-layer model with a zero-thickness layer in
  // it, at readings of every array; the ideal array's thickness and
  // resistivity columns, whose float model cannot be differenced, against
  // the general model's at MN/2 = AB/2 / 10^4.
  pelton_model m = three;
  m.rho.insert(m.rho.begin() + 1, 55);
  m.thk.insert(m.thk.begin() + 1, 0);
  for (auto* v : {&m.m, &m.tau, &m.c}) v->insert(v->begin() + 1, (*v)[0]);
  const std::size_t nl = m.rho.size(), np = pelton_parameters(nl);
  const double f = 0.7;
  for (const survey& s : surveys) {
    SCOPED_TRACE(s.name);
    const auto at = placements_of(s, 24.7, 2);
    std::vector<cd> rhoa(at.size()), jac(at.size() * np);
    complex_resistivity_jacobian(s.array, at, m.rho, m.thk, m.layers(), f, rhoa, jac);
    const auto plain = curve(s, at, m, f);
    const bool ideal = s.array == array_kind::schlumberger && s.second == 0;
    for (std::size_t i = 0; i < at.size(); ++i) EXPECT_EQ(rhoa[i], plain[i]);
    for (std::size_t p = 0; p < np; ++p) {
      SCOPED_TRACE(p);
      const bool logged = p < 2 * nl - 1 || (p >= 3 * nl - 1 && p < 4 * nl - 1);
      const bool in_float = ideal && p < 2 * nl - 1;
      survey by = s;
      if (in_float) by.second = 1e-4;
      const auto at_by = placements_of(by, 24.7, 2);
      std::vector<cd> ref(at.size());
      if (in_float) {
        std::vector<cd> r(at.size()), j(at.size() * np);
        complex_resistivity_jacobian(by.array, at_by, m.rho, m.thk, m.layers(), f, r, j);
        for (std::size_t i = 0; i < at.size(); ++i) ref[i] = j[i * np + p];
      } else {
        const double step = 1e-5;
        pelton_model up = m, down = m;
        std::vector<double>* field[] = {&up.rho, &up.thk, &up.m, &up.tau, &up.c};
        std::vector<double>* dfield[] = {&down.rho, &down.thk, &down.m, &down.tau, &down.c};
        const std::size_t group = p < nl ? 0 : p < 2 * nl - 1 ? 1 : 2 + (p - (2 * nl - 1)) / nl;
        const std::size_t k = p < nl ? p : p < 2 * nl - 1 ? p - nl : (p - (2 * nl - 1)) % nl;
        double& xu = (*field[group])[k];
        double& xd = (*dfield[group])[k];
        if (logged) {
          xu *= std::exp(step);
          xd *= std::exp(-step);
        } else {
          xu += step;
          xd -= step;
        }
        const auto cu = curve(s, at, up, f), cdn = curve(s, at, down, f);
        for (std::size_t i = 0; i < at.size(); ++i) ref[i] = (std::log(cu[i]) - std::log(cdn[i])) / (2 * step);
      }
      for (std::size_t i = 0; i < at.size(); ++i) {
        const cd d = jac[i * np + p] - ref[i];
        EXPECT_LT(std::fabs(d.real()), in_float ? 2e-3 : 1e-6) << i;
        EXPECT_LT(std::fabs(d.imag()), in_float ? 2e-3 : 1e-6) << i;
      }
    }
  }
}

TEST(ComplexResistivity, UnpolarisedJacobianIsTheDcOne) {
  // m = 0: the ideal path's columns in ln rho and ln thk are the real
  // path's analytic Jacobian, with no imaginary part.
  pelton_model none = three;
  none.m = {0, 0, 0};
  const std::size_t nl = 3, nb = 2 * nl - 1, np = pelton_parameters(nl);
  std::vector<placement> at;
  std::vector<float> ab;
  for (const float s : spacings) at.push_back({s, 0}), ab.push_back(s);
  std::vector<cd> rhoa(at.size()), jac(at.size() * np);
  complex_resistivity_jacobian(array_kind::schlumberger, at, none.rho, none.thk, none.layers(), 2, rhoa, jac);
  const std::vector<float> rf(none.rho.begin(), none.rho.end()), tf(none.thk.begin(), none.thk.end());
  std::vector<float> dc(ab.size());
  std::vector<double> dc_jac(ab.size() * nb);
  appres_jacobian(ym10_filter, rf, tf, ab, dc, dc_jac);
  for (std::size_t i = 0; i < at.size(); ++i) {
    EXPECT_EQ(static_cast<float>(rhoa[i].real()), dc[i]);
    for (std::size_t p = 0; p < nb; ++p) {
      EXPECT_NEAR(jac[i * np + p].real(), dc_jac[i * nb + p], 1e-12) << i << " " << p;
      EXPECT_EQ(jac[i * np + p].imag(), 0) << i << " " << p;
    }
  }
}

TEST(ComplexResistivity, RefusesWhatThePeltonModelCannotBe) {
  struct bad {
    std::vector<double> m, tau, c;
    double f;
    const char* field;
    std::size_t line;
  };
  const bad cases[] = {
      {{0.1, 1}, {1, 1}, {1, 1}, 1, "m", 2},       {{-0.01, 0}, {1, 1}, {1, 1}, 1, "m", 1},
      {{NAN, 0}, {1, 1}, {1, 1}, 1, "m", 1},       {{0, 0}, {0, 1}, {1, 1}, 1, "tau", 1},
      {{0, 0}, {1, -2}, {1, 1}, 1, "tau", 2},      {{0, 0}, {1, INFINITY}, {1, 1}, 1, "tau", 2},
      {{0, 0}, {1, 1}, {0, 1}, 1, "c", 1},         {{0, 0}, {1, 1}, {1, 1.0000001}, 1, "c", 2},
      {{0, 0}, {1, 1}, {1, 1}, 0, "frequency", 0}, {{0, 0}, {1, 1}, {1, 1}, -3, "frequency", 0},
      {{0, 0}, {1, 1}, {1, 1}, NAN, "frequency", 0}, {{0}, {1, 1}, {1, 1}, 1, "m", 0},
      {{0, 0}, {1, 1, 1}, {1, 1}, 1, "tau", 0},
  };
  for (const bad& b : cases) {
    const status s = validate_pelton({b.m, b.tau, b.c}, 2, b.f);
    ASSERT_FALSE(s) << b.field;
    EXPECT_EQ(s.failure().field, b.field);
    EXPECT_EQ(s.failure().line, b.line);
    EXPECT_EQ(s.failure().kind, fault_kind::value);
    EXPECT_EQ(s.failure().what.find('\n'), std::string::npos);
  }
  const std::vector<double> m = {0, 0.999}, tau = {1e-9, 1e9}, c = {1e-6, 1};
  EXPECT_TRUE(validate_pelton({m, tau, c}, 2, 1e-6));
}

}  // namespace
