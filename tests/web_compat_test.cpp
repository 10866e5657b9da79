// The WebAssembly build's number conversions (web/compat.h) against
// libstdc++'s std::to_chars and std::from_chars, on random bit patterns and on
// strings made to probe the grammar's edges.
#define VESCURVE_COMPAT_ONLY
#include "../formats/src/libcxx_compat.h"

#include <bit>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

// T is named by the caller and U deduced from the bits; bit_cast needs the two to have the same
// size. The texts are compared, so infinities and NaNs among the patterns count too. ASSERT leaves
// this helper only, and the caller's loop goes on.
template <class T, class U>
void compare_shortest(U bits) {
  const T v = std::bit_cast<T>(bits);
  char a[64], b[64];
  const auto ra = vescurve_compat::shortest(a, a + sizeof a, v);
  const auto rb = std::to_chars(b, b + sizeof b, v);
  ASSERT_EQ(std::string(a, ra.ptr), std::string(b, rb.ptr)) << "bits " << std::hex << bits;
}

TEST(WebCompat, ShortestRoundTripMatchesLibstdcxx) {
  // A fixed seed gives the same patterns on each run, so a failure can be repeated.
  std::mt19937_64 rng(11);
  for (int i = 0; i < 300000; ++i) {
    compare_shortest<double>(rng());
    compare_shortest<float>(static_cast<std::uint32_t>(rng()));
  }
  // Values a page shows: small integers, tenths, the program's spacings.
  for (int i = -2000; i <= 2000; ++i) {
    compare_shortest<double>(std::bit_cast<std::uint64_t>(i / 10.0));
    compare_shortest<float>(std::bit_cast<std::uint32_t>(static_cast<float>(i) / 10.0f));
  }
  for (double v : {0.0, -0.0, 1e22, 1e21, 1e-5, 1e-7, 123456789012345680.0, 5e-324, 1.7976931348623157e308})
    compare_shortest<double>(std::bit_cast<std::uint64_t>(v));
}

TEST(WebCompat, GeneralPrecisionMatchesLibstdcxx) {
  std::mt19937_64 rng(12);
  for (int i = 0; i < 100000; ++i) {
    const double v = std::bit_cast<double>(rng());
    // Patterns with the exponent bits all set are infinities or NaNs, for which a precision means
    // nothing.
    if (!std::isfinite(v)) continue;
    for (int precision : {4, 17}) {
      char a[400], b[400];
      const auto ra = vescurve_compat::general(a, a + sizeof a, v, precision);
      const auto rb = std::to_chars(b, b + sizeof b, v, std::chars_format::general, precision);
      ASSERT_EQ(std::string(a, ra.ptr), std::string(b, rb.ptr));
    }
  }
}

TEST(WebCompat, ParsingMatchesLibstdcxx) {
  std::mt19937_64 rng(13);
  const std::string pieces[] = {"0", "1", "9", "12", ".", "e", "E", "-", "+", "5", "inf", "INFINITY", "nan",
                                "nan(abc)", "(", ")", "x", "0x1", " ", "e-3", "e+400", "e-400", "00", "7e", "3."};
  std::vector<std::string> cases = {"", "-", ".", "1.5", "-0", "1e5", "1e", "1e+", "infinity", "infx", "nan(",
                                    "NaN(x_1)", "1e-320", "1e400", "-1e400", "1e-400", "0x10", "+1", " 1", "1.5x"};
  // Joins one to five pieces at random, so that numbers break off at odd places: 7e followed by x
  // must stop after the 7.
  for (int i = 0; i < 200000; ++i) {
    std::string s;
    const int n = 1 + static_cast<int>(rng() % 5);
    for (int k = 0; k < n; ++k) s += pieces[rng() % std::size(pieces)];
    cases.push_back(s);
  }
  for (const auto& s : cases) {
    // Both start at 42 because from_chars leaves its target alone on failure; comparing the values
    // then also shows that parse writes nothing. Bits are compared since NaN differs from itself
    // and 0.0 equals -0.0.
    double a = 42, b = 42;
    const auto ra = vescurve_compat::parse(s.data(), s.data() + s.size(), a);
    const auto rb = std::from_chars(s.data(), s.data() + s.size(), b);
    ASSERT_EQ(ra.ptr - s.data(), rb.ptr - s.data()) << s;
    ASSERT_EQ(ra.ec, rb.ec) << s;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b)) << s;
    // Float has its own range: 1e-320 is a subnormal double but underflows as a float, so the
    // double's result cannot stand in for it.
    float fa = 42, fb = 42;
    const auto rfa = vescurve_compat::parse(s.data(), s.data() + s.size(), fa);
    const auto rfb = std::from_chars(s.data(), s.data() + s.size(), fb);
    ASSERT_EQ(rfa.ec, rfb.ec) << s;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(fa), std::bit_cast<std::uint32_t>(fb)) << s;
  }
}

}  // namespace
