// The filter record, its loader and the apparent-resistivity evaluation.
// Expected figures are the published ones for these models, or come from an
// independent straight-line evaluation written here.
#ifndef __has_feature
#define __has_feature(x) 0
#endif
#include <array>
#include <bit>
#include <charconv>
#include <string>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kernel.h"
#include "kernel_builds.h"
#include "expf_cr.h"
#include "filter_record.h"
#include "vescurve/model.h"
#include "vescurve/spacings.h"

namespace {

using vescurve::appres;
using vescurve::fltr;

constexpr auto& table = vescurve::spacings;

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

std::vector<float> curve(std::vector<float> rho, std::vector<float> thk,
                         std::span<const float> ab, int mode = -1) {
  vescurve::ym10();
  std::vector<float> rhoa(ab.size(), -1.0f);
  if (mode >= 1) vescurve::appres_filter_grid(fltr, rho, thk, ab, rhoa);
  else appres(rho, thk, ab, rhoa);
  return rhoa;
}

// Straight from the definition: one kernel value at a time, abscissae given.
float reference(const std::vector<float>& rho, const std::vector<float>& thk,
                const std::vector<float>& u) {
  double s = 0;
  for (std::size_t l = 0; l < static_cast<std::size_t>(fltr.nc); ++l) {
    double t = rho.back();
    for (std::size_t k = rho.size() - 1; k-- > 0;) {
      const double r = rho[k];
      const double w = (r - t) / (r + t);
      const double e = vescurve::expf_cr(-((thk[k] + thk[k]) * u[l]));
      const double h = e * w;
      t = ((1 - h) * r) / (1 + h);
    }
    s = static_cast<double>(fltr.coef[l]) * t + s;
  }
  return static_cast<float>(s);
}

// The C yardstick's copy of the table is the table.
static_assert(std::array<float, VESCURVE_NAB>{VESCURVE_SPACINGS} == vescurve::spacings);

// The eight mantissas over four decades, each the float nearest its decimal.
TEST(Spacings, MantissasOverFourDecades) {
  const char* mantissa[] = {"1.0", "1.3", "1.8", "2.4", "3.2", "4.2", "5.6", "7.5"};
  ASSERT_EQ(table.size(), 32u);
  for (int decade = 0; decade < 4; ++decade)
    for (int m = 0; m < 8; ++m) {
      const std::string text = std::string(mantissa[m]) + "e" + std::to_string(decade);
      float want = 0;
      std::from_chars(text.data(), text.data() + text.size(), want);
      EXPECT_EQ(bits(table[static_cast<std::size_t>(8 * decade + m)]), bits(want)) << text;
    }
}

// The constant and the loaded record are one filter: evaluating through
// either gives the same bits, and an unloaded record gives zeros.
TEST(Filter, ValueAndRecordAgree) {
  std::array<float, 32> by_value{}, by_record{};
  const std::vector<float> rho = {100, 10, 1000}, thk = {5, 20};
  vescurve::ym10();
  appres(vescurve::ym10_filter, rho, thk, table, by_value);
  appres(rho, thk, table, by_record);
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(bits(by_value[i]), bits(by_record[i])) << i;
  const vescurve::filter empty{};
  std::array<float, 32> none{};
  none.fill(-1);
  appres(empty, rho, thk, table, none);
  for (float r : none) EXPECT_EQ(bits(r), 0u);
}

TEST(Filter, LoadedRecord) {
  vescurve::ym10();
  EXPECT_EQ(fltr.nc, 70);
  EXPECT_EQ(bits(fltr.ratio), 0x3FA12478u);
  EXPECT_EQ(bits(fltr.shift), 0x414AA0A3u);
  EXPECT_EQ(fltr.coef[0], -2.2247787e-05f);
  EXPECT_EQ(fltr.coef[46], 4.149125e+00f);
  EXPECT_EQ(fltr.coef[69], 1.4501929e-05f);
  for (std::size_t l = 70; l < 141; ++l) EXPECT_EQ(bits(fltr.coef[l]), 0u) << l;
  EXPECT_EQ(vescurve::expf_cr(fltr.shift), 316227.75f);

  double sum = 0;
  for (std::size_t l = 0; l < 70; ++l) sum += fltr.coef[l];
  EXPECT_NEAR(sum, 1.0000001035, 1e-10);

  // Signs alternate up to entry 44.
  for (std::size_t l = 0; l < 44; ++l) EXPECT_EQ(fltr.coef[l] < 0, l % 2 == 0) << l;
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
  const std::size_t index[] = {0, 8, 16, 24, 31};
  for (const auto& c : cases) {
    const auto r = curve(c.rho, c.thk, table);
    for (std::size_t j = 0; j < 5; ++j) EXPECT_NEAR(r[index[j]], c.at[j], 1e-4) << c.name << " " << j;
  }
}

TEST(Appres, CurveShapes) {
  const auto up = curve({10, 100}, {10}, table);
  for (std::size_t i = 1; i < 32; ++i) EXPECT_GT(up[i], up[i - 1]) << i;
  EXPECT_GT(up[0], 10.0f);

  const auto h = curve({100, 10, 1000}, {5, 20}, table);
  std::size_t lowest = 0;
  for (std::size_t i = 1; i < 32; ++i)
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
  for (std::size_t i = 0; i < 32; ++i) grid[i] = static_cast<float>(std::pow(10.0, static_cast<double>(i) / 10.0));
  const auto a = curve({10, 100}, {10}, grid, -1);
  const auto b = curve({10, 100}, {10}, grid, 1);
  for (std::size_t i = 0; i < 32; ++i) EXPECT_NEAR(a[i], b[i], 1e-4) << i;
}

TEST(Appres, AbscissaeComeFromRepeatedDivision) {
  vescurve::ym10();
  const std::vector<float> rho = {10, 100}, thk = {10};
  const auto got = curve(rho, thk, table);
  const float top = vescurve::expf_cr(fltr.shift);
  int differs = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    std::vector<float> divided(70), powered(70);
    float u = top / table[i];
    for (std::size_t l = 0; l < 70; ++l) {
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
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(bits(large[i]), bits(small[i])) << i;
  EXPECT_NEAR(large[199], 100.0, 1e-3);  // 10^19.9 spacings see only the basement
  for (float x : curve({100.0f}, {}, ab, 1)) EXPECT_EQ(x, 100.0000076f);
}

TEST(Appres, WritesOnlyTheRequestedResults) {
  vescurve::ym10();
  const std::vector<float> rho = {10, 100}, thk = {10};
  for (int mode : {-1, 1}) {
    std::vector<float> rhoa(40, -7.0f);
    if (mode >= 1) vescurve::appres_filter_grid(fltr, rho, thk, std::span(table).first(5), std::span(rhoa).first(5));
    else appres(rho, thk, std::span(table).first(5), std::span(rhoa).first(5));
    for (std::size_t i = 5; i < 40; ++i) EXPECT_EQ(rhoa[i], -7.0f) << mode << " " << i;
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

// The model used by the pinned 10- and 100-layer curves.
void many_layers(int nl, std::vector<float>& rho, std::vector<float>& thk) {
  rho.clear();
  thk.clear();
  for (std::size_t i = 0; i < 99; ++i) {
    rho.push_back(i % 3 == 0 ? 10.0f : i % 3 == 1 ? 250.0f : 47.5f);
    thk.push_back(0.5f + static_cast<float>(i % 7) * 1.25f);
  }
  rho.resize(static_cast<std::size_t>(nl - 1));
  thk.resize(static_cast<std::size_t>(nl - 1));
  rho.push_back(nl == 100 ? 3000.0f : 1.0f);
}

// Result bits pinned from the first, plainly written evaluation (one kernel
// value at a time, with the double exponential rounded to single), whose
// curves match the published figures above.  Any faster evaluation must give
// exactly these.
TEST(Appres, PinnedCurves) {
  struct pinned {
    const char* name;
    std::vector<float> rho, thk;
    int mode;
    std::array<std::uint32_t, 32> bits;
  };
  std::vector<float> r10, t10, r100, t100;
  many_layers(10, r10, t10);
  many_layers(100, r100, t100);
  const pinned cases[] = {
      {"two-layer", {10, 100}, {10}, -1, {
      0x4120094Cu, 0x412014A4u, 0x412036EFu, 0x41208187u,
      0x41212EF3u, 0x41229D14u, 0x4125EF05u, 0x412D39CCu,
      0x413BC38Au, 0x41537AF6u, 0x41821B80u, 0x41A1B126u,
      0x41CA47D0u, 0x41F82BCAu, 0x4217F7C8u, 0x42377703u,
      0x42588FBBu, 0x42774896u, 0x428E031Bu, 0x429CABE2u,
      0x42A91FD9u, 0x42B28AC1u, 0x42BA0584u, 0x42BF50E7u,
      0x42C2BE47u, 0x42C4BF40u, 0x42C63E4Bu, 0x42C6FE76u,
      0x42C76D9Au, 0x42C7AA83u, 0x42C7CFC5u, 0x42C7E507u,
      }},
      {"three-layer", {100, 10, 1000}, {5, 20}, -1, {
      0x42C7B496u, 0x42C75C1Au, 0x42C6575Bu, 0x42C437B2u,
      0x42BF9D04u, 0x42B6ED0Du, 0x42A62983u, 0x428AD023u,
      0x424F5BDFu, 0x420EFD52u, 0x41AC9CC3u, 0x418478EEu,
      0x41882911u, 0x41A4A406u, 0x41D5DFC1u, 0x420D901Du,
      0x423A9D11u, 0x426F781Au, 0x42A25E29u, 0x42D35B11u,
      0x4308A6B1u, 0x432CECB5u, 0x435BAEF7u, 0x438A58E3u,
      0x43AB2874u, 0x43CCD882u, 0x43FA78E1u, 0x4412508Du,
      0x44272963u, 0x4439A0EDu, 0x444AE289u, 0x44595102u,
      }},
      {"ten layers", r10, t10, -1, {
      0x4196C632u, 0x41BC7C10u, 0x41F857E5u, 0x421C0B5Du,
      0x423F7A09u, 0x42613FA2u, 0x427FD4EEu, 0x4288ED15u,
      0x4287E9E9u, 0x427BA01Bu, 0x42545727u, 0x4235DC83u,
      0x4226FA1Eu, 0x4222FE0Au, 0x421B36E1u, 0x4204BE0Du,
      0x41C18762u, 0x4171D8B9u, 0x40CCA40Cu, 0x40234049u,
      0x3FA841ABu, 0x3F89BCEEu, 0x3F83F174u, 0x3F820E50u,
      0x3F811FEEu, 0x3F80A8B1u, 0x3F805842u, 0x3F80302Bu,
      0x3F801A9Du, 0x3F80110Cu, 0x3F800A9Du, 0x3F8004F3u,
      }},
      {"hundred layers", r100, t100, -1, {
      0x4196C63Eu, 0x41BC7C36u, 0x41F8586Cu, 0x421C0C11u,
      0x423F7BCBu, 0x426143B1u, 0x427FDE9Eu, 0x4288F8B8u,
      0x4288055Bu, 0x427C1795u, 0x42558DA5u, 0x4238A3D4u,
      0x422D3049u, 0x422FCF0Eu, 0x42353AABu, 0x4235A8D1u,
      0x42322B60u, 0x42301DF1u, 0x42333152u, 0x423A1486u,
      0x4241C1A6u, 0x4248C51Du, 0x42522153u, 0x4262D820u,
      0x4280EE58u, 0x42991D54u, 0x42C902FFu, 0x4303521Au,
      0x432C711Cu, 0x435E958Fu, 0x43911FC1u, 0x43BCD5FAu,
      }},
      {"two-layer, shared grid", {10, 100}, {10}, 1, {
      0x4120094Cu, 0x412012BBu, 0x41202581u, 0x41204ABEu,
      0x41209447u, 0x41212494u, 0x41223D10u, 0x41245658u,
      0x41284518u, 0x412F675Au, 0x413BC38Au, 0x414FE78Eu,
      0x416E5627u, 0x418C546Fu, 0x41A78B05u, 0x41C870DBu,
      0x41EE96DBu, 0x420CCDB9u, 0x42247E30u, 0x423DF2DAu,
      0x42588FBBu, 0x42738AF9u, 0x4286FDFBu, 0x429379F0u,
      0x429ECDEDu, 0x42A8A91Au, 0x42B0DF79u, 0x42B76CE6u,
      0x42BC702Du, 0x42C0200Au, 0x42C2BE42u, 0x42C48C06u,
      }},
  };
  for (const auto& c : cases) {
    const auto r = curve(c.rho, c.thk, table, c.mode);
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(bits(r[i]), c.bits[i]) << c.name << " " << i;
  }
}

// The exponential's AVX2 lanes, written out, against the portable batch
// loop, bit for bit: every 997th float (tools/expcheck takes every one), the
// limits and their neighbours, NaNs and infinities, in runs of every length
// to 11 so that the lanes and the tail both see each kind, and in runs that
// the accurate path must finish.
TEST(Exponential, AVX2LanesGiveThePortableBits) {
  if (!vescurve::have_avx2()) GTEST_SKIP() << "no AVX2 here";
  std::vector<float> x;
  for (std::uint64_t b = 0; b < (std::uint64_t{1} << 32); b += 997) x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
  for (const float v : {-104.0f, 89.0f, -37.5f, 0.0f, -0.0f, 1e-30f, -1e-30f, 88.72f, -103.97f})
    for (const float w : {std::nextafter(v, -INFINITY), v, std::nextafter(v, INFINITY)}) x.push_back(w);
  for (const float v : {INFINITY, -INFINITY, NAN, -NAN}) x.push_back(v);
  std::vector<double> want(x.size()), got(x.size());
  std::size_t at = 0;
  for (int len = 1; at < x.size(); len = len % 11 + 1) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(len), x.size() - at));
    vescurve::expf_cr_batch(x.data() + at, want.data() + at, n);
    vescurve::expf_cr_batch_avx2(x.data() + at, got.data() + at, n);
    at += static_cast<std::size_t>(n);
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!(std::isnan(want[i]) && std::isnan(got[i]))) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(want[i]), std::bit_cast<std::uint64_t>(got[i])) << std::hexfloat << x[i];
    }
  }
  // A long run whose every element is close to a rounding boundary or not a
  // number goes to the accurate path whole.
  std::vector<float> hard;
  for (const float v : x)
    if (std::isnan(v) || !vescurve::expf_cr_detail::settled(vescurve::expf_cr_detail::fast(vescurve::expf_cr_detail::clamped(v))))
      hard.push_back(v);
  ASSERT_GT(hard.size(), 4u);
  std::vector<double> a(hard.size()), b(hard.size());
  vescurve::expf_cr_batch(hard.data(), a.data(), static_cast<int>(hard.size()));
  vescurve::expf_cr_batch_avx2(hard.data(), b.data(), static_cast<int>(hard.size()));
  for (std::size_t i = 0; i < hard.size(); ++i) {
    if (!(std::isnan(a[i]) && std::isnan(b[i]))) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(b[i])) << std::hexfloat << hard[i];
    }
  }
}

// The AVX2 and baseline builds of the kernel, and the straight-line
// evaluation, agree bit for bit on random models, extreme ones included.
TEST(Appres, KernelBuildsAgree) {
  vescurve::ym10();
  std::mt19937 rng(7);
  const auto pow10 = [&](double lo, double hi) {
    return static_cast<float>(std::pow(10.0, std::uniform_real_distribution<double>(lo, hi)(rng)));
  };
  for (int trial = 0; trial < 300; ++trial) {
    const int nl = 1 + static_cast<int>(rng() % 12);
    std::vector<float> rho, thk;
    for (int i = 0; i < nl; ++i) rho.push_back(pow10(-3, 6));
    for (int i = 0; i + 1 < nl; ++i) thk.push_back(trial % 10 == 0 ? 0.0f : pow10(-4, 5));
    std::vector<float> u(70);
    float x = pow10(-6, 8);
    for (float& v : u) v = x, x = x / fltr.ratio;
    std::vector<double> a(70), b(70);
    vescurve::kernel_baseline(rho.data(), thk.data(), nl, u.data(), a.data(), 70);
    if (vescurve::have_avx2()) {
      vescurve::kernel_avx2(rho.data(), thk.data(), nl, u.data(), b.data(), 70);
      for (std::size_t j = 0; j < 70; ++j)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(a[j]), std::bit_cast<std::uint64_t>(b[j])) << trial;
    }
    EXPECT_EQ(bits(curve(rho, thk, std::span(table).first(1))[0]),
              bits(reference(rho, thk, [&] {
                std::vector<float> v(70);
                float y = vescurve::expf_cr(fltr.shift) / table[0];
                for (float& z : v) z = y, y = y / fltr.ratio;
                return v;
              }())))
        << trial;
  }
  if (!vescurve::have_avx2()) GTEST_SKIP() << "no AVX2 here: only the baseline build was compared";
}

}  // namespace

namespace {

// A memo carried along a sampler's kind of walk (one resistivity or
// thickness changed, a layer split or merged, the basement changed, a model
// repeated, one layer and back, a contrast so large that the reflection
// factor rounds to 1) gives the grid's bits at every step; so does an old
// memo taken up again after the walk has moved on.  On more spacings than a
// block, and on the sounding program's, whose abscissae a decade apart
// coincide; thicknesses to 1000 m make most exponentials negligible.
void memo_walk(const std::vector<float>& ab, bool shared) {
  const auto g = vescurve::make_grid(vescurve::ym10_filter, ab);
  if (shared) {
    EXPECT_LT(g.distinct.size(), g.u.size());
  }
  std::mt19937 rng(5);
  const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const auto value = [&](double lo, double hi) { return static_cast<float>(std::pow(10.0, uniform(lo, hi))); };
  std::vector<float> rho = {100, 10, 1000}, thk = {2, 20};
  vescurve::grid_memo memo, kept;
  std::vector<float> want(ab.size()), got(ab.size());
  for (int step = 0; step < 400; ++step) {
    const auto nl = rho.size();
    const auto at = static_cast<std::size_t>(rng() % nl);
    switch (rng() % 8) {
      case 0: rho[at] = value(-2, 5); break;
      case 7: rho[at] = value(-30, 30); break;
      case 1: if (nl > 1) thk[at % (nl - 1)] = value(-3, 3); break;
      case 2: if (nl < 9) { rho.insert(rho.begin() + static_cast<std::ptrdiff_t>(at), value(0, 3));
                            thk.insert(thk.begin() + static_cast<std::ptrdiff_t>(std::min(at, nl - 1)), value(-1, 2)); } break;
      case 3: if (nl > 1) { rho.erase(rho.begin() + static_cast<std::ptrdiff_t>(at));
                            thk.erase(thk.begin() + static_cast<std::ptrdiff_t>(std::min(at, nl - 2))); } break;
      case 4: rho.back() = value(-1, 4); break;
      case 5: break;
      case 6: if (step % 50 == 6) { rho = {30}; thk.clear(); } break;
    }
    if (step % 37 == 0) kept = memo;
    vescurve::appres(g, rho, thk, want);
    vescurve::grid_memo& use = step % 37 == 20 ? kept : memo;
    vescurve::appres(g, rho, thk, got, use);
    for (std::size_t i = 0; i < ab.size(); ++i) ASSERT_EQ(bits(want[i]), bits(got[i])) << step << " " << i;
    if (&use == &kept) memo = kept;
  }
}

TEST(Appres, MemoGivesTheGridsBits) {
  std::vector<float> ab;
  for (int i = 0; i < 45; ++i) ab.push_back(1.3f * std::pow(1.21f, static_cast<float>(i)));
  memo_walk(ab, false);
  memo_walk({vescurve::spacings.begin(), vescurve::spacings.end()}, true);
}

}  // namespace

namespace {

// Many models over threads: the bits of one call per model, whatever the
// number of threads and however the layer counts are mixed.
TEST(Batch, SameBitsAsOneCallPerModel) {
  std::mt19937 rng(42);
  std::vector<std::vector<float>> rhos, thks;
  for (int k = 0; k < 500; ++k) {
    const int nl = 1 + k % 7;
    std::vector<float> rho, thk;
    for (int i = 0; i < nl; ++i) rho.push_back(std::uniform_real_distribution<float>(1, 3000)(rng));
    for (int i = 0; i + 1 < nl; ++i) thk.push_back(std::uniform_real_distribution<float>(0.1f, 200)(rng));
    rhos.push_back(rho);
    thks.push_back(thk);
  }
  std::vector<vescurve::layered_model> models;
  for (std::size_t k = 0; k < rhos.size(); ++k) models.push_back({rhos[k], thks[k]});
  std::vector<float> one(models.size() * table.size());
  for (std::size_t k = 0; k < models.size(); ++k)
    appres(vescurve::ym10_filter, rhos[k], thks[k], table, std::span(one).subspan(k * table.size(), table.size()));
  for (unsigned threads : {1u, 3u, 0u}) {
    std::vector<float> many(one.size(), -1.0f);
    vescurve::appres_many(vescurve::ym10_filter, models, table, many, threads);
    for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(bits(many[i]), bits(one[i])) << threads << " " << i;
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !__has_feature(address_sanitizer)
// More threads asked for than the system makes: the batch still ends, with
// every model's bits, and the process lives.  The address space is capped in
// a child so that thread stacks cannot be had.
TEST(Batch, ThreadsTheSystemRefusesAreDoneWithout) {
  const std::vector<float> rho = {10, 100}, thk = {5};
  std::vector<vescurve::layered_model> models(64 * 1000, {rho, thk});
  std::vector<float> one(table.size());
  appres(vescurve::ym10_filter, rho, thk, table, one);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<float> many(models.size() * table.size());
    rlimit r{};
    getrlimit(RLIMIT_AS, &r);
    r.rlim_cur = 512u << 20;  // room for the process, not for 1000 stacks of 8 MiB
    setrlimit(RLIMIT_AS, &r);
    vescurve::appres_many(vescurve::ym10_filter, models, table, many, 1000);
    for (std::size_t i = 0; i < many.size(); ++i)
      if (bits(many[i]) != bits(one[i % table.size()])) _exit(3);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
