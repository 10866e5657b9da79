#include "render.h"

#include <charconv>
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
  if (std::fabs(x) >= 0x1p20f) return std::memset(out, '*', width), void();
  char text[32];
  char* p = text;
  if (std::signbit(x)) *p++ = '-';  // also for -0 and what rounds to zero
  const auto r = std::to_chars(p, text + sizeof text, std::fabs(x), std::chars_format::fixed, 5);
  const std::size_t n = static_cast<std::size_t>(r.ptr - text);
  if (n > width) return std::memset(out, '*', width), void();
  right(text, n);
}

void render_result(std::span<const float> ab, std::span<const float> rhoa, char* text) {
  for (std::size_t k = 0; k < ab.size(); ++k, text += line_length) {
    render_fixed12(ab[k], text);
    render_fixed12(rhoa[k], text + field_width);
    text[2 * field_width] = '\n';
  }
}

}  // namespace vescurve
