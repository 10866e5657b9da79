// The filter record, its loader and the apparent-resistivity evaluation.
// Expected figures are the published ones for these models, or come from an
// independent straight-line evaluation written here.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "sexp.h"
#include "vescurve/model.h"

namespace {

using vescurve::appres;
using vescurve::fltr;

constexpr std::array<float, 32> table = {
    1.0f,   1.3f,   1.8f,   2.4f,   3.2f,   4.2f,   5.6f,   7.5f,   10.0f,  13.0f,  18.0f,
    24.0f,  32.0f,  42.0f,  56.0f,  75.0f,  100.0f, 130.0f, 180.0f, 240.0f, 320.0f, 420.0f,
    560.0f, 750.0f, 1000.0f, 1300.0f, 1800.0f, 2400.0f, 3200.0f, 4200.0f, 5600.0f, 7500.0f};

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

std::vector<float> curve(std::vector<float> rho, std::vector<float> thk,
                         std::span<const float> ab, int mode = -1) {
  vescurve::ym10();
  std::vector<float> rhoa(ab.size(), -1.0f);
  appres(rho, thk, ab, rhoa, mode);
  return rhoa;
}

// Straight from the definition: one kernel value at a time, abscissae given.
float reference(const std::vector<float>& rho, const std::vector<float>& thk,
                const std::vector<float>& u) {
  double s = 0;
  for (int l = 0; l < fltr.nc; ++l) {
    double t = rho.back();
    for (int k = static_cast<int>(rho.size()) - 2; k >= 0; --k) {
      const double r = rho[k];
      const double w = (r - t) / (r + t);
      const double e = vescurve::sexp(-((thk[k] + thk[k]) * u[l]));
      const double h = e * w;
      t = ((1 - h) * r) / (1 + h);
    }
    s = static_cast<double>(fltr.coef[l]) * t + s;
  }
  return static_cast<float>(s);
}

TEST(Filter, LoadedRecord) {
  vescurve::ym10();
  EXPECT_EQ(fltr.nc, 70);
  EXPECT_EQ(bits(fltr.ratio), 0x3FA12478u);
  EXPECT_EQ(bits(fltr.shift), 0x414AA0A3u);
  EXPECT_EQ(fltr.coef[0], -2.2247787e-05f);
  EXPECT_EQ(fltr.coef[46], 4.149125e+00f);
  EXPECT_EQ(fltr.coef[69], 1.4501929e-05f);
  for (int l = 70; l < 141; ++l) EXPECT_EQ(bits(fltr.coef[l]), 0u) << l;
  EXPECT_EQ(vescurve::sexp(fltr.shift), 316227.75f);

  double sum = 0;
  for (int l = 0; l < 70; ++l) sum += fltr.coef[l];
  EXPECT_NEAR(sum, 1.0000001035, 1e-10);

  // Signs alternate up to entry 44.
  for (int l = 0; l < 44; ++l) EXPECT_EQ(fltr.coef[l] < 0, l % 2 == 0) << l;
}

TEST(Filter, LoadingAgainChangesNothing) {
  vescurve::ym10();
  vescurve::filter before;
  std::memcpy(&before, &fltr, sizeof before);
  vescurve::ym10();
  EXPECT_EQ(std::memcmp(&before, &fltr, sizeof before), 0);
}

TEST(Appres, HalfSpaceInBothModes) {
  for (int mode : {-1, 0, 1}) {
    for (float r : curve({100.0f}, {}, table, mode)) EXPECT_EQ(r, 100.0000076f) << mode;
  }
}

struct published {
  const char* name;
  std::vector<float> rho, thk;
  std::array<float, 5> at;  // spacings 1, 10, 100, 1000, 7500
};

TEST(Appres, PublishedCurves) {
  const published cases[] = {
      {"two-layer", {10, 100}, {10}, {10.00227f, 11.73524f, 54.14036f, 97.37164f, 99.94732f}},
      {"three-layer H", {100, 10, 1000}, {5, 20},
       {99.85271f, 51.83972f, 46.65339f, 342.31604f, 869.26575f}},
      // Zero thickness adds nothing.
      {"zero-thickness layer", {10, 50, 100}, {10, 0},
       {10.00227f, 11.73524f, 54.14036f, 97.37164f, 99.94732f}},
  };
  const int index[] = {0, 8, 16, 24, 31};
  for (const auto& c : cases) {
    const auto r = curve(c.rho, c.thk, table);
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(r[index[j]], c.at[j], 1e-4) << c.name << " " << j;
  }
}

TEST(Appres, CurveShapes) {
  const auto up = curve({10, 100}, {10}, table);
  for (int i = 1; i < 32; ++i) EXPECT_GT(up[i], up[i - 1]) << i;
  EXPECT_GT(up[0], 10.0f);

  const auto h = curve({100, 10, 1000}, {5, 20}, table);
  int lowest = 0;
  for (int i = 1; i < 32; ++i)
    if (h[i] < h[lowest]) lowest = i;
  EXPECT_EQ(table[lowest], 24.0f);
  EXPECT_NEAR(h[lowest], 16.56, 0.005);
}

TEST(Appres, EqualResistivityIsExactlyTheHalfSpace) {
  const auto r = curve({100, 100}, {5}, table);
  for (float x : r) EXPECT_EQ(bits(x), bits(100.0000076f));
}

TEST(Appres, ThickTopLayerHidesTheRest) {
  for (float x : curve({10, 100}, {1000000}, table)) EXPECT_NEAR(x, 10.0, 5e-6);
}

TEST(Appres, ModesAgreeOnTheFilterGrid) {
  std::vector<float> grid(32);
  for (int i = 0; i < 32; ++i) grid[i] = static_cast<float>(std::pow(10.0, i / 10.0));
  const auto a = curve({10, 100}, {10}, grid, -1);
  const auto b = curve({10, 100}, {10}, grid, 1);
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(a[i], b[i], 1e-4) << i;
}

TEST(Appres, AbscissaeComeFromRepeatedDivision) {
  vescurve::ym10();
  const std::vector<float> rho = {10, 100}, thk = {10};
  const auto got = curve(rho, thk, table);
  const float top = vescurve::sexp(fltr.shift);
  int differs = 0;
  for (int i = 0; i < 32; ++i) {
    std::vector<float> divided(70), powered(70);
    float u = top / table[i];
    for (int l = 0; l < 70; ++l) {
      divided[l] = u;
      u = u / fltr.ratio;
      powered[l] = top / table[i] / std::pow(fltr.ratio, static_cast<float>(l));
    }
    EXPECT_EQ(bits(got[i]), bits(reference(rho, thk, divided))) << i;
    differs += bits(reference(rho, thk, powered)) != bits(got[i]);
  }
  EXPECT_GT(differs, 0) << "powers of ratio would have given the same curve";
}

TEST(Appres, SharedGridBeyondTwoHundredSamples) {
  // 200 spacings need 269 kernel samples; the first 32 share a 32-spacing run's.
  std::vector<float> ab(200, 0.0f);
  ab[0] = 1.0f;
  const auto small = curve({10, 100}, {10}, std::span(ab).first(32), 1);
  const auto large = curve({10, 100}, {10}, ab, 1);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(bits(large[i]), bits(small[i])) << i;
  EXPECT_NEAR(large[199], 100.0, 1e-3);  // 10^19.9 spacings see only the basement
  for (float x : curve({100.0f}, {}, ab, 1)) EXPECT_EQ(x, 100.0000076f);
}

TEST(Appres, WritesOnlyTheRequestedResults) {
  vescurve::ym10();
  const std::vector<float> rho = {10, 100}, thk = {10};
  for (int mode : {-1, 1}) {
    std::vector<float> rhoa(40, -7.0f);
    appres(rho, thk, std::span(table).first(5), std::span(rhoa).first(5), mode);
    for (int i = 5; i < 40; ++i) EXPECT_EQ(rhoa[i], -7.0f) << mode << " " << i;
  }
}

TEST(Appres, OutsideTheModelFollowsIeee) {
  // A zero spacing makes every abscissa infinite: only the top layer is seen,
  // and a layer of zero thickness then gives 0 times infinity, a NaN.
  const std::array<float, 2> ab = {0.0f, 10.0f};
  const auto r = curve({10, 100}, {10}, ab);
  EXPECT_EQ(bits(r[0]), bits(curve({10}, {}, ab)[0]));
  EXPECT_NEAR(r[1], 11.73524f, 1e-4);
  EXPECT_TRUE(std::isnan(curve({10, 50, 100}, {0, 10}, ab)[0]));
}

}  // namespace
