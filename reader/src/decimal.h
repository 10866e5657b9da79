// A decimal number of any length held in bounded memory, and its correctly
// rounded single-precision value: the reader parses into this record, then
// converts.
#pragma once

#include <cstdint>

namespace vescurve {

// The value is (-1)^negative 0.d1 d2 ... dn (sticky) x 10^(point +- exponent):
// d1 is the first significant digit, and sticky says a non-zero digit followed
// the ones kept.  120 digits are more than any tie between two floats needs
// (at most 113 significant digits), so the digits dropped can only push away
// from a tie.  point counts digits one by one in 64 bits, which no input can
// exhaust; the exponent's digits are unlimited, so it saturates far beyond
// any point.
struct decimal {
  static constexpr int keep = 120;
  static constexpr std::int64_t exponent_cap = 1'000'000'000'000'000'000;
  char digit[keep];
  int nd = 0;
  bool sticky = false;
  bool seen_point = false;
  bool any_digit = false;
  bool negative = false;
  bool negative_exponent = false;
  std::int64_t point = 0;
  std::int64_t exponent = 0;
};

// Adds one mantissa digit ('0' to '9').
void add_digit(decimal& d, char c);
// Adds one exponent digit.
void add_exponent_digit(decimal& d, char c);

// Nearest float, ties to even; beyond the range +-infinity, below it the
// nearest subnormal or +-0.
float to_float(const decimal& d);

}  // namespace vescurve
