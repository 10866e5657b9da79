// Both paths against the exact two-layer image series, for every named array
// (n to 10), contrasts from 1/1000 to 1000, spacings from h/100 to 1000 h and
// MN/2 from AB/2 / 50 to AB/2 / 3: within the 1e-6 the documentation states.
#include <bit>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_series.h"
#include "kernel_builds.h"
#include "named_arrays.h"
#include "vescurve/arrays.h"
#include "vescurve/model.h"

namespace {

using namespace vescurve;

TEST(Arrays, HalfSpaceIsItsResistivity) {
  const std::vector<double> rho = {42}, thk;
  for (const auto& e : {schlumberger(10, 1), wenner(3), dipole_dipole(2, 3), pole_dipole(2, 1), pole_pole(5)})
    EXPECT_NEAR(apparent_resistivity_quadrature(rho, thk, e), 42.0, 42e-12);
  // A layer like the one below changes nothing.
  EXPECT_NEAR(apparent_resistivity_quadrature(std::vector<double>{42, 42}, std::vector<double>{5}, wenner(7)), 42.0, 42e-9);
}

using path = double (*)(std::span<const double>, std::span<const double>, const electrodes&);

void against_series(const char* which, path rhoa) {
  const double h = 10;
  for (const auto& a : measured_arrays)
    for (const double contrast : {1e-3, 0.1, 10.0, 1e3}) {
      double worst = 0;
      for (double s = h / 100; s <= 1000 * h * 1.0001; s *= std::pow(10.0, 0.25)) {
        const std::vector<double> rho = {100, 100 * contrast}, thk = {h};
        worst = std::fmax(worst, std::fabs(rhoa(rho, thk, a.at(s)) / image_rhoa(100, 100 * contrast, h, a.at(s)) - 1));
      }
      std::printf("%-10s %-28s contrast %-6g worst %.2e\n", which, a.name, contrast, worst);
      EXPECT_LT(worst, 1e-6) << which << " " << a.name << " at contrast " << contrast;
    }
}

TEST(Arrays, MedianDepthsAreEdwardsFactors) {
  // Edwards's (1977) median depths in units of a, as the published tables
  // give them to three digits; they scale with the spacing, remote
  // electrodes leave their terms out, and a reciprocal (A B and M N
  // exchanged) sees as deep.
  const struct {
    const char* what;
    electrodes e;
    double factor;
  } cases[] = {
      {"Wenner", wenner(1), 0.519},
      {"pole-pole", pole_pole(1), 0.867},
      {"dipole-dipole n=1", dipole_dipole(1, 1), 0.416},
      {"dipole-dipole n=2", dipole_dipole(1, 2), 0.697},
      {"dipole-dipole n=4", dipole_dipole(1, 4), 1.220},
      {"dipole-dipole n=6", dipole_dipole(1, 6), 1.730},
      {"Wenner-Schlumberger n=2", schlumberger(2.5, 0.5), 0.925},
      {"Wenner-Schlumberger n=4", schlumberger(4.5, 0.5), 1.706},
      {"Wenner-Schlumberger n=6", schlumberger(6.5, 0.5), 2.478},
      {"pole-dipole n=1", pole_dipole(1, 1), 0.519},
      {"pole-dipole n=3", pole_dipole(1, 3), 1.318},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(median_investigation_depth(c.e), c.factor, 0.0015) << c.what;
    const electrodes far{c.e.a * 7.3, c.e.b * 7.3, c.e.m * 7.3, c.e.n * 7.3};
    EXPECT_NEAR(median_investigation_depth(far) / median_investigation_depth(c.e), 7.3, 1e-9) << c.what;
    if (std::isfinite(c.e.b) && std::isfinite(c.e.n)) {
      const electrodes reciprocal{c.e.m, c.e.n, c.e.a, c.e.b};
      EXPECT_NEAR(median_investigation_depth(reciprocal), median_investigation_depth(c.e), 1e-9) << c.what;
    }
  }
  EXPECT_TRUE(std::isnan(median_investigation_depth(electrodes{0, 2, 1, 1})));  // M on N: nothing measured
}

TEST(Arrays, QuadratureMatchesTheImageSeries) { against_series("quadrature", apparent_resistivity_quadrature); }

TEST(Arrays, FilterMatchesTheImageSeries) { against_series("filter", apparent_resistivity_filter); }

// The readings the short filter took furthest from the series, over a
// basement a thousand times more conductive: the long filter's within 1e-6
// (the short one's were 1.9e-6, 1.1e-6, 1.1e-6 and 1.5e-6).
TEST(Arrays, ConductiveBasementWithinAMillionth) {
  const double h = 10;
  const std::vector<double> rho = {100, 0.1}, thk = {h};
  for (const electrodes& e : {dipole_dipole(19.952623149688797, 10), pole_dipole(44668.359215096345, 10),
                              dipole_dipole(1e5, 1), dipole_dipole(31622.776601683792, 4)})
    EXPECT_LT(std::fabs(apparent_resistivity_filter(rho, thk, e) / image_rhoa(100, 0.1, h, e) - 1), 1e-6)
        << e.a << " " << e.b << " " << e.m << " " << e.n;
}

// Three and more layers have no series: the filter against the quadrature.
TEST(Arrays, FilterMatchesTheQuadrature) {
  const struct {
    std::vector<double> rho, thk;
  } models[] = {
      {{100, 10, 1000}, {5, 20}},
      {{10, 1000, 10}, {5, 20}},
      {{1000, 1, 1000, 1}, {3, 10, 40}},
      {{30, 300, 30, 300, 3}, {2, 6, 20, 60}},
  };
  for (const auto& m : models)
    for (const auto& a : measured_arrays) {
      double worst = 0;
      for (double s = 0.5; s <= 5000; s *= std::pow(10.0, 0.5))
        worst = std::fmax(worst, std::fabs(apparent_resistivity_filter(m.rho, m.thk, a.at(s)) /
                                           apparent_resistivity_quadrature(m.rho, m.thk, a.at(s)) - 1));
      EXPECT_LT(worst, 1e-6) << a.name << " with " << m.rho.size() << " layers";
    }
}

// Short spacings over ground that grows resistive below: the kernel changes at
// wavenumbers below the filter's abscissae, where the filter alone was off by
// up to 1e-2.  Such readings take the long filter, the Jacobian too.
TEST(Arrays, ShortSpacingsOverResistiveGroundAreExact) {
  const struct {
    std::vector<double> rho, thk;
    electrodes at;
    double truth;  // by the image series where there is one, else 0
  } cases[] = {
      {{1, 1000, 1, 1000}, {10, 10, 10}, schlumberger(0.01, 0.005), 0},
      {{100, 1e5}, {10}, schlumberger(0.01, 0.0002), image_rhoa(100, 1e5, 10, schlumberger(0.01, 0.0002))},
      {{100, 1e5}, {10}, dipole_dipole(0.001, 10), image_rhoa(100, 1e5, 10, dipole_dipole(0.001, 10))},
      {{100, 1000}, {10}, pole_dipole(1e-4, 3), image_rhoa(100, 1000, 10, pole_dipole(1e-4, 3))},
      {{462.987, 0.588393, 1121.11}, {30, 200}, wenner(0.05), 0},
  };
  for (const auto& c : cases) {
    const double quadrature = apparent_resistivity_quadrature(c.rho, c.thk, c.at);
    if (c.truth) {
      EXPECT_NEAR(quadrature / c.truth, 1, 1e-9);
    }
    EXPECT_NEAR(apparent_resistivity_filter(c.rho, c.thk, c.at) / quadrature, 1, 1e-9) << c.rho.size() << " layers";
    const std::size_t nl = c.rho.size(), np = 2 * nl - 1;
    std::vector<double> rhoa(1), jac(np);
    apparent_resistivity_jacobian(c.rho, c.thk, {&c.at, 1}, rhoa, jac);
    EXPECT_EQ(rhoa[0], apparent_resistivity_filter(c.rho, c.thk, c.at));
    for (std::size_t p = 0; p < np; ++p) {
      auto rho = c.rho, thk = c.thk;
      double& x = p < nl ? rho[p] : thk[p - nl];
      const double x0 = x, step = 1e-5;
      x = x0 * std::exp(step);
      const double up = std::log(apparent_resistivity_quadrature(rho, thk, c.at));
      x = x0 * std::exp(-step);
      const double down = std::log(apparent_resistivity_quadrature(rho, thk, c.at));
      EXPECT_NEAR(jac[p], (up - down) / (2 * step), 1e-7) << nl << " layers, parameter " << p;
    }
  }
}

// Readings short of the filter's reach at the contrasts a sampler's prior
// draws (the reach is 1e-5 of the depth times the contrast): the long filter
// takes them, within 1e-8 of the quadrature (some 1e-12 measured), from just
// short of the reach down to 1e-7 of it.
TEST(Arrays, ShortReadingsAtHighContrastTakeTheLongFilter) {
  const struct {
    std::vector<double> rho, thk;
  } models[] = {
      {{100, 1e7}, {10}},
      {{100, 1e-3}, {10}},
      {{50, 5e6, 20}, {3, 40}},
      {{2e5, 2, 300}, {4, 30}},
  };
  for (const auto& m : models) {
    double depth = 0, lo = m.rho[0], hi = m.rho[0];
    for (double h : m.thk) depth += h;
    for (double r : m.rho) {
      lo = std::fmin(lo, r);
      hi = std::fmax(hi, r);
    }
    const double reach = 1e-5 * depth * hi / lo;
    for (const auto& a : measured_arrays) {
      double worst = 0;
      for (double f = 1e-12; f < 1e-5; f *= 30) {
        const electrodes at = a.at(f * depth * hi / lo * 0.7);
        worst = std::fmax(worst, std::fabs(apparent_resistivity_filter(m.rho, m.thk, at) /
                                           apparent_resistivity_quadrature(m.rho, m.thk, at) - 1));
      }
      EXPECT_LT(worst, 1e-8) << a.name << " over " << m.rho[1] << " (reach " << reach << ")";
    }
  }
}

// Contrasts far past any earth's, where the answers are known without a
// model: a layer of no thickness is no layer, whatever its resistivity; an
// earth scaled by 1e-30 gives the curve scaled by 1e-30; and under a basement
// 1e12 or more times as resistive as the top, a conductor 10 m further down
// changes the curve by less than 1e-9.  The recurrence used to lose the top's
// resistivity against the basement's near a contrast of 2^53 and to give NaN
// beyond, and the quadrature missed the kernel's rise at wavenumbers as small
// as the contrast is large.
TEST(Arrays, ExtremeContrastsKeepTheirAccuracy) {
  const electrodes readings[] = {schlumberger(10.1, 1), wenner(33.3), dipole_dipole(7.7, 4), pole_dipole(3.3, 2)};
  using one_reading = double (*)(std::span<const double>, std::span<const double>, const electrodes&);
  const struct {
    const char* name;
    one_reading f;
  } paths[] = {{"filter", apparent_resistivity_filter}, {"quadrature", apparent_resistivity_quadrature}};
  using layers = std::vector<double>;
  for (const auto& at : readings)
    for (const auto& p : paths) {
      for (const double top : {1e-20, 7.0, 1e20}) {
        const double absent = p.f(layers{10, top, 5}, layers{0, 20}, at);
        EXPECT_NEAR(absent / p.f(layers{top, 5}, layers{20}, at), 1, 1e-12) << p.name << ", top " << top;
      }
      for (const double c : {1e-20, 1e-12, 1e12, 1e20, 1e30}) {
        const double two = p.f(layers{1, c}, layers{20}, at);
        EXPECT_TRUE(std::isfinite(two) && two > 0) << p.name << ", contrast " << c;
        EXPECT_NEAR(p.f(layers{1e-30, 1e-30 * c}, layers{20}, at) * 1e30 / two, 1, 1e-9) << p.name << ", contrast " << c;
        if (c > 1) {
          EXPECT_NEAR(p.f(layers{1, c, 1}, layers{20, 10}, at) / two, 1, 1e-9) << p.name << ", contrast " << c;
        }
      }
    }
  // At the limits the model takes, finite and positive on either path.
  for (const double r1 : {1e-30, 1e30})
    for (const double r2 : {1e-30, 1.0, 1e30})
      for (const double h : {0.0, 1e-30, 1.0, 1e30}) {
        const std::vector<double> rho{r1, r2, r1}, thk{h, 10};
        for (const auto& p : paths) {
          const double v = p.f(rho, thk, schlumberger(10.1, 1));
          EXPECT_TRUE(std::isfinite(v) && v > 0) << p.name << " " << r1 << "/" << r2 << " over " << h << ": " << v;
        }
      }
}

}  // namespace

namespace {

// The 70-point ideal-Schlumberger path against the exact two-layer series in
// the limit of a vanishing MN/2, over the program's spacings: this is that
// filter's own error, which the general model must agree with to within it.
TEST(Arrays, SeventyPointPathWithinItsFilterError) {
  const double h = 10;
  for (const double contrast : {1e-3, 0.1, 10.0, 1e3}) {
    const std::vector<float> rho = {100, static_cast<float>(100 * contrast)}, thk = {10};
    std::vector<float> rhoa(vescurve::spacings.size());
    vescurve::appres(vescurve::ym10_filter, rho, thk, vescurve::spacings, rhoa);
    double filter_error = 0, model_gap = 0;
    for (std::size_t i = 0; i < rhoa.size(); ++i) {
      const double ab2 = vescurve::spacings[i];
      const double exact = image_rhoa(100, 100 * contrast, h, schlumberger(ab2, ab2 * 1e-4));
      const double general = apparent_resistivity_quadrature(std::vector<double>{100, 100 * contrast}, std::vector<double>{h},
                                                  schlumberger(ab2, ab2 * 1e-4));
      filter_error = std::fmax(filter_error, std::fabs(rhoa[i] / exact - 1));
      model_gap = std::fmax(model_gap, std::fabs(rhoa[i] / general - 1));
    }
    std::printf("70-point path, contrast %-6g: worst error %.2e against the series, %.2e against the general model\n",
                contrast, filter_error, model_gap);
    EXPECT_LT(std::fabs(model_gap - filter_error), 1e-6);
    EXPECT_LT(filter_error, 0.05);
  }
}

}  // namespace

// The curve form: readings share their kernel samples, yet each reading's
// value is its own.
namespace {

using vescurve::electrodes;

const std::vector<electrodes> mixed = {
    schlumberger(1, 0.1), schlumberger(1.3, 0.1), schlumberger(1.3, 0.5), wenner(2), wenner(2),
    dipole_dipole(3, 1),  dipole_dipole(3, 4),    pole_dipole(7, 2),      pole_pole(0.02),
    pole_pole(4e5),       {0.5, 7, -3, 11},        {0, 0.05, 0.1, 0.15},  schlumberger(7500, 1500),
};

struct layered {
  std::vector<double> rho, thk;
};
const layered two_and_five[] = {{{10, 1e4}, {3}}, {{10, 100, 20, 300, 1000}, {2, 5, 20, 60}}};

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(ArrayCurve, EachReadingGetsItsOwnBitsInAnyCurveAndEitherBuild) {
  for (const auto& m : two_and_five) {
    std::vector<double> curve(mixed.size()), base(mixed.size()), jac(mixed.size() * (2 * m.rho.size() - 1));
    apparent_resistivity_filter(m.rho, m.thk, mixed, curve);
    for (std::size_t i = 0; i < mixed.size(); ++i) {
      EXPECT_EQ(bits(curve[i]), bits(apparent_resistivity_filter(m.rho, m.thk, mixed[i]))) << "reading " << i;
      EXPECT_LT(std::fabs(curve[i] / apparent_resistivity_quadrature(m.rho, m.thk, mixed[i]) - 1), 1e-6) << "reading " << i;
    }
    // Reversed, and with the Jacobian: still the same values.
    std::vector<electrodes> back(mixed.rbegin(), mixed.rend());
    std::vector<double> reversed(mixed.size()), with_jac(mixed.size());
    apparent_resistivity_filter(m.rho, m.thk, back, reversed);
    apparent_resistivity_jacobian(m.rho, m.thk, mixed, with_jac, jac);
    for (std::size_t i = 0; i < mixed.size(); ++i) {
      EXPECT_EQ(bits(curve[i]), bits(reversed[mixed.size() - 1 - i]));
      EXPECT_EQ(bits(curve[i]), bits(with_jac[i]));
    }
    vescurve::array_curve_baseline(m.rho, m.thk, mixed, base, nullptr);
    for (std::size_t i = 0; i < mixed.size(); ++i) EXPECT_EQ(bits(curve[i]), bits(base[i])) << "baseline build";
    if (vescurve::have_avx2()) {
      std::vector<double> wide(mixed.size());
      vescurve::array_curve_avx2(m.rho, m.thk, mixed, wide, nullptr);
      for (std::size_t i = 0; i < mixed.size(); ++i) EXPECT_EQ(bits(wide[i]), bits(base[i])) << "AVX2 build";
    }
  }
}

// d ln rhoa / d ln p against central differences of the curve itself.
TEST(ArrayCurve, JacobianMatchesCentralDifferences) {
  for (const auto& m : two_and_five) {
    const std::size_t nl = m.rho.size(), np = 2 * nl - 1, nr = mixed.size();
    std::vector<double> rhoa(nr), jac(nr * np), up(nr), down(nr);
    apparent_resistivity_jacobian(m.rho, m.thk, mixed, rhoa, jac);
    const double step = 1e-5;
    for (std::size_t p = 0; p < np; ++p) {
      auto rho = m.rho, thk = m.thk;
      double& x = p < nl ? rho[p] : thk[p - nl];
      const double x0 = x;
      x = x0 * std::exp(step);
      apparent_resistivity_filter(rho, thk, mixed, up);
      x = x0 * std::exp(-step);
      apparent_resistivity_filter(rho, thk, mixed, down);
      for (std::size_t i = 0; i < nr; ++i) {
        const double fd = (std::log(up[i]) - std::log(down[i])) / (2 * step);
        EXPECT_NEAR(jac[i * np + p], fd, 1e-7) << nl << " layers, parameter " << p << ", reading " << i;
      }
    }
  }
}

// A sampler's kind of walk (a layer changed, split or merged, the basement
// changed, a model repeated, an extreme contrast that takes the long filter
// and back) over two sets of readings in turn: a curve that takes up a
// recent model's levels has the bits of the Jacobian's curve, which computes
// every level.
TEST(ArrayCurve, RecentModelsLevelsGiveTheSameBits) {
  std::vector<electrodes> sounding;
  for (double s = 1.5; s < 400; s *= 1.3) sounding.push_back(schlumberger(s, s < 10 ? 0.5 : s < 50 ? 2 : 10));
  const std::vector<electrodes>* sets[] = {&sounding, &mixed};
  std::mt19937 rng(11);
  const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const auto value = [&](double lo, double hi) { return std::pow(10.0, uniform(lo, hi)); };
  std::vector<double> rho = {100, 10, 1000}, thk = {2, 20};
  for (int step = 0; step < 300; ++step) {
    const auto nl = rho.size();
    const auto at = static_cast<std::size_t>(rng() % nl);
    switch (rng() % 7) {
      case 0: rho[at] = value(-1, 4); break;
      case 1: if (nl > 1) thk[at % (nl - 1)] = value(-1, 2.5); break;
      case 2: if (nl < 8) { rho.insert(rho.begin() + static_cast<std::ptrdiff_t>(at), value(0, 3));
                            thk.insert(thk.begin() + static_cast<std::ptrdiff_t>(std::min(at, nl - 1)), value(-1, 2)); } break;
      case 3: if (nl > 2) { rho.erase(rho.begin() + static_cast<std::ptrdiff_t>(at));
                            thk.erase(thk.begin() + static_cast<std::ptrdiff_t>(std::min(at, nl - 2))); } break;
      case 4: rho.back() = step % 3 ? value(-1, 4) : value(6, 7); break;
      case 5: break;
      case 6: rho[at] = value(-5, -4); break;
    }
    const std::vector<electrodes>& e = *sets[step / 10 % 2];
    std::vector<double> got(e.size()), want(e.size()), jac(e.size() * (2 * rho.size() - 1));
    apparent_resistivity_filter(rho, thk, e, got);
    apparent_resistivity_jacobian(rho, thk, e, want, jac);
    for (std::size_t i = 0; i < e.size(); ++i) ASSERT_EQ(bits(got[i]), bits(want[i])) << step << " " << i;
  }
}

TEST(ArrayCurve, CoincidentElectrodesGiveNaNAndLeaveTheOthers) {
  const std::vector<double> rho = {10, 100}, thk = {5};
  const std::vector<electrodes> e = {wenner(3), {0, 10, 0, 4}, wenner(30)};
  std::vector<double> rhoa(3), jac(9);
  apparent_resistivity_jacobian(rho, thk, e, rhoa, jac);
  EXPECT_TRUE(std::isnan(rhoa[1]));
  EXPECT_TRUE(std::isnan(jac[3]) && std::isnan(jac[5]));
  EXPECT_EQ(bits(rhoa[0]), bits(apparent_resistivity_filter(rho, thk, wenner(3))));
  EXPECT_EQ(bits(rhoa[2]), bits(apparent_resistivity_filter(rho, thk, wenner(30))));
}

}  // namespace
