// The analytic Jacobian of the curve against central differences of a
// double-precision evaluation written here from the definition.
#include <cmath>
#include <cstdint>
#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/model.h"

namespace {

using vescurve::spacings;
using vescurve::ym10_filter;

// ln rhoa at spacing ab for log parameters x (ln rho, then ln thk), in double
// with the filter's own abscissae.
double ln_rhoa(const std::vector<double>& x, std::size_t nl, float ab) {
  const auto& f = ym10_filter;
  float u = std::exp(f.shift) / ab;
  double s = 0;
  for (int l = 0; l < f.nc; ++l) {
    double t = std::exp(x[nl - 1]);
    for (std::size_t k = nl - 1; k-- > 0;) {
      const double r = std::exp(x[k]), h = std::exp(x[nl + k]);
      const double th = std::tanh(static_cast<double>(u) * h);
      t = r * (t + r * th) / (r + t * th);
    }
    s += static_cast<double>(f.coef[l]) * t;
    u = u / f.ratio;
  }
  return std::log(s);
}

struct model {
  std::string name;
  std::vector<float> rho, thk;
};

TEST(Jacobian, MatchesCentralDifferences) {
  const model models[] = {
      {"half-space", {100}, {}},
      {"two layers", {10, 100}, {10}},
      {"H", {100, 10, 1000}, {5, 20}},
      {"K", {10, 200, 10}, {5, 20}},
      {"contrast 1000:1", {1000, 1}, {10}},
      {"contrast 1:1000", {1, 1000}, {10}},
      {"thin layer", {50, 2000, 50}, {10, 0.2f}},
      {"five layers", {30, 300, 20, 500, 5}, {2, 8, 15, 40}},
  };
  for (const auto& m : models) {
    SCOPED_TRACE(m.name);
    const std::size_t nl = m.rho.size(), np = 2 * nl - 1;
    std::vector<float> rhoa(spacings.size()), plain(spacings.size());
    std::vector<double> jac(spacings.size() * np);
    vescurve::appres_jacobian(ym10_filter, m.rho, m.thk, spacings, rhoa, jac);
    vescurve::appres(ym10_filter, m.rho, m.thk, spacings, plain);
    std::vector<double> x;
    for (float r : m.rho) x.push_back(std::log(static_cast<double>(r)));
    for (float h : m.thk) x.push_back(std::log(static_cast<double>(h)));
    double worst = 0, model_gap = 0;
    for (std::size_t i = 0; i < spacings.size(); ++i) {
      model_gap = std::fmax(model_gap, std::fabs(std::log(static_cast<double>(rhoa[i])) - ln_rhoa(x, nl, spacings[i])));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(rhoa[i]), std::bit_cast<std::uint32_t>(plain[i])) << i;
      for (std::size_t k = 0; k < np; ++k) {
        constexpr double step = 1e-5;
        auto up = x, down = x;
        up[k] += step;
        down[k] -= step;
        const double fd = (ln_rhoa(up, nl, spacings[i]) - ln_rhoa(down, nl, spacings[i])) / (2 * step);
        worst = std::fmax(worst, std::fabs(jac[i * np + k] - fd));
      }
    }
    // The model's single-precision exponential moves values by parts in 1e7,
    // and a high contrast amplifies that where 1 - h cancels (by 8.6e-5 at
    // 1000:1): the reference is then a slightly different function, and its
    // derivatives differ by a few times as much.  A wrong derivative is off by
    // parts in a hundred or more.
    EXPECT_LT(worst, 2e-5 + 4 * model_gap) << "the curve differs from the double evaluation by " << model_gap;
  }
}

// Scaling every resistivity scales the curve: the rho columns sum to 1 for
// any model.
TEST(Jacobian, ScalingIdentities) {
  const std::vector<float> rho = {40, 400, 8, 120}, thk = {3, 12, 30};
  const std::size_t np = 7;
  std::vector<float> rhoa(spacings.size());
  std::vector<double> jac(spacings.size() * np);
  vescurve::appres_jacobian(ym10_filter, rho, thk, spacings, rhoa, jac);
  for (std::size_t i = 0; i < spacings.size(); ++i) {
    double s = 0;
    for (std::size_t k = 0; k < 4; ++k) s += jac[i * np + k];
    EXPECT_NEAR(s, 1.0, 1e-9) << i;
  }
}

}  // namespace
