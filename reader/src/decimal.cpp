/*
 * Collects a decimal digit by digit, then spells it as bounded text that from_chars rounds once.
 */
#include "decimal.h"

#include <charconv>
#include <limits>

namespace vescurve {

void add_digit(decimal& d, char c) {
  d.any_digit = true;
  // Leading zeros are never stored: 0.05 keeps the digit 5 with point -1.
  if (d.nd == 0 && c == '0') {
    if (d.seen_point) --d.point;
    return;
  }
  if (d.nd < decimal::keep)
    d.digit[d.nd++] = c;
  else if (c != '0')
    d.sticky = true;
  if (!d.seen_point) ++d.point;
}

void add_exponent_digit(decimal& d, char c) {
  if (d.exponent < decimal::exponent_cap / 10)
    d.exponent = d.exponent * 10 + (c - '0');
  else
    d.exponent = decimal::exponent_cap;
}

float to_float(const decimal& d) {
  const float sign = d.negative ? -1.0f : 1.0f;
  const std::int64_t e = d.point + (d.negative_exponent ? -d.exponent : d.exponent);
  // Once past these checks, e takes at most three characters of text.
  if (d.nd == 0 || e < -46) return sign * 0.0f;                       // below half the least subnormal
  if (e > 40) return sign * std::numeric_limits<float>::infinity();  // above the largest float
  char text[4 + decimal::keep + 8];
  char* p = text;
  *p++ = '0';
  *p++ = '.';
  for (int i = 0; i < d.nd; ++i) *p++ = d.digit[i];
  // This 1 stands for the dropped digits, so an apparent tie rounds away from zero.
  if (d.sticky) *p++ = '1';
  *p++ = 'e';
  p = std::to_chars(p, text + sizeof text, e).ptr;
  float v = 0.0f;
  const auto r = std::from_chars(text, p, v);
  // v is still 0 here; e's sign tells overflow from underflow.
  if (r.ec == std::errc::result_out_of_range) v = e > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
  return sign * v;
}

}  // namespace vescurve
