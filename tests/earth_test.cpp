// The earth value: its depths, thicknesses and logarithms, which the fit,
// the sampler and the outputs convert between.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/earth.h"
#include "vescurve/portable_math.h"

namespace vescurve {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Thicknesses and the depths they sum to, left to right in double: each
// expected depth written out as the double it must be.
TEST(Earth, DepthsAreTheRunningSumFromTheTop) {
  struct row {
    std::vector<double> thk, depth;
  };
  const row rows[] = {
      // One layer: the basement alone has no interface.
      {{}, {}},
      {{2.5}, {2.5}},
      // Not exact in binary: (0.1 + 0.2) + 0.3 is 0.6000000000000001, while
      // 0.1 + (0.2 + 0.3) would be 0.6.
      {{0.1, 0.2, 0.3}, {0.1, 0.30000000000000004, 0.6000000000000001}},
      // Spacings typed as floats and widened.
      {{double(1.3f), double(2.4f)}, {0x1.4cccccp0, 0x1.d9999ap1}},
      // The limits: a thin layer under a thick one vanishes in the depth.
      {{1e30, 1e-30, 1e30}, {1e30, 1e30, 2e30}},
      {{1e-30, 1e-30}, {1e-30, 2e-30}},
      // A zero thickness repeats the depth over it.
      {{0.0, 3.0, 0.0}, {0.0, 3.0, 3.0}},
  };
  for (const auto& r : rows) {
    const earth e{std::vector<double>(r.thk.size() + 1, 100.0), r.thk};
    const auto z = e.depths();
    ASSERT_EQ(z.size(), r.depth.size());
    for (std::size_t k = 0; k < z.size(); ++k) EXPECT_EQ(z[k], r.depth[k]) << "depth " << k << " of " << r.thk.size();
  }
}

// Depths to thicknesses: one subtraction each, and a depth at or above the
// one over it gives 0, the next measured from it.
TEST(Earth, ThicknessesFromDepths) {
  struct row {
    std::vector<double> depth, thk;
  };
  const row rows[] = {
      {{}, {}},
      {{5.0}, {5.0}},
      {{0.1, 0.3, 0.6}, {0.1, 0.19999999999999998, 0.3}},
      {{10.0, 10.0, 5.0, 20.0}, {10.0, 0.0, 0.0, 15.0}},
      {{-1.0, 4.0}, {0.0, 5.0}},
      {{0.0, 1e-30}, {0.0, 1e-30}},
      {{1e30, 1e30, 2e30}, {1e30, 0.0, 1e30}},
      {{nan, 2.0, 3.0}, {0.0, 0.0, 1.0}},
      {{2.0, inf}, {2.0, inf}},
  };
  for (const auto& r : rows) {
    const std::vector<double> rho(r.depth.size() + 1, 7.0);
    const earth e = earth::from_depths(rho, r.depth);
    EXPECT_EQ(e.rho, rho);
    ASSERT_EQ(e.thk.size(), r.thk.size());
    for (std::size_t k = 0; k < r.thk.size(); ++k) {
      EXPECT_EQ(e.thk[k], r.thk[k]) << "thickness " << k;
      EXPECT_FALSE(std::signbit(e.thk[k])) << "thickness " << k;
    }
    // The helper behind it, into the caller's storage, gives the same.
    std::vector<double> into(r.depth.size(), -1.0);
    thicknesses_of_depths<double>(r.depth, into);
    EXPECT_EQ(into, e.thk);
  }
}

// The float model's thicknesses of double depths: the difference taken in
// double and rounded to float once, so that near depths apart in double
// give what float makes of their gap (not of the depths), a gap float cannot
// hold gives 0, and out of order still gives 0.
TEST(Earth, FloatThicknessesOfDoubleDepths) {
  struct row {
    std::vector<double> depth;
    std::vector<float> thk;
  };
  const row rows[] = {
      // 2^24 + 1 and 2^24 + 2.5 are both off float's grid; their gap is not.
      {{16777217.0, 16777218.5}, {16777216.0f, 1.5f}},
      // Spacings not exact in float: 0.1 then 0.3 apart.
      {{0.1, 0.4}, {0.1f, static_cast<float>(0.4 - 0.1)}},
      // Below the least float: positive in double, 0 in float.
      {{1e-50, 3e-50}, {0.0f, 0.0f}},
      {{1e30, 1e39}, {1e30f, std::numeric_limits<float>::infinity()}},
      {{4.0, 3.0, 5.0}, {4.0f, 0.0f, 2.0f}},
  };
  for (const auto& r : rows) {
    std::vector<float> thk(r.depth.size(), -1.0f);
    thicknesses_of_depths<float>(r.depth, thk);
    EXPECT_EQ(thk, r.thk) << "from depth " << r.depth[0];
  }
}

// Thicknesses to depths and back, and depths to thicknesses and back, keep
// the values to rounding, over the whole range the model takes.
TEST(Earth, RoundTripsKeepTheValues) {
  const std::vector<std::vector<double>> cases = {
      {0.1, 0.2, 0.3},
      {double(1.3f), double(4.2f), double(7.5f), double(0.18f)},
      {1e-30, 3e-30, 1e-29},
      {1e29, 3e29, 1e30},
      {1.0 / 3, 2.0 / 3, 1.0 / 7, 1e-3, 12345.678},
  };
  for (const auto& thk : cases) {
    const earth e{std::vector<double>(thk.size() + 1, 30.0), thk};
    const auto z = e.depths();
    const earth back = earth::from_depths(e.rho, z);
    ASSERT_EQ(back.thk.size(), thk.size());
    EXPECT_EQ(back.layers(), thk.size() + 1);
    for (std::size_t k = 0; k < thk.size(); ++k) {
      // Each thickness comes back within the rounding of the depths
      // around it.
      EXPECT_NEAR(back.thk[k], thk[k], 4 * z[k] * 0x1p-52) << "thickness " << k;
      EXPECT_GT(back.thk[k], 0) << "thickness " << k;
    }
    const auto z2 = back.depths();
    for (std::size_t k = 0; k < z.size(); ++k) EXPECT_NEAR(z2[k], z[k], 2 * static_cast<double>(k + 1) * z[k] * 0x1p-52) << "depth " << k;
  }
}

TEST(Earth, LogarithmsBothWays) {
  const earth e{{1e-30, 0.1, 1.0, double(2.4f), 1e30}, {1e-30, 0.0, 1.0, 1e30}};
  const auto lr = e.log_rho(), lh = e.log_thk();
  ASSERT_EQ(lr.size(), 5u);
  ASSERT_EQ(lh.size(), 4u);
  for (std::size_t k = 0; k < lr.size(); ++k) EXPECT_EQ(lr[k], portable::log(e.rho[k])) << "rho " << k;
  EXPECT_EQ(lr[2], 0.0);
  EXPECT_NEAR(lr[0], -69.07755278982137, 1e-13);
  EXPECT_NEAR(lr[4], 69.07755278982137, 1e-13);
  EXPECT_EQ(lh[1], -inf);
  const earth back = earth::from_logs(lr, lh);
  ASSERT_EQ(back.layers(), 5u);
  ASSERT_EQ(back.thk.size(), 4u);
  EXPECT_EQ(back.thk[1], 0.0);
  EXPECT_EQ(back.rho[2], 1.0);
  // e to a logarithm rounded to its last place: within about |ln x| units
  // in the last place of x, some 70 at the limits.
  const auto near = [](double got, double want, double ln) {
    return std::abs(got - want) <= (std::abs(ln) + 4) * want * 0x1p-52;
  };
  for (std::size_t k = 0; k < lr.size(); ++k) EXPECT_PRED3(near, back.rho[k], e.rho[k], lr[k]) << "rho " << k;
  for (std::size_t k = 0; k < lh.size(); ++k) {
    if (e.thk[k] != 0) {
      EXPECT_PRED3(near, back.thk[k], e.thk[k], lh[k]) << "thk " << k;
    }
  }
  // Depths from the logarithms: the same sum as exp and a running total.
  double z = 0;
  const auto d = back.depths();
  for (std::size_t k = 0; k < lh.size(); ++k) EXPECT_EQ(d[k], z += portable::exp(lh[k])) << "depth " << k;
}

TEST(Earth, OneLayerAndTheModelsView) {
  const earth e = earth::from_depths(std::vector<double>{42.0}, std::vector<double>{});
  EXPECT_EQ(e.layers(), 1u);
  EXPECT_TRUE(e.thk.empty());
  EXPECT_TRUE(e.depths().empty());
  EXPECT_TRUE(e.log_thk().empty());
  EXPECT_TRUE(validate_earth(e.rho, e.thk));
  const earth two{{10.0, 20.0}, {5.0}};
  const earth_model v = two.view();
  EXPECT_EQ(v.rho.data(), two.rho.data());
  EXPECT_EQ(v.thk.data(), two.thk.data());
  EXPECT_EQ(v.rho.size(), 2u);
  EXPECT_EQ(v.thk.size(), 1u);
}

}  // namespace
}  // namespace vescurve
