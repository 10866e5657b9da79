// Field rendering: the 2-column layer numbers and the 12-column fixed-point
// fields of the result file.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "render.h"

namespace {

using vescurve::render_fixed12;
using vescurve::render_int2;

// The string takes an explicit length because the 12 characters fill the array, leaving no room
// for a terminating zero.
std::string fixed(float x) {
  char out[12];
  render_fixed12(x, out);
  return {out, 12};
}

TEST(RenderInt2, Table) {
  // Two columns hold -9 to 99. 100 and -10 each need three characters, so the whole field turns to
  // stars rather than losing a digit.
  const std::pair<int, const char*> rows[] = {
      {0, " 0"}, {1, " 1"}, {9, " 9"}, {10, "10"}, {12, "12"}, {99, "99"}, {100, "**"},
      {12345, "**"}, {-1, "-1"}, {-9, "-9"}, {-10, "**"}};
  for (const auto& [v, want] : rows) {
    char out[2];
    render_int2(v, out);
    EXPECT_EQ(std::string(out, 2), want) << v;
  }
}

TEST(RenderFixed12, Table) {
  const float inf = std::numeric_limits<float>::infinity();
  // Expected text follows the float nearest to each literal: 12345.678f is stored as
  // 12345.677734375, hence .67773. The sign counts towards the width, so -100000.00000 would take
  // 13 characters and becomes stars while 999999.93750 just fits. A negative that rounds to zero
  // keeps its minus; a NaN shows no sign.
  const std::pair<float, const char*> rows[] = {
      {0.0f, "     0.00000"},
      {-0.0f, "    -0.00000"},
      {-0.000001f, "    -0.00000"},
      {0.5f, "     0.50000"},
      {-0.5f, "    -0.50000"},
      {1.0f, "     1.00000"},
      {1.3f, "     1.30000"},
      {7500.0f, "  7500.00000"},
      {12345.678f, " 12345.67773"},
      {0.015625f, "     0.01562"},  // ties go to the even digit
      {0.046875f, "     0.04688"},
      {0.000005f, "     0.00000"},  // 4.99999987e-06 rounds down
      {0.0000050000004f, "     0.00001"},
      {999999.9375f, "999999.93750"},
      {999999.99f, "************"},  // 999999.9375 + 1/16 rounds up to 1000000.00000
      {1000000.0f, "************"},
      {-99999.9921875f, "-99999.99219"},
      {-100000.0f, "************"},
      {3.4028235e38f, "************"},
      {1e-45f, "     0.00000"},
      {std::bit_cast<float>(0x7FC00000u), "         NaN"},
      {std::bit_cast<float>(0xFFC00000u), "         NaN"},
      {inf, "    Infinity"},
      {-inf, "   -Infinity"},
  };
  // Hexfloat gives a failing input exactly, telling apart neighbouring floats that decimal output
  // could print alike.
  for (const auto& [x, want] : rows) EXPECT_EQ(fixed(x), want) << std::hexfloat << x;
}

}  // namespace
