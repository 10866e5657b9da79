#include "render.h"

#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace vescurve {

void render_int2(int v, char out[2]) {
  if (v > 99 || v < -9) {
    out[0] = out[1] = '*';
  } else if (v >= 10) {
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
  } else {
    out[0] = v < 0 ? '-' : ' ';
    out[1] = static_cast<char>('0' + (v < 0 ? -v : v));
  }
}

void render_fixed12(float x, char out[field_width]) {
  constexpr std::size_t width = field_width;
  const auto right = [out](const char* text, std::size_t n) {
    std::memset(out, ' ', width - n);
    std::memcpy(out + width - n, text, n);
  };
  if (std::isnan(x)) return right("NaN", 3);
  if (std::isinf(x)) return x < 0 ? right("-Infinity", 9) : right("Infinity", 8);
  // From 2^20 on, 7 integer digits and the 6 of the fraction never fit.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
  if (magnitude >= 0x49800000u) return std::memset(out, '*', width), void();
  // |x| = m 2^-shift, and |x| 10^5 = m 10^5 2^-shift exactly, m 10^5 < 2^41:
  // rounded to an integer, ties to even, it is the five-decimal value.
  const std::uint32_t biased = magnitude >> 23;
  const std::uint64_t m = biased ? (magnitude & 0x7FFFFFu) | 0x800000u : magnitude;
  const unsigned shift = biased ? 150u - biased : 149u;  // at least 4 below 2^20
  std::uint64_t q = 0;
  if (shift < 64) {
    const std::uint64_t p = m * 100000u;
    q = p >> shift;
    const std::uint64_t rest = p & ((std::uint64_t{1} << shift) - 1), half = std::uint64_t{1} << (shift - 1);
    q += rest > half || (rest == half && (q & 1));
  }
  char text[16];
  char* end = text + sizeof text;
  char* p = end;
  std::uint64_t whole = q / 100000u, fraction = q % 100000u;
  for (int i = 0; i < 5; ++i, fraction /= 10) *--p = static_cast<char>('0' + fraction % 10);
  *--p = '.';
  do *--p = static_cast<char>('0' + whole % 10);
  while ((whole /= 10) != 0);
  if (bits >> 31) *--p = '-';  // also for -0 and what rounds to zero
  const auto n = static_cast<std::size_t>(end - p);
  if (n > width) return std::memset(out, '*', width), void();
  right(p, n);
}

void render_result(std::span<const float> ab, std::span<const float> rhoa, char* text) {
  for (std::size_t k = 0; k < ab.size(); ++k, text += line_length) {
    render_fixed12(ab[k], text);
    render_fixed12(rhoa[k], text + field_width);
    text[2 * field_width] = '\n';
  }
}

}  // namespace vescurve
